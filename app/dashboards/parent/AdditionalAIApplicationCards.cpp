#include "app/dashboards/parent/AdditionalAIApplicationCards.h"

#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/parent/AdditionalAIApplicationStatusCard.h"

namespace tarvel {

AdditionalAIApplicationCards::AdditionalAIApplicationCards(
    const std::vector<AdditionalAIApplicationStatus>& applications, TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text), m_cardsLanguage(text.language())
{
    auto* grid = new AdaptiveGridLayout(300, 14, 14, this);
    grid->setContentsMargins(0, 0, 0, 0);
    setApplications(applications);
}

std::vector<AdditionalAIApplicationStatus> AdditionalAIApplicationCards::running(
    const std::vector<AdditionalAIApplicationStatus>& applications)
{
    std::vector<AdditionalAIApplicationStatus> result;
    std::copy_if(applications.begin(), applications.end(), std::back_inserter(result),
                 [](const AdditionalAIApplicationStatus& application) { return application.isRunning; });
    return result;
}

void AdditionalAIApplicationCards::setApplications(const std::vector<AdditionalAIApplicationStatus>& applications)
{
    std::vector<AdditionalAIApplicationStatus> shown = running(applications);
    const TarvelLanguage language = m_text.language();
    if (m_built && shown == m_shown && language == m_cardsLanguage)
        return;
    m_built = true;
    m_cardsLanguage = language;
    m_shown = std::move(shown);
    qDeleteAll(m_cards);
    m_cards.clear();
    for (const AdditionalAIApplicationStatus& application : m_shown) {
        auto* card = new AdditionalAIApplicationStatusCard(application, m_text);
        layout()->addWidget(card);
        m_cards.append(card);
    }
    // No running application: the grid takes no space at all.
    setVisible(!m_cards.isEmpty());
}

}  // namespace tarvel

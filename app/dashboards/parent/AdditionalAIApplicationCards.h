#pragma once

#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/texts/TarvelLocalization.h"

#include <QList>
#include <QWidget>

#include <vector>

namespace tarvel {

class AdditionalAIApplicationStatusCard;

// The running applications of a catalog list as cards, in columns of at least 300; hidden,
// taking no space, while none of them runs.
class AdditionalAIApplicationCards : public QWidget {
    Q_OBJECT
public:
    AdditionalAIApplicationCards(const std::vector<AdditionalAIApplicationStatus>& applications,
                                 TarvelLocalization text, QWidget* parent = nullptr);

    void setApplications(const std::vector<AdditionalAIApplicationStatus>& applications);
    const QList<AdditionalAIApplicationStatusCard*>& cards() const { return m_cards; }

    // The entries that get a card: the running ones, in order.
    static std::vector<AdditionalAIApplicationStatus> running(
        const std::vector<AdditionalAIApplicationStatus>& applications);

private:
    TarvelLocalization m_text;
    TarvelLanguage m_cardsLanguage;
    std::vector<AdditionalAIApplicationStatus> m_shown;
    bool m_built = false;
    QList<AdditionalAIApplicationStatusCard*> m_cards;
};

}  // namespace tarvel

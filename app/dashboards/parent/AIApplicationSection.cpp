/*
 * Shows the pressure panel with the cards of what is running and changes as little as a new set of
 * values allows. setValues chooses between three ways: new figures in the existing views, regrid
 * when the cards of a grid differ in number or kind, and rebuild when the arrangement itself
 * changes. m_panels and m_cardViews point into m_content and are renewed together with it.
 */
#include "app/dashboards/parent/AIApplicationSection.h"

#include "app/dashboards/kit/AdaptiveGridLayout.h"
#include "app/dashboards/parent/AdditionalAIApplicationStatusCard.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/EqualHeightRowLayout.h"
#include "app/dashboards/kit/FirstFittingLayout.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/parent/RunningModelStatusCard.h"

#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

// The prefix keeps a model and an application with equal ids apart. The result is also the object
// name by which regrid finds a card's view.
QString RunningAIApplicationCard::id() const
{
    return kind == Kind::supported ? QStringLiteral("supported:") + model.id
                                   : QStringLiteral("additional:") + application.id;
}

std::vector<AdditionalAIApplicationStatus> AIApplicationSection::runningAdditionalApplications(
    const std::vector<AdditionalAIApplicationStatus>& applications)
{
    std::vector<AdditionalAIApplicationStatus> running;
    for (const AdditionalAIApplicationStatus& application : applications) {
        if (application.isRunning)
            running.push_back(application);
    }
    return running;
}

QList<RunningAIApplicationCard> AIApplicationSection::runningAIApplicationCards(
    const std::vector<RunningAIModel>& runningModels, const std::vector<AdditionalAIApplicationStatus>& applications)
{
    QList<RunningAIApplicationCard> cards;
    for (const RunningAIModel& model : runningModels)
        cards << RunningAIApplicationCard{RunningAIApplicationCard::Kind::supported, model, {}};
    for (const AdditionalAIApplicationStatus& application : runningAdditionalApplications(applications))
        cards << RunningAIApplicationCard{RunningAIApplicationCard::Kind::additional, {}, application};
    return cards;
}

// The first rebuild runs with no cards, so the section starts as a panel with the note under it.
AIApplicationSection::AIApplicationSection(TarvelLocalization text, int spacing, QWidget* parent)
    : QWidget(parent), m_text(text), m_spacing(spacing), m_layout(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    rebuild();
}

void AIApplicationSection::setValues(const MemoryPressurePanel::Values& pressure,
                                     const QList<RunningAIApplicationCard>& cards)
{
    const Arrangement arrangement = cards.size() == 1 ? Arrangement::oneCard : Arrangement::panelAndGrid;
    // The kinds must match place by place because a view cannot change its kind: updateCardView
    // only sets values on the class it finds.
    bool sameShape = m_content && arrangement == m_arrangement && cards.size() == m_cards.size();
    for (qsizetype i = 0; sameShape && i < cards.size(); ++i)
        sameShape = cards[i].kind == m_cards[i].kind;
    // An application that starts or stops among several changes the grid, not the section.
    const bool sameGrid = m_grid && arrangement == Arrangement::panelAndGrid && m_arrangement == arrangement &&
                          !cards.isEmpty();
    // Stored only after the comparisons above, which need the old cards and arrangement, and
    // before regrid and rebuild, which read the new ones.
    m_pressure = pressure;
    m_cards = cards;
    m_arrangement = arrangement;
    if (!sameShape) {
        // Going from two cards to three regrids; going to one or none, or from none to two,
        // rebuilds.
        if (sameGrid)
            regrid();
        else
            rebuild();
        return;
    }
    // The usual case, every refresh: the same cards with new figures, updated in place.
    for (MemoryPressurePanel* panel : std::as_const(m_panels))
        panel->setValues(pressure);
    // With one card there are two views, one per alternative, and both show card 0; otherwise view
    // i belongs to card i.
    for (qsizetype i = 0; i < m_cardViews.size(); ++i)
        updateCardView(m_cardViews[i], m_cards[m_arrangement == Arrangement::oneCard ? 0 : i]);
}

void AIApplicationSection::setSpacing(int spacing)
{
    // Asked at every update; a layout given its own spacing again would still lay itself out.
    if (spacing == m_spacing)
        return;
    m_spacing = spacing;
    // With one card there is no such column; the stored value then serves the next rebuild that
    // makes one.
    if (m_column)
        m_column->setSpacing(spacing);
}

QWidget* AIApplicationSection::makeCardView(const RunningAIApplicationCard& card)
{
    QWidget* view = nullptr;
    if (card.kind == RunningAIApplicationCard::Kind::supported)
        view = new RunningModelStatusCard(card.model, m_text);
    else
        view = new AdditionalAIApplicationStatusCard(card.application, m_text);
    view->setObjectName(card.id());
    return view;
}

void AIApplicationSection::updateCardView(QWidget* view, const RunningAIApplicationCard& card)
{
    // The view may have been showing another card of the same kind, and an old name would mislead
    // the lookup in regrid.
    view->setObjectName(card.id());
    if (auto* model = qobject_cast<RunningModelStatusCard*>(view))
        model->setModel(card.model);
    else if (auto* application = qobject_cast<AdditionalAIApplicationStatusCard*>(view))
        application->setApplication(card.application);
}

// With views for A, B and C and new cards C, A and D, the views of C and A are kept, D gets a new
// one, and B's is left in gone and deleted.
void AIApplicationSection::regrid()
{
    QList<QWidget*> gone = m_cardViews;
    QList<QWidget*> views;
    for (const RunningAIApplicationCard& card : std::as_const(m_cards)) {
        // Looked up in order, so that a card listed twice keeps a view for each.
        const auto kept = std::find_if(gone.begin(), gone.end(),
                                       [&](const QWidget* view) { return view->objectName() == card.id(); });
        if (kept == gone.end()) {
            views << makeCardView(card);
            continue;
        }
        updateCardView(*kept, card);
        views << *kept;
        gone.erase(kept);
    }
    qDeleteAll(gone);
    // Deleting a layout item leaves its widget alive, so the grid can be emptied and filled again
    // in the new order.
    while (QLayoutItem* item = m_grid->takeAt(0))
        delete item;
    for (QWidget* view : std::as_const(views))
        m_grid->addWidget(view);
    m_cardViews = views;
    for (MemoryPressurePanel* panel : std::as_const(m_panels))
        panel->setValues(m_pressure);
}

void AIApplicationSection::rebuild()
{
    // Deletes the panels, cards and layouts inside it too, so the pointers to them are cleared
    // before anything new is built.
    delete m_content;
    m_panels.clear();
    m_cardViews.clear();
    m_emptyNote = nullptr;
    m_column = nullptr;
    m_grid = nullptr;
    m_content = new QWidget(this);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_layout->addWidget(m_content);

    // A widget has only one parent, so each alternative gets a panel and a card of its own.
    // m_cards.first() relies on setValues, which chooses this arrangement for exactly one card.
    if (m_arrangement == Arrangement::oneCard) {
        auto* fitting = new FirstFittingLayout(m_content);

        auto* sideBySide = new QWidget;
        auto* row = new EqualHeightRowLayout(16, sideBySide);
        m_panels << new MemoryPressurePanel(m_pressure, true, m_text);
        m_cardViews << makeCardView(m_cards.first());
        row->addWidget(m_panels.last());
        row->addWidget(m_cardViews.last());
        fitting->addAlternative(sideBySide);

        auto* stacked = new QWidget;
        auto* column = new QVBoxLayout(stacked);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);
        m_panels << new MemoryPressurePanel(m_pressure, false, m_text);
        m_cardViews << makeCardView(m_cards.first());
        column->addWidget(m_panels.last());
        column->addWidget(m_cardViews.last());
        fitting->addAlternative(stacked);
        return;
    }

    auto* column = new QVBoxLayout(m_content);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(m_spacing);
    m_panels << new MemoryPressurePanel(m_pressure, false, m_text);
    column->addWidget(m_panels.last());
    if (m_cards.isEmpty()) {
        auto* note = new DashboardLabel(m_text.localized(QStringLiteral("現在動作中のモデルはありません")),
                                        MonitorText::font(11), MonitorPalette::secondaryText());
        note->setMaximumLines(0);
        m_emptyNote = note;
        column->addWidget(note);
        // m_grid stays null here, which sends the next cards to rebuild.
        return;
    }
    auto* grid = new QWidget;
    auto* cells = new AdaptiveGridLayout(300, 14, 14, grid);
    m_grid = cells;
    for (const RunningAIApplicationCard& card : std::as_const(m_cards)) {
        m_cardViews << makeCardView(card);
        cells->addWidget(m_cardViews.last());
    }
    column->addWidget(grid);
}

QList<QWidget*> AIApplicationSection::cardViews() const
{
    if (m_arrangement != Arrangement::oneCard)
        return m_cardViews;
    for (QWidget* view : m_cardViews) {
        // isHidden asks about the alternative itself, so an ancestor that is not shown does not
        // matter.
        if (!view->parentWidget()->isHidden())
            return {view};
    }
    // Neither alternative counts as shown, as can be before the first show; the side by side one,
    // built first, stands in.
    return m_cardViews.mid(0, 1);
}

MemoryPressurePanel* AIApplicationSection::memoryPressurePanel() const
{
    for (MemoryPressurePanel* panel : m_panels) {
        if (!panel->parentWidget()->isHidden())
            return panel;
    }
    return m_panels.value(0);
}

}  // namespace tarvel

#pragma once

#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/applications/RunningAIModel.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/parent/MemoryPressurePanel.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace tarvel {

class AdaptiveGridLayout;

// One card of the AI section: a row of the running-AI list, or a running catalog application.
struct RunningAIApplicationCard {
    enum class Kind { supported, additional };
    Kind kind = Kind::supported;
    RunningAIModel model;                      // when supported
    AdditionalAIApplicationStatus application;  // when additional

    // "supported:<model id>" or "additional:<application id>".
    QString id() const;
};

// The memory-pressure panel and one card per running AI application or model. With exactly
// one card, the panel and the card sit side by side at equal height where 616 points fit
// (stacked otherwise); with none or several, the panel sits above a grid of the cards.
class AIApplicationSection : public QWidget {
    Q_OBJECT
public:
    // The catalog applications that are running, in catalog order.
    static std::vector<AdditionalAIApplicationStatus> runningAdditionalApplications(
        const std::vector<AdditionalAIApplicationStatus>& applications);
    // Every running-AI row in list order, then every running catalog application; neither
    // sorted nor de-duplicated.
    static QList<RunningAIApplicationCard> runningAIApplicationCards(
        const std::vector<RunningAIModel>& runningModels, const std::vector<AdditionalAIApplicationStatus>& applications);

    enum class Arrangement { panelAndGrid, oneCard };

    // `spacing` separates the panel from the grid, as the enclosing column spaces its views.
    AIApplicationSection(TarvelLocalization text, int spacing = 16, QWidget* parent = nullptr);

    void setValues(const MemoryPressurePanel::Values& pressure, const QList<RunningAIApplicationCard>& cards);
    void setSpacing(int spacing);

    Arrangement arrangement() const { return m_arrangement; }
    const QList<RunningAIApplicationCard>& cards() const { return m_cards; }
    // The card views now shown, in order.
    QList<QWidget*> cardViews() const;
    // The memory-pressure panel now shown.
    MemoryPressurePanel* memoryPressurePanel() const;
    // The "no model running" note, while there is no card.
    QWidget* emptyNote() const { return m_emptyNote; }

private:
    void rebuild();
    // Puts the cards in the grid in their new order: the views of cards still running stay
    // (with their new figures), those of cards gone go, and only new cards get new views.
    void regrid();
    QWidget* makeCardView(const RunningAIApplicationCard& card);
    static void updateCardView(QWidget* view, const RunningAIApplicationCard& card);

    TarvelLocalization m_text;
    int m_spacing;
    Arrangement m_arrangement = Arrangement::panelAndGrid;
    MemoryPressurePanel::Values m_pressure;
    QList<RunningAIApplicationCard> m_cards;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;  // panel above the grid, when that is the arrangement
    AdaptiveGridLayout* m_grid = nullptr;  // the cards below it, when there are any
    QWidget* m_emptyNote = nullptr;
    QList<MemoryPressurePanel*> m_panels;  // the shown one and, with one card, its alternative
    QList<QWidget*> m_cardViews;           // likewise
};

}  // namespace tarvel

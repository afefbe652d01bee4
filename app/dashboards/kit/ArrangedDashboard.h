#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

namespace tarvel {

class DashboardUpdates;
class SectionShadows;

// What the parent and the child dashboards have in common beneath their sections: they
// stand on the dashboard background; they pick one of a few arrangements by their width and
// change to another when a resize crosses a boundary; the shadows of their raised sections are
// painted by the layer beneath each section, never by effects nested in one another; and a
// burst of changes published in one pass is answered with one refresh, once control is back
// in the event loop, and only while the dashboard can be seen.
class ArrangedDashboard : public QWidget {
    Q_OBJECT
public:
    // The wide arrangement's measures: the margin around it, the gap between its rows and
    // columns, the widths of the left and the events columns, the centre column's corners.
    static constexpr int wideMargin = 18;
    static constexpr int wideSpacing = 16;
    static constexpr int wideLeftWidth = 300;
    static constexpr int wideEventsWidth = 320;
    static constexpr int wideCentreMargin = 16;
    static constexpr double wideCentreCornerRadius = 22;

protected:
    // `minimumWidths`: the least width of every arrangement but the last, widest first.
    // Arrangement i is taken from minimumWidths[i] up, the last one below them all.
    explicit ArrangedDashboard(std::vector<double> minimumWidths, QWidget* parent = nullptr);
    ~ArrangedDashboard() override;

    static std::size_t arrangementIndexFor(double width, const std::vector<double>& minimumWidths);
    // The arrangement shown; the last one before the first arrangement is built.
    std::size_t arrangementIndex() const { return m_arrangement; }

    // Puts the sections into arrangement `index` under a root (a child of this view) and
    // returns the root. Either it builds a new tree, which the sections move into, and the
    // old root is deleted only afterwards, with nothing of value left in it; or it rearranges
    // the tree it built before in place and returns the same root, which stays.
    virtual QWidget* buildArrangement(std::size_t index) = 0;
    // The wide arrangement both dashboards share: the header; beneath it a row of the left
    // column (300 wide), the centre column (a raised surface whose scrolling page stacks the
    // centre views) and the events column (320 wide); the footer at the foot. Returns its root.
    struct WideColumns {
        QWidget* header = nullptr;
        QWidget* left = nullptr;
        Qt::Alignment leftAlignment = {};
        std::vector<QWidget*> centre;
        bool centreShowsScrollIndicators = false;
        QWidget* events = nullptr;
        QWidget* footer = nullptr;
    };
    QWidget* buildWideColumns(const WideColumns& columns);
    // Called once the new arrangement stands; `previous` is none the first time.
    virtual void arrangementChanged(std::optional<std::size_t> previous);
    // Builds the arrangement the width asks for; a subclass calls it last in its constructor.
    void arrangeForWidth();

    // Asks for refreshContent() once, after every change published before control returns to
    // the event loop; a dashboard nobody can see refreshes when it is next shown.
    void scheduleRefresh();
    virtual void refreshContent() = 0;

    // From now on the widget that holds `section` paints, beneath it, the shadows of every
    // raised surface inside it (the section included). Lives as long as the section.
    void castShadowsBeneath(QWidget* section);
    // Takes over the shadows of surfaces made since (new cards); cheap after every refresh.
    void adoptShadows();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange(std::size_t index);

    std::vector<double> m_minimumWidths;
    std::size_t m_arrangement;
    bool m_arranged = false;
    DashboardUpdates* m_updates;
    QWidget* m_arrangementRoot = nullptr;
    QList<QPointer<SectionShadows>> m_shadows;
};

}  // namespace tarvel

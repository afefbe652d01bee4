/*
 * Keeps one root widget filling the dashboard and swaps or rearranges it when the width crosses a
 * boundary. resizeEvent() and arrangeForWidth() both turn the width into an index and go through
 * arrange(), which has the subclass build the tree, records the new state and then tells the
 * subclass. Refresh requests go to a separate updates object that calls back into
 * refreshContent().
 */
#include "app/dashboards/kit/ArrangedDashboard.h"

#include "app/dashboards/kit/DashboardBackground.h"
#include "app/dashboards/kit/DashboardPages.h"
#include "app/dashboards/kit/DashboardUpdates.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/SectionShadows.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QScrollArea>
#include <QResizeEvent>

namespace tarvel {

ArrangedDashboard::ArrangedDashboard(std::vector<double> minimumWidths, QWidget* parent)
    : QWidget(parent),
      m_minimumWidths(std::move(minimumWidths)),
      m_arrangement(m_minimumWidths.size()),
      m_updates(new DashboardUpdates(*this, [this] { refreshContent(); }))
{
    setPalette(MonitorPalette::widgetPalette());
    // Qt no longer clears the widget before painting, so paintEvent() has to cover the whole
    // exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

ArrangedDashboard::~ArrangedDashboard() = default;

std::size_t ArrangedDashboard::arrangementIndexFor(double width, const std::vector<double>& minimumWidths)
{
    std::size_t index = 0;
    // Widths run from widest to narrowest, so the first one reached wins. With {1200}, a width of
    // 1200 gives index 0 and 1199 gives 1, the last arrangement.
    while (index < minimumWidths.size() && width < minimumWidths[index])
        ++index;
    return index;
}

void ArrangedDashboard::arrangementChanged(std::optional<std::size_t>) {}

void ArrangedDashboard::arrangeForWidth() { arrange(arrangementIndexFor(width(), m_minimumWidths)); }

void ArrangedDashboard::arrange(std::size_t index)
{
    QWidget* previous = m_arrangementRoot;
    // During this call arrangementIndex() still reports the old arrangement, so an override must
    // go by the index it is given.
    QWidget* root = buildArrangement(index);
    root->setObjectName(QStringLiteral("arrangement"));
    root->setGeometry(rect());
    root->show();
    m_arrangementRoot = root;
    const std::optional<std::size_t> before = m_arranged ? std::optional(m_arrangement) : std::nullopt;
    m_arrangement = index;
    m_arranged = true;
    // Every placed widget has moved into the new tree, so the old one goes alone.
    if (previous != root)
        delete previous;
    // Runs last, so an override already sees the new index and the old tree is gone.
    arrangementChanged(before);
}

void ArrangedDashboard::scheduleRefresh() { m_updates->request(); }

QWidget* ArrangedDashboard::buildWideColumns(const WideColumns& columns)
{
    auto* root = new QWidget(this);
    QVBoxLayout* outer = stackLayout(root, wideMargin, wideSpacing);
    outer->addWidget(columns.header);
    auto* row = new QHBoxLayout;
    row->setSpacing(wideSpacing);
    outer->addLayout(row, 1);

    // The fixed width stays on the widget itself, so an arrangement that reuses the section must
    // set its own limits.
    columns.left->setFixedWidth(wideLeftWidth);
    row->addWidget(columns.left, 0, columns.leftAlignment);

    auto* centre = new EmbossedSurfaceWidget(wideCentreCornerRadius, MonitorPalette::columnBackground());
    centre->setObjectName(QStringLiteral("centreColumn"));
    castShadowsBeneath(centre);
    auto* page = new QWidget;
    QVBoxLayout* pageColumn = stackLayout(page, wideCentreMargin, wideSpacing);
    for (QWidget* view : columns.centre)
        pageColumn->addWidget(view);
    // Takes up spare height, keeping the centre views at the top of a page taller than they need.
    pageColumn->addStretch();
    stackLayout(centre, 0, 0)->addWidget(transparentScrollArea(page, columns.centreShowsScrollIndicators));
    row->addWidget(centre, 1);

    columns.events->setFixedWidth(wideEventsWidth);
    row->addWidget(columns.events);
    outer->addWidget(columns.footer);
    return root;
}

void ArrangedDashboard::castShadowsBeneath(QWidget* section)
{
    m_shadows.append(new SectionShadows(section));
}

void ArrangedDashboard::adoptShadows()
{
    // Entries turn null when their shadows object is destroyed; they are dropped first because the
    // loop calls through each pointer.
    m_shadows.removeIf([](const QPointer<SectionShadows>& shadows) { return shadows.isNull(); });
    for (SectionShadows* shadows : std::as_const(m_shadows))
        shadows->adoptSurfaces();
}

void ArrangedDashboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const std::size_t wanted = arrangementIndexFor(width(), m_minimumWidths);
    if (!m_arranged || wanted != m_arrangement)
        arrange(wanted);
    // No layout manages the root, so it has to be fitted by hand on every resize, including those
    // that keep the arrangement.
    if (m_arrangementRoot)
        m_arrangementRoot->setGeometry(rect());
}

void ArrangedDashboard::paintEvent(QPaintEvent* event) { DashboardBackground::paint(*this, *event); }

}  // namespace tarvel

/*
 * Shows one event as a row that can be refilled. The constructor only lays out the mark, the
 * labels and the badge; setEvent() puts in the values, both then and whenever the list reuses the
 * row for a newer state of the event. The static helpers presentation() and texts() turn a level
 * and an event into what is shown and read aloud. Painting is split: the row paints its surface,
 * while its shadow is a static function for the list to call.
 */
#include "app/dashboards/parent/EventRow.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/Symbols.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// Shared by the surface and its shadow, so their outlines match.
constexpr double surfaceRadius = 15;

}  // namespace

// The icon column: the level symbol on a tinted disc and, below it, the timeline.
class EventLevelMark : public QWidget {
public:
    // The class stands outside the unnamed namespaces because the header declares it by name for
    // m_mark; inside one it would be a different type. The width is fixed, while the expanding
    // height lets the mark grow with the row and leave room for the line.
    explicit EventLevelMark(QWidget* parent) : QWidget(parent)
    {
        setFixedWidth(25);
        setMinimumHeight(25);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        setAttribute(Qt::WA_TranslucentBackground);
        // The level it marks is read from the badge.
        DashboardAccessibility::setDecorative(*this);
    }

    void setLevel(EventLevel level)
    {
        m_level = level;
        update();
    }

protected:
    // The line is 1 pixel wide at x 12, the middle of the 25 pixel disc, and starts 4 pixels below
    // it. A mark 60 high gets a line of 31; at 29 or less there is no length left to draw.
    void paintEvent(QPaintEvent*) override
    {
        const EventRow::LevelPresentation look = EventRow::presentation(m_level);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MonitorPalette::withOpacity(look.color, 0.23));
        const QRectF disc(0, 0, 25, 25);
        painter.drawEllipse(disc);
        Symbols::paint(painter, disc, look.symbol, 11, QFont::Bold, look.color);
        // The line joins the rows into a timeline.
        if (height() > 29)
            painter.fillRect(QRectF(12, 29, 1, height() - 29), MonitorPalette::divider());
    }

private:
    EventLevel m_level = EventLevel::info;
};

namespace {

// The level word on a tinted capsule.
class LevelBadge : public DashboardLabel {
public:
    // The colour is left invalid here; EventRow::setEvent() sets it from the level before the row
    // is first painted.
    explicit LevelBadge(QWidget* parent)
        : DashboardLabel(QString(), MonitorText::font(9, QFont::DemiBold, MonitorText::Design::Monospaced), QColor(), parent)
    {
        setAlignment(Qt::AlignCenter);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Room for the capsule around the centred text, 6 pixels at each side and 3 above and below: a
    // text of 30x11 asks for 42x17.
    QSize sizeHint() const override { return DashboardLabel::sizeHint() + QSize(12, 6); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before the base class paints the word, as Qt
            // allows one active painter on a widget at a time. The order also puts the capsule
            // beneath the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(MonitorPalette::withOpacity(color(), 0.13));
            const QRectF r = QRectF(rect());
            painter.drawPath(EmbossedSurface::continuousRoundedRect(r, r.height() / 2));
        }
        DashboardLabel::paintEvent(event);
    }
};

}  // namespace

EventRow::LevelPresentation EventRow::presentation(EventLevel level)
{
    // Info leaves the switch and shares the final return, which also catches a value outside the
    // named levels, so a result is always returned.
    switch (level) {
    case EventLevel::warning:
        return {QStringLiteral("exclamationmark"), QStringLiteral("WARN"), MonitorPalette::forEventLevel(level)};
    case EventLevel::critical:
        return {QStringLiteral("xmark"), QStringLiteral("CRITICAL"), MonitorPalette::forEventLevel(level)};
    case EventLevel::info:
        break;
    }
    return {QStringLiteral("checkmark"), QStringLiteral("INFO"), MonitorPalette::forEventLevel(level)};
}

EventRow::Texts EventRow::texts(const MonitorEvent& event, const TarvelLocalization& text)
{
    Texts result;
    result.title = text.localizedEventTitle(event.title);
    result.detail = text.localizedEventDetail(event.detail);
    // Uses the translated title and detail from above, so what is read aloud agrees with what is
    // shown.
    result.accessibleName = text.localizedFormat(QStringLiteral("%@、%@、%@、%@"),
                                                 {event.time, presentation(event.level).word, result.title,
                                                  result.detail});
    return result;
}

EventRow::EventRow(const MonitorEvent& event, TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_mark(new EventLevelMark(this)),
      m_time(new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium, MonitorText::Design::Monospaced),
                                MonitorPalette::secondaryText(), this)),
      m_badge(new LevelBadge(this)),
      m_title(new DashboardLabel(QString(), MonitorText::font(12, QFont::DemiBold), MonitorPalette::primaryText(),
                                 this)),
      m_detail(new DashboardLabel(QString(), MonitorText::font(10), MonitorPalette::secondaryText(), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // One node that reads the whole event, and a stop for the keyboard.
    DashboardAccessibility::setCombined(*this);
    DashboardAccessibility::setReadingStop(*this);
    m_title->setMaximumLines(0);
    m_detail->setMaximumLines(2);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(m_mark);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 2, 0, 0);
    column->setSpacing(5);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->addWidget(m_time, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(m_title);
    column->addWidget(m_detail);
    // The column takes all the width the mark leaves: a row 320 wide has 320 - 24 - 25 - 10 = 261
    // for the texts.
    row->addLayout(column, 1);

    m_event = event;
    // Comes last, since it writes to the mark and all the labels.
    setEvent(event);
}

void EventRow::setEvent(const MonitorEvent& event)
{
    // The event is kept as it was raised and only the labels get translated texts.
    // EventsPanel::retranslate() relies on this when it passes the row's own event() back in, and
    // the panel compares these stored fields to see whether anything changed.
    m_event = event;
    const LevelPresentation look = presentation(event.level);
    const Texts shown = texts(event, m_text);
    m_mark->setLevel(event.level);
    m_time->setText(event.time);
    m_badge->setText(look.word);
    m_badge->setColor(look.color);
    m_title->setText(shown.title);
    // Only a warning colours the title; a critical event keeps the primary colour here and shows
    // its level in the mark and badge.
    m_title->setColor(event.level == EventLevel::warning ? MonitorPalette::warning() : MonitorPalette::primaryText());
    m_detail->setText(shown.detail);
    setAccessibleName(shown.accessibleName);
    // The surface tint depends on the level, and the labels' own repaints would not cover the
    // whole row.
    update();
}

QString EventRow::titleText() const { return m_title->text(); }
QString EventRow::detailText() const { return m_detail->text(); }

void EventRow::paintSurface(QPainter& painter, const QRectF& rect, EventLevel level)
{
    const QPainterPath shape = EmbossedSurface::continuousRoundedRect(rect, surfaceRadius);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, MonitorPalette::eventSurfaceTop());
    gradient.setColorAt(1, MonitorPalette::eventSurfaceBottom());
    painter.fillPath(shape, gradient);
    // A faint second layer over the gradient, at 3.5 percent opacity, so the surface colours still
    // show through.
    if (level == EventLevel::warning)
        painter.fillPath(shape, MonitorPalette::withOpacity(MonitorPalette::warning(), 0.035));
}

void EventRow::paintShadow(QPainter& painter, const QRectF& rect)
{
    // A widget's painting is clipped to its own rectangle, so the row could not draw this itself.
    // The list repaints it when the damaged area comes within 12 pixels of the row, or 16 below; a
    // larger shadow would need wider margins there.
    EmbossedSurface::paintShadow(painter, rect, surfaceRadius, SurfaceShadow{0.16, 8, QPointF(0, 4)});
}

void EventRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, QRectF(rect()), m_event.level);
}

}  // namespace tarvel

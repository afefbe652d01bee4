/*
 * Shows a heading and, below it, either a "not connected" line or one row for the parent host. The
 * panel's setValues chooses between the two and passes the host on to the row, which fills its
 * labels, its status and its accessible name. The row paints its own surface and outline, while a
 * graphics effect supplies the shadow around it.
 */
#include "app/dashboards/child/ChildMachineListPanel.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/child/ChildHostStatus.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/EmbossedShadowEffect.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/SymbolView.h"

#include <QBoxLayout>
#include <QPainter>

namespace tarvel {
namespace {

// Shared by the row's shadow, surface and outline, so that the three follow the same corners.
constexpr double rowRadius = 16;

// The disc behind the row's computer symbol.
class Disc : public QWidget {
public:
    explicit Disc(QWidget* parent = nullptr) : QWidget(parent)
    {
        // The fixed square size is what makes the ellipse painted below a circle.
        setFixedSize(54, 54);
        DashboardAccessibility::setDecorative(*this);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SymbolView(QStringLiteral("desktopcomputer"), 22, QFont::Medium,
                                         MonitorPalette::primaryText()),
                          0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MonitorPalette::controlFill());
        painter.drawEllipse(QRectF(rect()));
    }
};

}  // namespace

ChildMachineListPanel::ChildMachineListPanel(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_heading(childLabel(15, QFont::DemiBold, MonitorPalette::primaryText())),
      m_notConnected(childLabel(11, QFont::Medium, MonitorPalette::secondaryText())),
      m_row(new ChildMachineRow(text))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_heading);
    layout->addWidget(m_notConnected);
    layout->addWidget(m_row);
    // Keeps at least 18 free under the row; the stretch takes whatever height is left, so the
    // contents stay at the top.
    layout->addSpacing(18);
    layout->addStretch();
    // Starts without a host, which sets the texts and hides the row before any data arrives.
    setValues(std::nullopt, QString());
}

void ChildMachineListPanel::setValues(const std::optional<MonitorAPIHost>& host, const QString& parentBaseURL)
{
    m_heading->setText(windowText(m_text, QStringLiteral("マシン一覧")));
    m_notConnected->setText(windowText(m_text, QStringLiteral("親機未接続")));
    // The line and the row take opposite conditions, so one of them is shown and the other hidden
    // after every call.
    m_notConnected->setVisible(!host);
    m_row->setVisible(host.has_value());
    // Without a host the row is only hidden and keeps its last values, so its getters can still
    // return those of an earlier host.
    if (host)
        m_row->setValues(*host, parentBaseURL);
}

// Asks for the row's own hidden flag rather than isVisible(), which would also be false while the
// panel or its window is not on screen.
bool ChildMachineListPanel::showsRow() const { return !m_row->isHidden(); }
QString ChildMachineListPanel::notConnectedText() const { return m_notConnected->isHidden() ? QString() : m_notConnected->text(); }

ChildMachineRow::ChildMachineRow(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_name(childLabel(14, QFont::DemiBold, MonitorPalette::primaryText())),
      m_address(childLabel(10, QFont::Normal, MonitorPalette::secondaryText(), MonitorText::Design::Monospaced)),
      m_status(nullptr)
{
    // The widget takes ownership of the effect. A widget holds one graphics effect at a time, so
    // setting another here would delete the shadow.
    setGraphicsEffect(new EmbossedShadowEffect(rowRadius, SurfaceShadow{}, this));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(new Disc);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(5);
    lines->addWidget(m_name);
    lines->addWidget(m_address);
    m_status = new ChildHostStatus(7, QStringLiteral("稼働中"), 10, 5, text);
    lines->addWidget(m_status);
    layout->addLayout(lines, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(QString());
}

void ChildMachineRow::setValues(const MonitorAPIHost& host, const QString& parentBaseURL)
{
    m_name->setText(host.name);
    // With no address the line falls back to the localized "親機" instead of staying blank.
    m_address->setText(parentBaseURL.isEmpty() ? m_text.localized(QStringLiteral("親機")) : parentBaseURL);
    m_status->setAvailable(host.available);
    // Read after setAvailable, so the name carries the new status word. An available host called
    // "mini" gives "mini、稼働中" when the texts are in Japanese.
    setAccessibleName(m_text.localizedFormat(QStringLiteral("%@、%@"), {host.name, m_status->text()}));
}

QString ChildMachineRow::nameText() const { return m_name->text(); }
QString ChildMachineRow::addressText() const { return m_address->text(); }
QString ChildMachineRow::statusText() const { return m_status->text(); }
QColor ChildMachineRow::statusColour() const { return m_status->colour(); }

void ChildMachineRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    // The filled surface goes first, since painting it after the outline would cover the inner
    // part of the line.
    EmbossedSurface(rowRadius, MonitorPalette::selection()).paint(painter, area);
    painter.setPen(QPen(MonitorPalette::withOpacity(MonitorPalette::accent(), 0.8), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(EmbossedSurface::continuousRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), rowRadius));
}

}  // namespace tarvel

/*
 * Builds a card from a computer tile, a status above the host's name, and two chips, then fills
 * all of them from one host record in setHost. The constructor fixes the arrangement with empty
 * texts. The card is a single reading stop, so setHost also composes one accessible name out of
 * everything the parts show.
 */
#include "app/dashboards/child/ChildHostCard.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/child/ChildHostStatus.h"
#include "app/dashboards/child/ChildInfoChip.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/FlowLayout.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/SymbolView.h"

#include <QBoxLayout>

namespace tarvel {

ChildHostCard::ChildHostCard(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_status(new ChildHostStatus(9, QStringLiteral("監視中"), 12, 8, text)),
      m_name(childLabel(25, QFont::DemiBold, MonitorPalette::primaryText(), MonitorText::Design::Rounded)),
      m_system(new ChildInfoChip(QString(), QString())),
      m_processor(new ChildInfoChip(QString(), QString()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    auto* tile = new EmbossedSurfaceWidget(26, MonitorPalette::controlFill());
    tile->setFixedSize(78, 78);
    // The tile is only a picture, and the card's accessible name already carries the facts.
    DashboardAccessibility::setDecorative(*tile);
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(
        new SymbolView(QStringLiteral("desktopcomputer"), 28, QFont::Light, MonitorPalette::primaryText()), 0,
        Qt::AlignCenter);
    top->addWidget(tile);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(m_status);
    // A long name may shrink to 0.72 of its size, from 25 down to 18.
    m_name->setMinimumScaleFactor(0.72);
    lines->addWidget(m_name);
    top->addLayout(lines, 1);
    // The nested layouts have no widget of their own. Attaching them here is what makes the tile,
    // the status and the name children of the card, which then owns them.
    layout->addLayout(top);

    // Each capsule as wide as its text asks; the processor's moves below the system's where
    // one row cannot hold both, rather than both being cut.
    auto* chips = new QWidget;
    auto* chipFlow = new FlowLayout(8, 8, chips);
    chipFlow->addWidget(m_system);
    chipFlow->addWidget(m_processor);
    layout->addWidget(chips);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    DashboardAccessibility::setReadingStop(*this);
}

void ChildHostCard::setHost(const MonitorAPIHost& host)
{
    // The status has to be set before the accessible name is composed below, because that name
    // reads the status word back. In the other order it would speak the previous state.
    m_status->setAvailable(host.available);
    m_name->setText(host.name);
    m_system->setValues(m_text.localized(QStringLiteral("OS")), host.operatingSystem);
    m_processor->setValues(m_text.localized(QStringLiteral("CPU")), host.processorName);
    // The parent's name heads the card, its state and facts follow: a reader that speaks the
    // focused card says them.
    const auto chip = [this](const char16_t* label, const QString& value) {
        // The pair goes through a localized format, so a language can set its own order or spacing
        // between label and value.
        return m_text.localizedFormat(QStringLiteral("%@ %@"), {m_text.localized(QString::fromUtf16(label)), value});
    };
    // Setting an accessible name notifies assistive tools, so an unchanged one is not set again.
    // Otherwise each refresh with the same host would announce a change.
    if (const QString name = DashboardAccessibility::joined(
            {host.name, m_status->text(), chip(u"OS", host.operatingSystem), chip(u"CPU", host.processorName)}, m_text);
        name != accessibleName())
        setAccessibleName(name);
}

QString ChildHostCard::nameText() const { return m_name->text(); }

}  // namespace tarvel

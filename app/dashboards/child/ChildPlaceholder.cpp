/*
 * Builds a centred column of an icon, a heading and a hint, and words both labels through the
 * localization it holds. The constructor lays the labels out empty and leaves their text to
 * retranslate(), so first display and a later change of language take the same path.
 */
#include "app/dashboards/child/ChildPlaceholder.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/RaisedActionIcon.h"

#include <QBoxLayout>

namespace tarvel {

ChildPlaceholder::ChildPlaceholder(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_heading(childLabel(17, QFont::DemiBold, MonitorPalette::primaryText())),
      m_hint(childLabel(11, QFont::Medium, MonitorPalette::secondaryText()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // This stretch and the one after the hint share the spare height equally, which keeps the
    // group vertically centred.
    layout->addStretch();
    layout->addWidget(RaisedActionIcon::inFrame(QStringLiteral("desktopcomputer"), 54), 0, Qt::AlignHCenter);
    m_heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_heading);
    m_hint->setMaximumLines(0);
    m_hint->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    layout->addWidget(m_hint);
    layout->addStretch();
    setMinimumHeight(220);
    retranslate();
}

void ChildPlaceholder::retranslate()
{
    m_heading->setText(windowText(m_text, QStringLiteral("親機未接続")));
    m_hint->setText(windowText(m_text, QStringLiteral("VPN接続を確認し、親機のアドレスを入力してください。")));
}

// Read back from the label, so it is the wording set by the last retranslate().
QString ChildPlaceholder::headingText() const { return m_heading->text(); }

}  // namespace tarvel

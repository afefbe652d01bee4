/*
 * Shows one availability flag as a dot and a word that share a colour. The static functions map
 * the flag to word and colour, and setAvailable applies both to the two widgets. The label is kept
 * untranslated and looked up on each change, so the word can return after a spell of
 * unavailability.
 */
#include "app/dashboards/child/ChildHostStatus.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/StatusDot.h"

#include <QBoxLayout>

namespace tarvel {

ChildHostStatus::ChildHostStatus(int dotSize, QString label, double fontSize, int spacing, TarvelLocalization text,
                                 QWidget* parent)
    : QWidget(parent),
      m_label(std::move(label)),
      m_text(text),
      m_dot(new StatusDot(dotSize)),
      m_word(childLabel(fontSize, QFont::DemiBold, MonitorPalette::normal()))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    row->addWidget(m_word, 0, Qt::AlignVCenter);
    // Dot and word keep to the leading edge; the rest of the width stays free, so the
    // status never narrows the column it stands in.
    row->addStretch();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Gives dot and word a defined state before the first host record arrives.
    setAvailable(false);
}

QString ChildHostStatus::statusText(bool available, const QString& label, const TarvelLocalization& text)
{
    // The caller's label counts only while the host is available. With the label "監視中", true gives
    // its translation and false gives that of "接続待ち", as it would for any other label.
    return text.localized(available ? label : QStringLiteral("接続待ち"));
}

QColor ChildHostStatus::statusColour(bool available)
{
    return available ? MonitorPalette::normal() : MonitorPalette::warning();
}

void ChildHostStatus::setAvailable(bool available)
{
    m_dot->setColor(statusColour(available));
    m_word->setColor(statusColour(available));
    m_word->setText(statusText(available, m_label, m_text));
}

// This is the translated word as displayed; the host card and the machine row build their
// accessible names from it.
QString ChildHostStatus::text() const { return m_word->text(); }
QColor ChildHostStatus::colour() const { return m_word->color(); }

}  // namespace tarvel

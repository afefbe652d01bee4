/*
 * Places a label and its value side by side in a tinted capsule. Texts pass through setValues,
 * which also remeasures the label so that a shortage of width falls on the value.
 */
#include "app/dashboards/child/ChildInfoChip.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/kit/MonitorPalette.h"

#include <QBoxLayout>

namespace tarvel {

ChildInfoChip::ChildInfoChip(const QString& label, const QString& value, QWidget* parent)
    : TintedCapsule(MonitorPalette::subtleFill(), parent),
      m_label(childLabel(10, QFont::Medium, MonitorPalette::secondaryText())),
      m_value(childLabel(10, QFont::Medium, MonitorPalette::primaryText()))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(9, 5, 9, 5);
    layout->setSpacing(6);
    layout->addWidget(m_label);
    layout->addWidget(m_value, 1);
    // The value may be cut with "…" when the card is narrow; the label never is.
    m_label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Maximum makes the size hint an upper limit: the chip can shrink in a narrow card but does
    // not stretch beyond its content.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setValues(label, value);
}

void ChildInfoChip::setValues(const QString& label, const QString& value)
{
    m_label->setText(label);
    m_value->setText(value);
    // The floor must be measured after the new text is set, because another label can be wider or
    // narrower than the one before.
    m_label->setMinimumWidth(m_label->sizeHint().width());
}

QString ChildInfoChip::label() const { return m_label->text(); }
QString ChildInfoChip::value() const { return m_value->text(); }

}  // namespace tarvel

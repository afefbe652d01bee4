/*
 * Stacks two labels and keeps no copy of their texts: setValues writes straight into the labels
 * and the getters read back from them. The constructor goes through setValues as well.
 */
#include "app/dashboards/child/ChildFooterValue.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/kit/MonitorPalette.h"

#include <QBoxLayout>

namespace tarvel {

ChildFooterValue::ChildFooterValue(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent),
      m_label(childLabel(9, QFont::Medium, MonitorPalette::secondaryText())),
      m_value(childLabel(10, QFont::Medium, MonitorPalette::primaryText(), MonitorText::Design::Monospaced))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_label);
    layout->addWidget(m_value);
    // The fixed vertical policy holds the pair at its own height, so spare height in the grid does
    // not pull label and value apart.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setValues(label, value);
}

void ChildFooterValue::setValues(const QString& label, const QString& value)
{
    m_label->setText(label);
    m_value->setText(value);
}

QString ChildFooterValue::label() const { return m_label->text(); }
QString ChildFooterValue::value() const { return m_value->text(); }

}  // namespace tarvel

#include "app/dashboards/kit/EmbossedPanel.h"

#include "app/dashboards/kit/MonitorPalette.h"

#include <QVBoxLayout>

#include <cmath>

namespace tarvel {

EmbossedPanel::EmbossedPanel(double padding, double radius, bool expandsVertically, QWidget* content, QWidget* parent)
    : EmbossedSurfaceWidget(radius, MonitorPalette::base(), parent),
      m_content(content),
      m_padding(padding),
      m_expandsVertically(!expandsVertically)
{
    auto* layout = new QVBoxLayout(this);
    const int margin = int(std::lround(padding));
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    if (m_content)
        layout->addWidget(m_content, 0, Qt::AlignTop);
    setExpandsVertically(expandsVertically);
}

void EmbossedPanel::setExpandsVertically(bool expands)
{
    if (expands == m_expandsVertically)
        return;
    m_expandsVertically = expands;
    // Without expansion the panel can be no taller than its content asks for.
    setSizePolicy(QSizePolicy::Preferred, expands ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    if (m_content && layout())
        layout()->setAlignment(m_content, Qt::AlignTop);
    updateGeometry();
}

}  // namespace tarvel

#include "app/dashboards/kit/EmbossedPanel.h"

#include "app/dashboards/kit/MonitorPalette.h"

#include <QEvent>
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
    applySizePolicy();
    if (m_content && layout())
        layout()->setAlignment(m_content, Qt::AlignTop);
    updateGeometry();
}

void EmbossedPanel::applySizePolicy()
{
    // Without expansion the panel can be no taller than its content asks for. Content whose
    // height follows its width (a grid that wraps, text that wraps) asks through that height,
    // which box layouts do not hold against a maximum taken from the size hint: capped at
    // the hint, such a panel would cut off its last rows.
    const bool followsWidth = m_content && m_content->hasHeightForWidth();
    const QSizePolicy::Policy fitted = followsWidth ? QSizePolicy::Preferred : QSizePolicy::Maximum;
    const QSizePolicy::Policy vertical = m_expandsVertically ? QSizePolicy::Expanding : fitted;
    if (sizePolicy() != QSizePolicy(QSizePolicy::Preferred, vertical))
        setSizePolicy(QSizePolicy::Preferred, vertical);
    m_chosenPolicy = sizePolicy();
}

bool EmbossedPanel::event(QEvent* event)
{
    // The content's own layout often arrives after the panel is made. A policy that a
    // subclass or a holder set since is theirs and stays.
    if (event->type() == QEvent::LayoutRequest && sizePolicy() == m_chosenPolicy)
        applySizePolicy();
    return EmbossedSurfaceWidget::event(event);
}

}  // namespace tarvel

#include "app/dashboards/parent/AIApplicationStatusPanel.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/RaisedActionIcon.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvel {

AIApplicationStatusPanel::AIApplicationStatusPanel(const Contents& contents, TarvelLocalization text, QWidget* parent)
    : EmbossedPanel(16, 18, true, new QWidget, parent),
      m_text(text),
      m_icon(new RaisedActionIcon(contents.icon)),
      m_foundation(new DashboardLabel(QString(), MonitorText::font(13, QFont::DemiBold),
                                      MonitorPalette::secondaryText())),
      m_name(new DashboardLabel(QString(), MonitorText::font(15, QFont::DemiBold), MonitorPalette::primaryText())),
      m_running(new DashboardLabel(text.localized(QStringLiteral("稼働中")), MonitorText::font(10, QFont::DemiBold),
                                   MonitorPalette::normal())),
      m_lines(new QVBoxLayout),
      m_warning(new DashboardLabel(QString(), MonitorText::font(11, QFont::DemiBold), MonitorPalette::warning()))
{
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* iconFrame = new QWidget;
    iconFrame->setFixedSize(48, 48);
    auto* iconLayout = new QHBoxLayout(iconFrame);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->addWidget(m_icon, 0, Qt::AlignCenter);
    header->addWidget(iconFrame, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(m_foundation);
    names->addWidget(m_name);
    names->addWidget(m_running);
    header->addLayout(names, 1);
    column->addLayout(header);

    // The detail lines and the warning share the column's spacing.
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(12);
    column->addLayout(m_lines);
    column->addWidget(m_warning);
    column->addStretch(1);

    // A named group, like the child's tiles, and a stop for the keyboard.
    DashboardAccessibility::setReadingStop(*this);
    m_contents.icon = contents.icon;
    setContents(contents);
}

void AIApplicationStatusPanel::setContents(const Contents& contents)
{
    if (contents.icon != m_contents.icon)
        m_icon->setIcon(contents.icon);
    m_contents = contents;
    m_foundation->setText(m_text.localizedFormat(QStringLiteral("基盤: %@"), {contents.foundationName}));
    m_name->setText(contents.displayName);
    while (m_details.size() > contents.details.size())
        delete m_details.takeLast();
    while (m_details.size() < contents.details.size()) {
        m_details << new DashboardLabel(QString(), MonitorText::font(11, QFont::Medium),
                                        MonitorPalette::secondaryText());
        m_lines->addWidget(m_details.last());
    }
    for (qsizetype i = 0; i < m_details.size(); ++i)
        m_details[i]->setText(contents.details[i]);
    m_warning->setText(contents.warningDetail.value_or(QString()));
    m_warning->setVisible(contents.warningDetail.has_value());
}

QStringList AIApplicationStatusPanel::shownTexts() const
{
    QStringList texts{m_foundation->text(), m_name->text(), m_running->text()};
    for (const DashboardLabel* line : m_details)
        texts << line->text();
    if (!m_warning->isHidden())
        texts << m_warning->text();
    return texts;
}

}  // namespace tarvel

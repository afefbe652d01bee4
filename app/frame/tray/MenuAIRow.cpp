/*
 * Lays out one list row once and afterwards changes only its texts: the constructor builds the
 * chip, the two text lines and the running word, and set fills in the title and detail of an item.
 * The row gets its accessible name in set as well, because that name is joined from the item's
 * texts.
 */
#include "app/frame/tray/MenuAIRow.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/SymbolView.h"
#include "app/frame/tray/MenuAIItem.h"
#include "app/frame/tray/RoundedFill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tarvel {

// The running word is looked up once, here, so a row keeps its language and a change of language
// needs a new row.
MenuAIRow::MenuAIRow(TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text), m_runningWord(text.localized(QStringLiteral("稼働中")))
{
    DashboardAccessibility::setCombined(*this);
    setObjectName(QStringLiteral("aiRow"));
    setFixedHeight(47);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 0, 11, 0);
    row->setSpacing(9);
    auto* chip = new RoundedFill(MonitorPalette::subtleFill(), 8);
    chip->setFixedSize(28, 28);
    DashboardAccessibility::setDecorative(*chip);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(0, 0, 0, 0);
    chipLayout->addWidget(new SymbolView(QStringLiteral("cpu"), 13, QFont::DemiBold, MonitorPalette::accent()), 0,
                          Qt::AlignCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = MonitorText::label(QString(), 12, QFont::DemiBold, MonitorPalette::primaryText());
    m_detail = new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium), MonitorPalette::secondaryText());
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addWidget(chip);
    // The stretch gives the texts all the spare width, which holds the running word at the
    // trailing edge.
    row->addLayout(texts, 1);
    row->addWidget(MonitorText::label(m_runningWord, 10, QFont::DemiBold, MonitorPalette::normal()));
}

void MenuAIRow::set(const MenuAIItem& item)
{
    m_title->setText(item.title);
    m_detail->setText(item.detail);
    // A model whose name is its runtime's ("Claude Code") is read once.
    setAccessibleName(DashboardAccessibility::joined({item.title, item.detail, m_runningWord}, m_text));
}

}  // namespace tarvel

/*
 * Builds the same controls twice, once as a single row and once as two rows, and shows whichever
 * fits the width. Slot 0 of each array belongs to the single row and slot 1 to the two rows.
 * setValues() stores the values, writes them into both copies and then lets chooseRow() pick
 * again, because new texts can change the width the single row needs. A resize goes to chooseRow()
 * directly. Both copies raise the same refreshRequested and settingsRequested signals and open the
 * same menu, so listeners need not know which is showing.
 */
#include "app/dashboards/parent/DashboardHeader.h"

#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/EmbossedIconButtonStyle.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/HeaderPill.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/TintedCapsule.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMenu>

namespace tarvel {
namespace {

// QString::number adds no group separators: 12000 gives "12000" in any locale.
QString number(int value) { return QString::number(value); }

}  // namespace

DashboardHeader::DashboardHeader(TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text), m_menu(new QMenu(this))
{
    // The rows are placed by hand rather than by a layout, so that the header's height can
    // follow the row its width chooses (a layout would answer for the header instead).
    m_singleRow = buildSingleRow();
    // Must follow buildSingleRow(): its closing loop connects both refresh buttons, and slot 0 is
    // filled there.
    m_twoRows = buildTwoRows();
    m_singleRow->setParent(this);
    m_twoRows->setParent(this);
    m_twoRows->hide();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Fills every text and makes the first choice of row, so the header is complete before its
    // owner sends real values.
    setValues(QString(), 0, 0);
}

QWidget* DashboardHeader::buildTitleBlock(QLabel*& title, QLabel*& subtitle)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    title = MonitorText::label(QString(), 25, QFont::DemiBold, MonitorPalette::primaryText(), block,
                               MonitorText::Design::Rounded);
    // The label's own font is copied and changed, which keeps the size, weight and design chosen
    // above.
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    title->setFont(font);
    subtitle = MonitorText::label(QString(), 12, QFont::Medium, MonitorPalette::secondaryText(), block);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return block;
}

QWidget* DashboardHeader::buildBadge(QLabel*& label)
{
    auto* capsule = new TintedCapsule(MonitorPalette::withOpacity(MonitorPalette::warning(), 0.12));
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(10, 7, 10, 7);
    label = MonitorText::label(QString(), 10, QFont::DemiBold, MonitorPalette::warning(), capsule);
    layout->addWidget(label);
    // Fixed in both directions, the capsule stays at its hint: the text plus 20 pixels across and
    // 14 down.
    capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return capsule;
}

QWidget* DashboardHeader::buildSingleRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(buildTitleBlock(m_titles[0], m_subtitles[0]));
    // Takes up the spare width and so pushes the controls to the right. Its 8 pixels count in the
    // row's size hint, the width chooseRow() compares with.
    layout->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(buildBadge(m_badges[0]));
    m_sessionPills[0] = new HeaderPill(QStringLiteral("person.2"), QString(), false);
    DashboardAccessibility::setStatus(*m_sessionPills[0]);
    layout->addWidget(m_sessionPills[0]);
    m_machinePill = new HeaderPill(QStringLiteral("server.rack"), QString(), true);
    connect(m_machinePill, &QAbstractButton::clicked, this, [this] { popUpMenu(m_machinePill); });
    layout->addWidget(m_machinePill);
    m_refreshButtons[0] = new EmbossedIconButton(QStringLiteral("arrow.clockwise"), 15, QFont::DemiBold, QSize(46, 38));
    layout->addWidget(m_refreshButtons[0]);
    m_settingsPill = new HeaderPill(QStringLiteral("gearshape"), QString(), false);
    connect(m_settingsPill, &QAbstractButton::clicked, this, &DashboardHeader::settingsRequested);
    layout->addWidget(m_settingsPill);
    return row;
}

QWidget* DashboardHeader::buildTwoRows()
{
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(buildTitleBlock(m_titles[1], m_subtitles[1]));
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(buildBadge(m_badges[1]));
    controls->addStretch();
    m_sessionPills[1] = new HeaderPill(QStringLiteral("person.2"), QString(), false);
    DashboardAccessibility::setStatus(*m_sessionPills[1]);
    controls->addWidget(m_sessionPills[1]);
    m_machineButton = new EmbossedIconButton(QStringLiteral("server.rack"), 14, QFont::DemiBold, QSize(40, 36));
    connect(m_machineButton, &QAbstractButton::clicked, this, [this] { popUpMenu(m_machineButton); });
    controls->addWidget(m_machineButton);
    m_refreshButtons[1] = new EmbossedIconButton(QStringLiteral("arrow.clockwise"), 15, QFont::DemiBold, QSize(46, 38));
    controls->addWidget(m_refreshButtons[1]);
    m_settingsButton = new EmbossedIconButton(QStringLiteral("gearshape"), 14, QFont::DemiBold, QSize(40, 36));
    connect(m_settingsButton, &QAbstractButton::clicked, this, &DashboardHeader::settingsRequested);
    controls->addWidget(m_settingsButton);
    layout->addLayout(controls);
    // Connects the buttons of both arrangements, including the one buildSingleRow() made.
    for (auto* button : m_refreshButtons)
        connect(button, &QAbstractButton::clicked, this, &DashboardHeader::refreshRequested);
    return rows;
}

void DashboardHeader::setValues(const QString& hostName, int activeSessionCount, int sessionLimit,
                                const QString& apiFailure)
{
    // Called on every published change; nothing to do unless a shown value or the language moved.
    const TarvelLanguage language = m_text.language();
    // m_shownOnce lets the constructor's call through: an empty name, 0 and 0 equal the members'
    // starting values, so without it the texts could stay unset.
    if (m_shownOnce && hostName == m_hostName && activeSessionCount == m_active && sessionLimit == m_limit &&
        apiFailure == m_apiFailure && language == m_language)
        return;
    m_shownOnce = true;
    m_language = language;
    m_hostName = hostName;
    m_active = activeSessionCount;
    m_limit = sessionLimit;
    m_apiFailure = apiFailure;
    // The session helpers called here read the members, not the arguments, so the assignments
    // above have to come first. The hidden copy is written too, and chooseRow() can then switch
    // without refreshing anything.
    for (int i = 0; i < 2; ++i) {
        m_titles[i]->setText(m_text.localized(QStringLiteral("TARVEL MONITOR")));
        m_subtitles[i]->setText(m_text.localizedFormat(QStringLiteral("%@とAIアプリの稼働状況"), {hostName}));
        m_badges[i]->setText(m_text.localized(QStringLiteral("ローカル実測")));
        m_sessionPills[i]->setTitle(sessionText());
        m_sessionPills[i]->setIcon(m_apiFailure.isEmpty() ? QStringLiteral("person.2")
                                                          : QStringLiteral("exclamationmark.triangle.fill"));
        m_sessionPills[i]->setColour(sessionColour());
        m_sessionPills[i]->setAccessibleName(sessionAccessibleName());
        m_sessionPills[i]->setAccessibleDescription(sessionAccessibleValue());
        m_refreshButtons[i]->setAccessibleName(m_text.localized(QStringLiteral("実測値を更新")));
    }
    m_machinePill->setTitle(hostName);
    m_machinePill->setAccessibleName(m_text.localized(QStringLiteral("マシン表示を選択")));
    m_machineButton->setAccessibleName(m_machinePill->accessibleName());
    m_settingsPill->setTitle(m_text.localized(QStringLiteral("設定")));
    m_settingsPill->setAccessibleName(m_settingsPill->title());
    m_settingsButton->setAccessibleName(m_settingsPill->title());
    // Without this, each change of a value would add one more entry to the menu.
    m_menu->clear();
    // The menu's one entry names the machine shown; choosing it changes nothing.
    m_menu->addAction(hostName);
    // Last, since a longer host name or failure text can make the single row too wide for the
    // present width.
    chooseRow(width());
}

QString DashboardHeader::sessionText() const
{
    if (!m_apiFailure.isEmpty())
        return m_apiFailure;
    // The numbers go in as text to match the %@ placeholders; 2 active of 5 gives "2" and "5".
    return m_text.localizedFormat(QStringLiteral("利用中の子機 %@ / %@"), {number(m_active), number(m_limit)});
}

const QColor& DashboardHeader::sessionColour() const
{
    return m_apiFailure.isEmpty() ? MonitorPalette::primaryText() : MonitorPalette::warning();
}

QString DashboardHeader::sessionAccessibleName() const
{
    if (!m_apiFailure.isEmpty())
        return m_apiFailure;
    return m_text.localized(QStringLiteral("利用中の子機"));
}

QString DashboardHeader::sessionAccessibleValue() const
{
    // The failure is already the accessible name, so an empty value keeps it from being read twice
    // or followed by a count.
    if (!m_apiFailure.isEmpty())
        return {};
    return m_text.localizedFormat(QStringLiteral("%@台、上限%@台"), {number(m_active), number(m_limit)});
}

// Reports the last choice made by chooseRow(), not a fresh comparison with the width.
bool DashboardHeader::isSingleRow() const { return m_single; }

void DashboardHeader::chooseRow(int width)
{
    // Equality counts as fitting: with a hint of 900, a width of 900 shows the single row and 899
    // the two rows.
    const bool single = width >= m_singleRow->sizeHint().width();
    QWidget* shown = single ? m_singleRow : m_twoRows;
    // Done before the early return, because a resize that keeps the same row still has to stretch
    // it to the new width.
    shown->setGeometry(0, 0, width, heightForWidth(width));
    // The isHidden() test matters on the first call: m_single starts false, so a narrow header
    // would otherwise return here with the two rows still hidden.
    if (single == m_single && !shown->isHidden())
        return;
    m_single = single;
    m_singleRow->setVisible(single);
    m_twoRows->setVisible(!single);
    // The two arrangements can differ in height, so the parent layout is asked to read the hints
    // again.
    updateGeometry();
}

int DashboardHeader::heightForWidth(int width) const
{
    // Has to use the same comparison as chooseRow(); if they differed, a row would be given the
    // other one's height.
    return width >= m_singleRow->sizeHint().width() ? m_singleRow->sizeHint().height() : m_twoRows->sizeHint().height();
}

QSize DashboardHeader::sizeHint() const
{
    // The width asked for is the single row's even while two rows show, but the height fits the
    // present width. With hints of 900x40 and 500x90 and a header 700 wide, the result is 900x90.
    return QSize(m_singleRow->sizeHint().width(), heightForWidth(width()));
}

QSize DashboardHeader::minimumSizeHint() const
{
    // A minimum width of 0 keeps the header from limiting how narrow the window can get. The
    // height is the lower of the two arrangements.
    return QSize(0, std::min(m_singleRow->sizeHint().height(), m_twoRows->sizeHint().height()));
}

void DashboardHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    chooseRow(width());
}

void DashboardHeader::popUpMenu(QWidget* anchor)
{
    // QMenu::popup() takes global coordinates and returns at once. The menu opens 4 pixels below
    // the anchor's lower left corner.
    m_menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
}

}  // namespace tarvel

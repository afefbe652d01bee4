/*
 * Builds the dashboard's top strip twice, once as a single row and once stacked, and lets the
 * layout show the arrangement that fits the width. Entry 0 of each pair of members belongs to the
 * row and entry 1 to the stack. Texts and the enabled state are written to both copies, so a
 * change of width shows nothing stale. Clicks in either arrangement end in the same two signals,
 * and the accessors pick the copy that matches the current width.
 */
#include "app/dashboards/child/ChildDashboardHeader.h"

#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/child/ChildHeaderPill.h"
#include "app/dashboards/kit/EmbossedIconButtonStyle.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/FirstFittingLayout.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/TintedCapsule.h"

#include <QBoxLayout>

namespace tarvel {
ChildDashboardHeader::ChildDashboardHeader(TarvelLocalization text, QWidget* parent)
    : QWidget(parent), m_text(text), m_layout(new FirstFittingLayout(this))
{
    for (int i = 0; i < 2; ++i) {
        m_refreshButtons[i] =
            new EmbossedIconButton(QStringLiteral("arrow.clockwise"), 15, QFont::DemiBold, QSize(46, 38));
        connect(m_refreshButtons[i], &QAbstractButton::clicked, this, &ChildDashboardHeader::refreshRequested);
    }

    auto* single = new QWidget;
    auto* row = new QHBoxLayout(single);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(buildTitleBlock(0));
    // Takes up the slack between the title and the badge, so the title stays at one end and the
    // controls at the other.
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addWidget(buildBadge(0));
    row->addWidget(m_refreshButtons[0]);
    m_settingsPill = new ChildHeaderPill(QStringLiteral("gearshape"), QString());
    connect(m_settingsPill, &QAbstractButton::clicked, this, &ChildDashboardHeader::settingsRequested);
    row->addWidget(m_settingsPill);

    auto* stacked = new QWidget;
    auto* column = new QVBoxLayout(stacked);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(buildTitleBlock(1));
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(buildBadge(1));
    controls->addStretch();
    controls->addWidget(m_refreshButtons[1]);
    m_settingsButton = new EmbossedIconButton(QStringLiteral("gearshape"), 13, QFont::Normal, QSize(40, 36));
    connect(m_settingsButton, &QAbstractButton::clicked, this, &ChildDashboardHeader::settingsRequested);
    controls->addWidget(m_settingsButton);
    column->addLayout(controls);

    // The order is relied on: isSingleRow() takes alternative 0 for the row, and the accessors
    // pair that answer with entry 0 of the buttons.
    m_layout->addAlternative(single);
    m_layout->addAlternative(stacked);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Last, because it writes to labels and buttons of both arrangements, which must all exist by
    // then.
    retranslate();
}

QWidget* ChildDashboardHeader::buildTitleBlock(int index)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QFont titleFont = MonitorText::font(25, QFont::DemiBold, MonitorText::Design::Rounded);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_titles[index] = new DashboardLabel(QString(), titleFont, MonitorPalette::primaryText());
    m_subtitles[index] = childLabel(12, QFont::Medium, MonitorPalette::secondaryText());
    layout->addWidget(m_titles[index]);
    layout->addWidget(m_subtitles[index]);
    return block;
}

QWidget* ChildDashboardHeader::buildBadge(int index)
{
    auto* capsule = new TintedCapsule(MonitorPalette::withOpacity(MonitorPalette::warning(), 0.12));
    auto* layout = new QHBoxLayout(capsule);
    layout->setContentsMargins(10, 7, 10, 7);
    m_badges[index] = childLabel(10, QFont::DemiBold, MonitorPalette::warning());
    layout->addWidget(m_badges[index]);
    // Held to its size hint, so that spare room in the row or the stack does not stretch the
    // capsule around its short text.
    capsule->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return capsule;
}

void ChildDashboardHeader::retranslate()
{
    const QString settings = windowText(m_text, QStringLiteral("設定"));
    for (int i = 0; i < 2; ++i) {
        m_titles[i]->setText(windowText(m_text, QStringLiteral("TARVEL MONITOR")));
        m_subtitles[i]->setText(windowText(m_text, QStringLiteral("親機とAIアプリの稼働状況")));
        m_badges[i]->setText(windowText(m_text, QStringLiteral("親機実測")));
        m_refreshButtons[i]->setAccessibleName(windowText(m_text, QStringLiteral("実測値を更新")));
    }
    // The visible title goes through the lookup of the moment, while the spoken name uses the
    // window's language. The stacked button has only a symbol and so needs just the name.
    m_settingsPill->setTitle(m_text.localized(QStringLiteral("設定")));
    m_settingsPill->setAccessibleName(settings);
    m_settingsButton->setAccessibleName(settings);
    // New texts change the width the single row needs, so the parent layout is told to ask for the
    // size again.
    updateGeometry();
}

void ChildDashboardHeader::setRefreshEnabled(bool enabled)
{
    for (auto* button : m_refreshButtons)
        button->setEnabled(enabled);
}

// Worked out from the width at the time of the call and not stored, so a button reference taken
// through it may belong to the other arrangement after a resize.
bool ChildDashboardHeader::isSingleRow() const { return m_layout->chosenIndex(width()) == 0; }

EmbossedIconButton& ChildDashboardHeader::refreshButton() const { return *m_refreshButtons[isSingleRow() ? 0 : 1]; }

QAbstractButton& ChildDashboardHeader::settingsButton() const
{
    if (isSingleRow())
        return *m_settingsPill;
    return *m_settingsButton;
}

}  // namespace tarvel

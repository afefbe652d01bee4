#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QWidget>

class QAbstractButton;

namespace tarvel {

class ChildHeaderPill;
class DashboardLabel;
class EmbossedIconButton;
class FirstFittingLayout;

// The top of the child dashboard: title block, the "parent measurement" badge, refresh and
// settings. In one row when the offered width holds it, otherwise the title above a row of
// badge, refresh and a bare settings symbol.
class ChildDashboardHeader : public QWidget {
    Q_OBJECT
public:
    explicit ChildDashboardHeader(TarvelLocalization text, QWidget* parent = nullptr);

    // Sets every text in the current display language.
    void retranslate();
    void setRefreshEnabled(bool enabled);

    bool isSingleRow() const;
    EmbossedIconButton& refreshButton() const;  // of the arrangement shown
    QAbstractButton& settingsButton() const;    // of the arrangement shown

signals:
    void refreshRequested();
    void settingsRequested();

private:
    QWidget* buildTitleBlock(int index);
    QWidget* buildBadge(int index);

    TarvelLocalization m_text;
    FirstFittingLayout* m_layout;
    // The single row's and the stacked variant's copies.
    DashboardLabel* m_titles[2];
    DashboardLabel* m_subtitles[2];
    DashboardLabel* m_badges[2];
    EmbossedIconButton* m_refreshButtons[2];
    ChildHeaderPill* m_settingsPill;
    EmbossedIconButton* m_settingsButton;
};

}  // namespace tarvel

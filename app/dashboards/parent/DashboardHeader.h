#pragma once

#include "app/core/texts/TarvelLanguage.h"
#include "app/core/texts/TarvelLocalization.h"

#include <QWidget>

class QLabel;
class QMenu;

namespace tarvel {

class EmbossedIconButton;
class HeaderPill;

// The top of the parent dashboard: title and host line, the local-measurement badge, the
// child-session pill, the machine menu, refresh and settings. In one row when the offered
// width holds it, otherwise in two rows where the menu and settings shrink to bare symbols.
class DashboardHeader : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHeader(TarvelLocalization text, QWidget* parent = nullptr);

    // Sets every text from these values and the current display language. apiFailure: why the
    // API does not listen, as shown (already in the display language), in the session pill in
    // place of the count; empty while it listens.
    void setValues(const QString& hostName, int activeSessionCount, int sessionLimit,
                   const QString& apiFailure = {});

    bool isSingleRow() const;
    // The session pill's title: the count, or why there can be no sessions.
    QString sessionText() const;
    const QColor& sessionColour() const;
    // The session pill's spoken label and value: while the API cannot listen, the failure is
    // the label, since it is all the pill says.
    QString sessionAccessibleName() const;
    QString sessionAccessibleValue() const;
    QMenu& machineMenu() const { return *m_menu; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void refreshRequested();
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSingleRow();
    QWidget* buildTwoRows();
    QWidget* buildTitleBlock(QLabel*& title, QLabel*& subtitle);
    QWidget* buildBadge(QLabel*& label);
    void chooseRow(int width);
    void popUpMenu(QWidget* anchor);

    TarvelLocalization m_text;
    QString m_hostName;
    int m_active = 0;
    int m_limit = 0;
    QString m_apiFailure;
    bool m_single = false;
    bool m_shownOnce = false;
    TarvelLanguage m_language = TarvelLanguage::japanese;
    QMenu* m_menu;
    QWidget* m_singleRow;
    QWidget* m_twoRows;
    // The single row's and the two rows' copies of each changing text.
    QLabel* m_titles[2];
    QLabel* m_subtitles[2];
    QLabel* m_badges[2];
    HeaderPill* m_sessionPills[2];
    HeaderPill* m_machinePill;
    HeaderPill* m_settingsPill;
    EmbossedIconButton* m_refreshButtons[2];
    EmbossedIconButton* m_machineButton;
    EmbossedIconButton* m_settingsButton;
};

}  // namespace tarvel

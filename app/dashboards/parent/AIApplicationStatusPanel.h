#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedPanel.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QVBoxLayout;

namespace tarvel {

class DashboardLabel;
class RaisedActionIcon;

// The card of one running AI application or model: its symbol, what it is built on, its
// name and a running mark, then detail lines and an optional warning line.
class AIApplicationStatusPanel : public EmbossedPanel {
    Q_OBJECT
public:
    struct Contents {
        QString icon;
        QString foundationName;
        QString displayName;
        QStringList details;
        std::optional<QString> warningDetail;
    };

    AIApplicationStatusPanel(const Contents& contents, TarvelLocalization text, QWidget* parent = nullptr);

    void setContents(const Contents& contents);
    const Contents& contents() const { return m_contents; }
    // Every text the card shows, top to bottom.
    QStringList shownTexts() const;

private:
    TarvelLocalization m_text;
    Contents m_contents;
    RaisedActionIcon* m_icon;
    DashboardLabel* m_foundation;
    DashboardLabel* m_name;
    DashboardLabel* m_running;
    QVBoxLayout* m_lines;
    QList<DashboardLabel*> m_details;
    DashboardLabel* m_warning;
};

}  // namespace tarvel

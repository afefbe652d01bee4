#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedPanel.h"

#include <QList>
#include <QString>

namespace tarvel {

class OverviewHeader;
class OverviewStat;

// The top panel of the overview: the machine's name with its monitoring status, host,
// operating system and processor chips, a CPU gauge, and five headline figures below.
class SystemOverviewCard : public EmbossedPanel {
    Q_OBJECT
public:
    struct Chip {
        QString label;
        QString value;
    };
    struct Stat {
        QString icon;
        QString label;
        QString value;
        QString unit;  // empty: none shown
        QString detail;
    };
    static QList<Chip> chips(const LocalMonitorSnapshot& snapshot, const TarvelLocalization& text);
    // Unavailable figures read "—"; the details are built whatever the availability.
    static QList<Stat> stats(const LocalMonitorSnapshot& snapshot, const TarvelLocalization& text);

    explicit SystemOverviewCard(TarvelLocalization text, QWidget* parent = nullptr);

    void setValues(const QString& machineName, const LocalMonitorSnapshot& snapshot);

    QString statusText() const;
    // The five figures as shown.
    QList<Stat> shownStats() const;
    // Whether the header shows its wide row (else the narrow block).
    bool showsWideHeader() const;

private:
    TarvelLocalization m_text;
    OverviewHeader* m_wide;
    OverviewHeader* m_narrow;
    QList<OverviewStat*> m_stats;
};

}  // namespace tarvel

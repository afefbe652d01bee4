#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/link/MonitorAPIRecords.h"

#include <QWidget>

namespace tarvel {

class ChildHostStatus;
class ChildInfoChip;
class DashboardLabel;

// The parent host: a computer tile, its availability, its name, and chips for its operating
// system and processor.
class ChildHostCard : public QWidget {
    Q_OBJECT
public:
    explicit ChildHostCard(TarvelLocalization text, QWidget* parent = nullptr);

    void setHost(const MonitorAPIHost& host);

    QString nameText() const;
    const ChildHostStatus& status() const { return *m_status; }
    const ChildInfoChip& systemChip() const { return *m_system; }
    const ChildInfoChip& processorChip() const { return *m_processor; }

private:
    TarvelLocalization m_text;
    ChildHostStatus* m_status;
    DashboardLabel* m_name;
    ChildInfoChip* m_system;
    ChildInfoChip* m_processor;
};

}  // namespace tarvel

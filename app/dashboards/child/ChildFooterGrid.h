#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/link/MonitorAPIRecords.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

namespace tarvel {

class ChildFooterValue;
class ChildHostStatus;

// The child dashboard's footer: host name, operating system, time of the last snapshot and
// the parent's availability, in as many columns of at least 150 as fit.
class ChildFooterGrid : public QWidget {
    Q_OBJECT
public:
    explicit ChildFooterGrid(TarvelLocalization text, QWidget* parent = nullptr);

    void setValues(const MonitorAPIHost& host, const std::optional<QDateTime>& lastUpdated);

    // The last-check value: the time alone in the system locale's short style, "—" without one.
    static QString lastCheckText(const std::optional<QDateTime>& lastUpdated);

    const ChildFooterValue& hostValue() const { return *m_host; }
    const ChildFooterValue& systemValue() const { return *m_system; }
    const ChildFooterValue& lastCheckValue() const { return *m_lastCheck; }
    const ChildHostStatus& status() const { return *m_status; }

private:
    TarvelLocalization m_text;
    ChildFooterValue* m_host;
    ChildFooterValue* m_system;
    ChildFooterValue* m_lastCheck;
    ChildHostStatus* m_status;
};

}  // namespace tarvel

#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/link/MonitorAPIRecords.h"

#include <QWidget>

#include <optional>

namespace tarvel {

class ChildHostStatus;
class ChildMachineRow;
class DashboardLabel;

// The wide layout's machine list: a child has one machine, its parent, shown as the selected
// row, or "parent not connected" while nothing has been received.
class ChildMachineListPanel : public QWidget {
    Q_OBJECT
public:
    explicit ChildMachineListPanel(TarvelLocalization text, QWidget* parent = nullptr);

    void setValues(const std::optional<MonitorAPIHost>& host, const QString& parentBaseURL);

    bool showsRow() const;
    QString notConnectedText() const;
    ChildMachineRow& row() const { return *m_row; }

private:
    TarvelLocalization m_text;
    DashboardLabel* m_heading;
    DashboardLabel* m_notConnected;
    ChildMachineRow* m_row;
};

// The parent's row: a computer disc, the host name, the address and the availability.
class ChildMachineRow : public QWidget {
    Q_OBJECT
public:
    explicit ChildMachineRow(TarvelLocalization text, QWidget* parent = nullptr);

    void setValues(const MonitorAPIHost& host, const QString& parentBaseURL);
    QString nameText() const;
    QString addressText() const;
    QString statusText() const;
    QColor statusColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TarvelLocalization m_text;
    DashboardLabel* m_name;
    DashboardLabel* m_address;
    ChildHostStatus* m_status;
};

}  // namespace tarvel

#pragma once

#include "app/core/LocalMonitorSnapshot.h"

#include <QWidget>

class QLabel;

namespace tarvel {

// A plain summary of one snapshot: host, CPU, memory, storage, network, swap and time.
class SnapshotSummaryView : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotSummaryView(const QString& heading, QWidget* parent = nullptr);

    void show(const LocalMonitorSnapshot& snapshot);
    QString text() const;  // what the view shows, line by line

private:
    QLabel* m_heading;
    QLabel* m_body;
};

}  // namespace tarvel

#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/TarvelLocalization.h"

#include <QWidget>

class QLabel;

namespace tarvel {

// A plain summary of one snapshot: host, CPU, memory, storage, network, swap and time.
class SnapshotSummaryView : public QWidget {
    Q_OBJECT
public:
    SnapshotSummaryView(const QString& heading, TarvelLocalization text, QWidget* parent = nullptr);

    void show(const LocalMonitorSnapshot& snapshot);
    // Lines of text in place of a snapshot's summary.
    void showLines(const QStringList& lines);
    QString text() const;  // what the view shows, line by line

private:
    TarvelLocalization m_text;
    QLabel* m_heading;
    QLabel* m_body;
};

}  // namespace tarvel

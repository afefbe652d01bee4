#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QColor>
#include <QWidget>

namespace tarvel {

class DashboardLabel;
class StatusDot;

// The parent host's availability as a dot and a word side by side: the given label in
// green while the host is available, "waiting for connection" in orange otherwise.
class ChildHostStatus : public QWidget {
    Q_OBJECT
public:
    ChildHostStatus(int dotSize, QString label, double fontSize, int spacing, TarvelLocalization text,
                    QWidget* parent = nullptr);

    void setAvailable(bool available);
    QString text() const;
    QColor colour() const;

    // The word and colour for an availability.
    static QString statusText(bool available, const QString& label, const TarvelLocalization& text);
    static QColor statusColour(bool available);

private:
    QString m_label;
    TarvelLocalization m_text;
    StatusDot* m_dot;
    DashboardLabel* m_word;
};

}  // namespace tarvel

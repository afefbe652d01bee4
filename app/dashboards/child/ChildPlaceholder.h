#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QWidget>

namespace tarvel {

class DashboardLabel;

// Shown in place of every card of the parent's data while there is none: a computer icon,
// "parent not connected" and what to check.
class ChildPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit ChildPlaceholder(TarvelLocalization text, QWidget* parent = nullptr);

    void retranslate();
    QString headingText() const;

private:
    TarvelLocalization m_text;
    DashboardLabel* m_heading;
    DashboardLabel* m_hint;
};

}  // namespace tarvel

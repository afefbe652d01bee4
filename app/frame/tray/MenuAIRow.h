#pragma once

#include <QWidget>

class QLabel;

namespace tarvel {

class DashboardLabel;
struct MenuAIItem;

// One row of the popover's running-AI list: a chip, the item's title and detail, and the
// running word.
class MenuAIRow : public QWidget {
public:
    explicit MenuAIRow(const QString& runningWord, QWidget* parent = nullptr);

    void set(const MenuAIItem& item);

private:
    QLabel* m_title;
    DashboardLabel* m_detail;
};

}  // namespace tarvel

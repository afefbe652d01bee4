#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QWidget>

class QLabel;

namespace tarvel {

class DashboardLabel;
struct MenuAIItem;

// One row of the popover's running-AI list: a chip, the item's title and detail, and the
// running word. Read as one: the title, the detail and the word, each said once.
class MenuAIRow : public QWidget {
public:
    explicit MenuAIRow(TarvelLocalization text, QWidget* parent = nullptr);

    void set(const MenuAIItem& item);

private:
    TarvelLocalization m_text;
    QString m_runningWord;
    QLabel* m_title;
    DashboardLabel* m_detail;
};

}  // namespace tarvel

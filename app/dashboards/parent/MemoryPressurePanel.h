#pragma once

#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/EmbossedPanel.h"

#include <QColor>
#include <QString>

namespace tarvel {

class MemoryPressureView;

// How hard memory is pressed: a state mark and description beside the memory and swap in
// use. Made from plain figures, so both dashboards can show it.
class MemoryPressurePanel : public EmbossedPanel {
    Q_OBJECT
public:
    struct Values {
        MemoryPressureState pressure = MemoryPressureState::normal;
        quint64 memoryUsedBytes = 0;
        quint64 memoryTotalBytes = 0;
        quint64 swapUsedBytes = 0;
        bool isAvailable = false;
    };
    // What the panel shows for its figures: the state colour follows the pressure only while
    // figures are available (grey otherwise); the symbol follows the pressure alone.
    struct Presentation {
        QColor color;
        QString symbol;
        QString description;
        QString memoryText;
        QString swapText;
        QString accessibleLabel;
    };
    static Presentation presentation(const Values& values, const TarvelLocalization& text);
    static Values values(const LocalMonitorSnapshot& snapshot);

    MemoryPressurePanel(const Values& values, bool expandsVertically, TarvelLocalization text,
                        QWidget* parent = nullptr);

    void setValues(const Values& values);
    const Values& values() const { return m_values; }
    const Presentation& shown() const { return m_shown; }
    // Whether the wide arrangement (heading and figures side by side) is shown.
    bool showsWideArrangement() const;

private:
    TarvelLocalization m_text;
    Values m_values;
    Presentation m_shown;
    MemoryPressureView* m_wide;
    MemoryPressureView* m_narrow;
};

}  // namespace tarvel

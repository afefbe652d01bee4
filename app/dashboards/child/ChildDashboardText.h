#pragma once

#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/MonitorText.h"

namespace tarvel {

// The child dashboard's fixed texts: a few are resolved in the window's language (the
// display language the frame gives the window), the rest through the lookup of the moment.
// Both read the same tables; they differ only in when the language is chosen.
inline QString windowText(const TarvelLocalization& text, const QString& key)
{
    return TarvelLocalization::localized(key, text.language());
}

// A painted one-line label of the child dashboard.
inline DashboardLabel* childLabel(double size, QFont::Weight weight, const QColor& colour,
                                  MonitorText::Design design = MonitorText::Design::Standard,
                                  QWidget* parent = nullptr)
{
    return new DashboardLabel(QString(), MonitorText::font(size, weight, design), colour, parent);
}

}  // namespace tarvel

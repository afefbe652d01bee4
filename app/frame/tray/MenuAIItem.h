#pragma once

#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/applications/RunningAIModel.h"
#include "app/link/MonitorAPIRecords.h"

#include <QString>

#include <vector>

namespace tarvel {

class TarvelLocalization;

// One running AI application or model of the popover's list.
struct MenuAIItem {
    QString id;
    QString title;
    QString detail;

    bool operator==(const MenuAIItem&) const = default;

    // The first item of every title (letter case ignored), in their order.
    static std::vector<MenuAIItem> uniqueByTitle(const std::vector<MenuAIItem>& items);
};

// The AI items of a machine, this one's or a parent's: model items first, then the running
// catalog applications, one item per title.
std::vector<MenuAIItem> menuAIItems(const std::vector<RunningAIModel>& models,
                                    const std::vector<AdditionalAIApplicationStatus>& applications,
                                    const TarvelLocalization& text);
std::vector<MenuAIItem> menuAIItems(const std::vector<MonitorAPIModel>& models,
                                    const std::vector<AdditionalAIApplicationStatus>& applications,
                                    const TarvelLocalization& text);

}  // namespace tarvel

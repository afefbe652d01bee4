#pragma once

#include "app/link/MonitorAPIRecords.h"

#include <vector>

namespace tarvel {

// What a parent sends is shown as text the child's views can lay out: every text is cleaned
// with displayText and cut to a length that fits where it is shown (a line of a card, an
// event's row). A hostile parent's long texts, control or direction characters never reach
// the views.
void makeShowable(MonitorAPISnapshotResponse& snapshot);
void makeShowable(std::vector<MonitorAPIEvent>& events);
void makeShowable(std::vector<AdditionalAIApplicationStatus>& applications);

}  // namespace tarvel

#pragma once

#include "app/core/cpu/CPUObservation.h"
#include "app/core/texts/JsonSupport.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace tarvel {

enum class EventLevel { info, warning, critical };

// Stored as a one-member object named after the case: {"info":{}}.
void to_json(Json& j, const EventLevel& level);
void from_json(const Json& j, EventLevel& level);

// One event; lists of them are kept newest first.
struct MonitorEvent {
    QUuid id;
    QDateTime timestamp;
    QString time;  // "HH:mm:ss", fixed at creation
    EventLevel level = EventLevel::info;
    QString source;
    QString title;
    QString detail;
    std::optional<CPUObservation> cpuObservation;

    // "HH:mm:ss" of date in the current local time zone, 24-hour clock.
    static QString formattedTime(const QDateTime& date);
};

void to_json(Json& j, const MonitorEvent& event);
void from_json(const Json& j, MonitorEvent& event);

}  // namespace tarvel

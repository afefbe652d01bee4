#pragma once

#include <QTimeZone>

namespace tarvel {

// The system's time zone, as QTimeZone::systemTimeZone() tells it, read again only when the
// TZ variable has changed or a minute has passed since the last read: each read parses the
// zone's file anew, and one tick of the monitor formats and files many times. A change of
// the system's zone is followed within that minute.
QTimeZone systemTimeZone();

}  // namespace tarvel

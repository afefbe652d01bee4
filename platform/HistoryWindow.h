#pragma once

#include <QtGlobal>

namespace tarvel {

// How far back the program keeps and shows anything: the history files and their events,
// the CPU failure reports a service sends, the pause after which monitoring counts as
// started anew. The services read it as well as the program, so it stands below both.
constexpr qint64 historyWindowSeconds = 12 * 3600;

}  // namespace tarvel

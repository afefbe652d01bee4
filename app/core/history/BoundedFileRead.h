#pragma once

#include <QByteArray>

class QIODevice;

namespace tarvel {

// Reads a device to its end but never more than `limit` + 1 bytes (the one more tells a text
// above the limit), into a buffer of the `expected` size it was seen to have: a read asks for
// a buffer of the size it is given, and the text may be kept long after. Grown past that size
// since, the rest is read in small steps. An error of the device leaves what was read so far.
QByteArray readAtMost(QIODevice& device, qint64 expected, qint64 limit);

}  // namespace tarvel

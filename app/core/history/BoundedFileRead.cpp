/*
 * Asks for one byte more than expected: only if that byte arrives has the device grown, and the
 * loop then reads on in steps of at most 64 KiB.
 */
#include "app/core/history/BoundedFileRead.h"

#include <QIODevice>

#include <algorithm>

namespace tarvel {

QByteArray readAtMost(QIODevice& device, qint64 expected, qint64 limit)
{
    constexpr qint64 step = 64 * 1024;
    expected = std::clamp<qint64>(expected, 0, limit);
    QByteArray text = device.read(expected + 1);
    while (text.size() > expected && text.size() <= limit) {
        const QByteArray more = device.read(std::min(step, limit + 1 - text.size()));
        if (more.isEmpty())
            break;
        text += more;
    }
    return text;
}

}  // namespace tarvel

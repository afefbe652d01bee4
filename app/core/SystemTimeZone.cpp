/*
 * Keeps the last zone read in function-local statics behind one mutex, so callers on different
 * threads share a single cached value.
 */
#include "app/core/SystemTimeZone.h"

#include <QDeadlineTimer>
#include <QMutex>

namespace tarvel {

namespace {

constexpr int rereadMilliseconds = 60'000;

}  // namespace

QTimeZone systemTimeZone()
{
    // History writes may run off the main thread.
    static QMutex lock;
    static QTimeZone zone;
    static QByteArray variable;
    static QDeadlineTimer fresh;
    QMutexLocker locker(&lock);
    const QByteArray now = qgetenv("TZ");
    // A default-constructed zone is invalid, which makes the first call read.
    if (!zone.isValid() || fresh.hasExpired() || now != variable) {
        zone = QTimeZone::systemTimeZone();
        variable = now;
        fresh.setRemainingTime(rereadMilliseconds);
    }
    return zone;
}

}  // namespace tarvel

/*
 * Holds one settable instant that now() returns until set() or advance() replaces it.
 */
#pragma once

#include "platform/Clock.h"

#include <QTimeZone>

namespace tarvel::test {

// A clock that moves only when told to.
class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc()))
        : m_now(std::move(start)) {}

    QDateTime now() const override { return m_now; }
    void set(QDateTime t) { m_now = std::move(t); }
    // Fractions below a millisecond are cut: 0.0015 seconds moves the clock by 1 ms.
    void advance(double seconds) { m_now = m_now.addMSecs(qint64(seconds * 1000.0)); }

private:
    QDateTime m_now;
};

}  // namespace tarvel::test

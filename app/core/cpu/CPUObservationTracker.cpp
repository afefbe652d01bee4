/*
 * Follows CPU usage and thermal level from one refresh to the next and renders the resulting
 * episodes as events. An update first checks the time since the last sample, then feeds the load
 * and thermal state machines, which append copies of whatever must be published to one shared
 * list. An open episode stays in the tracker until a low enough reading, an invalid one or a gap
 * closes it. Updates must come in time order, since a step back counts as a gap. The second half
 * turns an observation into localized text and keeps no state.
 */
#include "app/core/cpu/CPUObservationTracker.h"

#include "app/core/SystemTimeZone.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/core/texts/ValueFormatters.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

// Two thresholds keep a load from flickering: 0.93 does not open an episode but keeps an open one
// alive.
constexpr double loadOpensAt = 0.95;
constexpr double loadHighFrom = 0.9;
constexpr qint64 longestSampleGapMs = 10'000;
constexpr qint64 loadFirstShownAfterMs = 1'800'000;
constexpr qint64 republishEveryMs = 60'000;
constexpr qint64 loadEndsAfterLowMs = 60'000;
constexpr qint64 lowestThermalLevel = 0;
constexpr qint64 firstElevatedThermalLevel = 2;
constexpr qint64 highestThermalLevel = 4;

CPUObservation opened(CPUObservation::Kind kind, const QDateTime& now)
{
    CPUObservation o;
    o.id = QUuid::createUuid();
    o.kind = kind;
    o.startedAt = now;
    o.observedAt = now;
    o.state = CPUObservation::State::running;
    return o;
}

CPUObservation withState(CPUObservation o, CPUObservation::State state)
{
    o.state = state;
    return o;
}

bool atLeastAfter(const QDateTime& now, const QDateTime& since, qint64 ms)
{
    return since.msecsTo(now) >= ms;
}

}  // namespace

QList<CPUObservation> CPUObservationTracker::update(std::optional<double> usage,
                                                    std::optional<qint64> pressure,
                                                    const QDateTime& now)
{
    QList<CPUObservation> out;
    if (m_lastSample) {
        const qint64 sinceLast = m_lastSample->msecsTo(now);
        // A gap of exactly 10,000 ms is still accepted; 10,001 ms, zero or a clock set back is
        // not.
        if (sinceLast <= 0 || sinceLast > longestSampleGapMs)
            out = interruptAll();
    }
    // Set after the gap check, because interruptAll resets the whole tracker, this member
    // included.
    m_lastSample = now;
    updateLoad(usage, now, out);
    updateThermal(pressure, now, out);
    return out;
}

void CPUObservationTracker::updateLoad(std::optional<double> usage, const QDateTime& now,
                                       QList<CPUObservation>& out)
{
    // NaN fails both comparisons, so it is caught here too.
    if (!usage || !(*usage >= 0 && *usage <= 1)) {
        if (m_load && m_loadPublished)
            out.append(withState(*m_load, CPUObservation::State::interrupted));
        // Also drops an episode that was never shown, so the next one must reach 0.95 and last 30
        // minutes afresh.
        closeLoad();
        return;
    }
    const double u = *usage;

    if (!m_load && u >= loadOpensAt)
        m_load = opened(CPUObservation::Kind::load, now);
    if (!m_load)
        return;
    CPUObservation& episode = *m_load;
    episode.maximumUsage = std::max(episode.maximumUsage, u);

    if (u >= loadHighFrom) {
        // One reading of 0.9 or more cancels the countdown to the end, and the same episode goes
        // on.
        m_lowSince.reset();
    } else {
        // Keeps the first low moment; moving it at each low reading would never let a full minute
        // pass.
        if (!m_lowSince)
            m_lowSince = now;
        // Usage that drops at 12:40:00 and is still low at 12:41:00 ends the episode, with
        // 12:40:00 as its end.
        if (atLeastAfter(now, *m_lowSince, loadEndsAfterLowMs)) {
            // The episode ended when usage dropped, not when the drop had lasted long enough.
            episode.observedAt = *m_lowSince;
            episode.state = CPUObservation::State::ended;
            if (m_loadPublished)
                out.append(episode);
            closeLoad();
            return;
        }
    }

    // Frozen at the drop while usage is low, so low time does not count towards the 30 minutes.
    episode.observedAt = m_lowSince.value_or(now);

    const qint64 lasted = episode.startedAt.msecsTo(episode.observedAt);
    // An episode opened at 12:00:00, high at 12:29:58 and low at 12:30:01 has lasted 1,801,000 ms
    // and is first shown by that low reading.
    if (lasted < loadFirstShownAfterMs)
        return;
    // A first publication may happen while low; later ones wait for usage to be high again.
    const bool publish = !m_loadPublished
        || (!m_lowSince && (!m_lastLoadPublish || atLeastAfter(now, *m_lastLoadPublish, republishEveryMs)));
    if (!publish)
        return;
    out.append(episode);
    m_loadPublished = true;
    m_lastLoadPublish = now;
}

void CPUObservationTracker::updateThermal(std::optional<qint64> pressure, const QDateTime& now,
                                          QList<CPUObservation>& out)
{
    if (!pressure || *pressure < lowestThermalLevel || *pressure > highestThermalLevel) {
        // Unlike a load episode, a thermal one was shown at once, so it is always closed visibly.
        if (m_thermal)
            out.append(withState(*m_thermal, CPUObservation::State::interrupted));
        // With the previous level gone, an episode opened by the next valid reading is marked as
        // already active.
        m_thermal.reset();
        m_lastThermalPublish.reset();
        m_previousPressure.reset();
        return;
    }
    const qint64 p = *pressure;

    if (p < firstElevatedThermalLevel) {
        if (m_thermal) {
            CPUObservation ended = *m_thermal;
            // Unlike a load, there is no waiting time: the first reading below level 2 is the end.
            ended.observedAt = now;
            ended.state = CPUObservation::State::ended;
            out.append(ended);
            m_thermal.reset();
            m_lastThermalPublish.reset();
        }
        // A normal reading is remembered so that a later rise counts as seen: level 1 and then 3
        // opens with startWasAlreadyActive false.
        m_previousPressure = p;
        return;
    }

    const bool justOpened = !m_thermal;
    if (justOpened) {
        m_thermal = opened(CPUObservation::Kind::thermal, now);
        m_thermal->maximumPressure = int(p);
        // Without an earlier valid reading nobody saw the level rise, so its start is unknown.
        m_thermal->startWasAlreadyActive = !m_previousPressure.has_value();
    }
    CPUObservation& episode = *m_thermal;
    episode.observedAt = now;
    const bool newMaximum = p > episode.maximumPressure;
    if (newMaximum)
        episode.maximumPressure = int(p);
    // Must follow the opening above, which asks whether an earlier reading existed.
    m_previousPressure = p;

    // A rise from 2 to 3 is published at once; a fall back to 2 keeps the maximum at 3 and waits
    // for the minute to pass.
    if (justOpened || newMaximum || !m_lastThermalPublish
        || atLeastAfter(now, *m_lastThermalPublish, republishEveryMs)) {
        out.append(episode);
        m_lastThermalPublish = now;
    }
}

void CPUObservationTracker::closeLoad()
{
    m_load.reset();
    m_lowSince.reset();
    m_lastLoadPublish.reset();
    m_loadPublished = false;
}

QList<CPUObservation> CPUObservationTracker::interruptAll()
{
    QList<CPUObservation> out;
    if (m_load && m_loadPublished)
        out.append(withState(*m_load, CPUObservation::State::interrupted));
    // No published check is needed, since a thermal episode is appended in the same update that
    // opens it.
    if (m_thermal)
        out.append(withState(*m_thermal, CPUObservation::State::interrupted));
    *this = CPUObservationTracker();
    return out;
}

LocalMonitorHealth CPUObservationTracker::cpuHealth() const
{
    if (m_thermal)
        return LocalMonitorHealth::critical;
    return m_loadPublished ? LocalMonitorHealth::warning : LocalMonitorHealth::normal;
}

QString thermalLevelName(qint64 level)
{
    static const char* const names[] = {"Nominal", "Moderate", "Heavy", "Trapping", "Sleeping"};
    // The clamp keeps the index inside the array: 7 reads as "Sleeping", -1 as "Nominal".
    return QString::fromLatin1(names[std::clamp<qint64>(level, lowestThermalLevel, highestThermalLevel)]);
}

namespace {

// "MM/dd HH:mm:ss" in the current locale and time zone.
QString observationTimeText(const QDateTime& date)
{
    return QLocale().toString(date.toTimeZone(systemTimeZone()), QStringLiteral("MM/dd HH:mm:ss"));
}

// An end before the start counts as zero. 4,530,900 ms become 4,530 seconds, shown as 75 minutes
// and 30 seconds.
QString durationText(const QDateTime& from, const QDateTime& to, const TarvelLocalization& text)
{
    // Whole seconds, the fraction dropped; minutes are not wrapped into hours.
    const qint64 seconds = std::max<qint64>(0, from.msecsTo(to)) / 1000;
    return text.localizedFormat(
        QStringLiteral("%@分%@秒"), {QString::number(seconds / 60), QString::number(seconds % 60)});
}

// These texts are passed to localized as keys, so a changed wording needs its key changed there
// too.
QString observationTitle(CPUObservation::Kind kind, CPUObservation::State state)
{
    using State = CPUObservation::State;
    const bool load = kind == CPUObservation::Kind::load;
    switch (state) {
    case State::running:
        return load ? QStringLiteral("CPUの高負荷が続いています") : QStringLiteral("熱による負担が大きい状態です");
    case State::ended:
        return load ? QStringLiteral("CPUの高負荷が終了しました") : QStringLiteral("熱による負担が軽減しました");
    case State::interrupted:
        return load ? QStringLiteral("CPUの高負荷の観測を中断しました") : QStringLiteral("熱状態の観測を中断しました");
    }
    return {};
}

}  // namespace

MonitorEvent cpuObservationEvent(const CPUObservation& o, const TarvelLocalization& text)
{
    const auto localized = [&text](const QString& key) { return text.localized(key); };
    const auto localizedFormat = [&text](const QString& key, const QStringList& arguments) {
        return text.localizedFormat(key, arguments);
    };

    const QString start = observationTimeText(o.startedAt);
    const QString duration = durationText(o.startedAt, o.observedAt, text);
    const bool thermal = o.kind == CPUObservation::Kind::thermal;

    QString detail;
    if (thermal) {
        detail = localizedFormat(QStringLiteral("観測開始: %@ / 観測時間: %@ / OSの最大熱状態: %@"),
                                 {start, duration, thermalLevelName(o.maximumPressure)});
        if (o.startWasAlreadyActive)
            detail += QStringLiteral(" / ") + localized(QStringLiteral("監視開始時にすでに高い熱状態でした。発生時刻は不明です"));
    } else {
        detail = localizedFormat(QStringLiteral("観測開始: %@ / 観測時間: %@ / CPU最大: %@"),
                                 {start, duration, formatPercent(o.maximumUsage)});
    }
    // For an ended episode observedAt is its end; for an interrupted one it is the last moment
    // known, not the time of the interruption.
    if (o.state != CPUObservation::State::running)
        detail += QStringLiteral(" / ")
            + localizedFormat(QStringLiteral("観測終了: %@"), {observationTimeText(o.observedAt)});

    MonitorEvent event;
    event.id = o.id;
    event.timestamp = o.observedAt;
    event.time = MonitorEvent::formattedTime(o.observedAt);
    event.level = thermal ? EventLevel::critical : EventLevel::warning;
    event.source = QStringLiteral("CPU");
    event.title = localized(observationTitle(o.kind, o.state));
    event.detail = detail;
    event.cpuObservation = o;
    return event;
}

}  // namespace tarvel

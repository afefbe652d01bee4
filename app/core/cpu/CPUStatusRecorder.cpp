/*
 * Turns the sampling service's reply and the measured CPU usage into stored events and a health
 * value. On a refresh, apply notes a change in the availability of thermal data, feeds the tracker
 * and publishes what it returns, then looks at the diagnostics flag and the failure reports.
 * Observations and failure reports share one path, upsert, which needs an open history slot and
 * hands the stored window on to the event list. The slot an event was last stored in is kept by
 * id, so that its next version can be matched to it.
 */
#include "app/core/cpu/CPUStatusRecorder.h"

#include "app/core/clients/AIProcessMonitorClient.h"
#include "app/core/events/MonitorEventRecorder.h"
#include "app/core/history/MonitorHistoryRecorder.h"
#include "app/core/texts/TarvelLocalization.h"
#include "platform/Clock.h"
#include "platform/SamplingServices.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace tarvel {

namespace {

const QString cpuSource = QStringLiteral("CPU");
const QString thermalUnavailableTitle = QStringLiteral("CPUの熱状態を取得できません");
const QString thermalUnavailableDetail = QStringLiteral("未取得の時間を正常・回復として扱わず、観測を中断します");
const QString diagnosticsUnavailableTitle = QStringLiteral("CPU関連の異常終了記録を確認できません");
const QString diagnosticsUnavailableDetail =
    QStringLiteral("OSの診断記録への読み取り権限がない、または読み取りに失敗しました");
const QString failureReportTitle = QStringLiteral("CPUに関連する異常終了記録を検出しました");
const QString watchdogDetail =
    QStringLiteral("OSのパニック記録にCPU・APの応答停止が記録されています。CPU故障の断定ではありません");
const QString hardwareErrorDetail =
    QStringLiteral("OSのパニック記録にCPU関連のハードウェアエラーが記録されています。原因部品の断定ではありません");

constexpr qint64 failureReportMaximumAgeMs = sampling_services::report::maximumAgeSeconds * 1000;

// The thermal level 0…4 of the reply, or none when it is missing or out of range.
std::optional<qint64> thermalPressure(const std::optional<QVariantMap>& reply)
{
    if (!reply)
        return std::nullopt;
    const QVariant value = reply->value(sampling_services::reply::thermalPressure);
    if (!isPayloadNumber(value))
        return std::nullopt;
    qint64 level = 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // The range is checked before the conversion, since casting a double that does not fit is
        // undefined. The fraction is dropped towards zero: 4.9 gives 4 and -0.5 gives 0.
        if (!std::isfinite(number) || number <= -1 || number >= 5)
            return std::nullopt;
        level = qint64(number);
    } else if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        // Compared while unsigned, so that a huge value is refused before it can turn negative.
        const quint64 number = value.toULongLong();
        if (number > 4)
            return std::nullopt;
        level = qint64(number);
    } else {
        level = value.toLongLong();
    }
    if (level < 0 || level > 4)
        return std::nullopt;
    return level;
}

// The canonical 36-character text of a UUID, in either case.
std::optional<QUuid> reportIdentifier(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    if (text.size() != 36)
        return std::nullopt;
    // Text that does not parse gives a null UUID, whose text no longer matches the input, so the
    // comparison refuses it.
    const QUuid id = QUuid::fromString(text);
    if (id.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return id;
}

// The time of a report, or none when its number names no moment a date can hold.
std::optional<QDateTime> reportTime(const QVariant& value)
{
    if (!isPayloadNumber(value))
        return std::nullopt;
    const double seconds = value.toDouble();
    // Beyond some 3 million years either way: no report of this machine.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        return std::nullopt;
    // The limit above keeps the product within 1e17, which fits 64 bits, so the rounding cannot
    // overflow.
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), QTimeZone::utc());
}

}  // namespace

CPUStatusRecorder::CPUStatusRecorder(MonitorHistoryRecorder& history, MonitorEventRecorder& events,
                                     const UserDefaults& defaults, const Clock& clock, bool hasService)
    : m_history(history), m_events(events), m_defaults(defaults), m_clock(clock), m_hasService(hasService)
{
}

void CPUStatusRecorder::interruptLeftOpenObservations()
{
    // A copy, because publishing inside the loop hands the event list a new window.
    const std::vector<MonitorEvent> shown = m_events.events();
    for (const MonitorEvent& event : shown) {
        if (!event.cpuObservation || event.cpuObservation->state != CPUObservation::State::running)
            continue;
        CPUObservation observation = *event.cpuObservation;
        observation.state = CPUObservation::State::interrupted;
        // Tells upsert which slot the stored event belongs to, judged by that event's own
        // timestamp.
        m_eventSlots[event.id] = m_history.store().slotKey(event.timestamp);
        publishObservation(observation);
    }
}

void CPUStatusRecorder::interruptAll()
{
    for (const CPUObservation& observation : m_tracker.interruptAll())
        publishObservation(observation);
}

// Forgets everything without publishing: open episodes vanish unmarked, and the next apply treats
// both availability states as new.
void CPUStatusRecorder::reset()
{
    m_tracker = CPUObservationTracker();
    m_eventSlots.clear();
    m_statusAvailable.reset();
    m_diagnosticsAvailable.reset();
}

LocalMonitorHealth CPUStatusRecorder::apply(const std::optional<QVariantMap>& reply, std::optional<double> cpuUsage,
                                            const QDateTime& now)
{
    const TarvelLocalization text(m_defaults);

    const std::optional<qint64> pressure = thermalPressure(reply);
    const bool available = pressure.has_value();
    // The empty state after a reset differs from both values, so a first failure is reported once
    // and repeated ones stay silent; a recovery only updates the flag. Without a service nothing
    // is said.
    if (m_hasService && m_statusAvailable != available) {
        m_statusAvailable = available;
        if (!available)
            m_events.appendEvent(EventLevel::info, cpuSource, text.localized(thermalUnavailableTitle),
                                 text.localized(thermalUnavailableDetail), now);
    }

    // Runs even without a reply: an open thermal episode is then interrupted, while usage can
    // still carry a load on.
    for (const CPUObservation& observation : m_tracker.update(cpuUsage, pressure, now))
        publishObservation(observation);
    const LocalMonitorHealth health = m_tracker.cpuHealth();

    // Returning here leaves the diagnostics flag untouched, so a service that did not answer is
    // not reported as lost read access.
    if (!reply)
        return health;

    const QVariant diagnostics = reply->value(sampling_services::reply::diagnosticsAvailable);
    if (isPayloadNumber(diagnostics)) {
        const bool diagnosticsAvailable = diagnostics.toDouble() != 0;
        if (m_diagnosticsAvailable != diagnosticsAvailable) {
            m_diagnosticsAvailable = diagnosticsAvailable;
            if (!diagnosticsAvailable)
                m_events.appendEvent(EventLevel::info, cpuSource, text.localized(diagnosticsUnavailableTitle),
                                     text.localized(diagnosticsUnavailableDetail), now);
        }
    }

    // Failure reports raise events but do not change the health already taken above.
    recordFailureReports(*reply, now);
    return health;
}

void CPUStatusRecorder::recordFailureReports(const QVariantMap& reply, const QDateTime& now)
{
    const QVariant reports = reply.value(sampling_services::reply::cpuFailureReports);
    if (reports.typeId() != QMetaType::QVariantList)
        return;
    const TarvelLocalization text(m_defaults);
    // A process that has taken the service's name may send more: only the newest count.
    const QVariantList list = reports.toList();
    // The count is capped by the list's size because first needs that many entries. A malformed
    // entry is skipped and the rest still count.
    for (const QVariant& entry : list.first(std::min<qsizetype>(list.size(), sampling_services::report::mostSent))) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap report = entry.toMap();
        const std::optional<QUuid> id = reportIdentifier(report.value(sampling_services::report::id));
        const std::optional<QDateTime> time = reportTime(report.value(sampling_services::report::timestamp));
        const QVariant reason = report.value(sampling_services::report::reason);
        if (!id || !time || reason.typeId() != QMetaType::QString)
            continue;
        // Shown once: the id stays in the slot files, so a restart does not raise it again.
        const std::vector<MonitorEvent>& shown = m_events.events();
        // Checked again for each entry, because an upsert for an earlier one may have changed the
        // shown events.
        if (std::any_of(shown.begin(), shown.end(), [&id](const MonitorEvent& event) { return event.id == *id; }))
            continue;
        const qint64 age = time->msecsTo(now);
        // A report dated after now is passed over, not remembered, so a later refresh can still
        // show it. One exactly at the maximum age is accepted.
        if (age < 0 || age > failureReportMaximumAgeMs)
            continue;

        MonitorEvent event;
        event.id = *id;
        event.timestamp = *time;
        event.time = MonitorEvent::formattedTime(*time);
        event.level = EventLevel::critical;
        event.source = cpuSource;
        event.title = text.localized(failureReportTitle);
        // Any reason other than the watchdog one gets the hardware-error text.
        event.detail = text.localized(reason.toString() == sampling_services::report::watchdogReason ? watchdogDetail
                                                                                                    : hardwareErrorDetail);
        upsert(std::move(event));
    }
}

void CPUStatusRecorder::publishObservation(const CPUObservation& observation)
{
    upsert(cpuObservationEvent(observation, TarvelLocalization(m_defaults)));
}

void CPUStatusRecorder::upsert(MonitorEvent event)
{
    const std::optional<QString> current = m_history.currentSlotKey();
    if (!m_history.currentLog() || !current)
        return;  // without an open slot there is nowhere to keep it
    // Taken out before the event is moved away.
    const QUuid id = event.id;
    const EventLevel level = event.level;
    const auto known = m_eventSlots.find(id);
    // An episode's timestamp moves on between publications, so it may point to a later slot than
    // the one holding the stored version. The map remembers that slot; the timestamp serves only
    // for an id not seen yet.
    const QString previousSlot = known != m_eventSlots.end() ? known->second : m_history.store().slotKey(event.timestamp);
    // The clock's now rather than the last measurement's time: at a start, the last
    // measurement may be from before a long stop.
    std::optional<std::vector<MonitorEvent>> window = m_history.replaceEvent(std::move(event), previousSlot, m_clock.now());
    if (!window)
        return;
    // Recorded only after a successful replacement, so after a failed one the old slot is still
    // used next time.
    m_eventSlots[id] = *current;
    m_events.showStoredEvent(level, std::move(*window));
}

}  // namespace tarvel

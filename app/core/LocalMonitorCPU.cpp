// CPU status and observation episodes of the local monitor: the pipeline's steps for the
// CPU observation tracker the monitor holds.
#include "app/core/LocalMonitor.h"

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

// Reports up to 12 hours old are shown; older ones belong to history already cleared.
constexpr qint64 failureReportMaximumAgeMs = 43'200'000;

// The thermal level 0…4 of the reply, or none when it is missing or out of range.
std::optional<qint64> thermalPressure(const std::optional<QVariantMap>& reply)
{
    if (!reply)
        return std::nullopt;
    const QVariant value = reply->value(QStringLiteral("thermalPressure"));
    if (!isPayloadNumber(value))
        return std::nullopt;
    qint64 level = 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || number <= -1 || number >= 5)
            return std::nullopt;
        level = qint64(number);
    } else if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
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
    return QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), QTimeZone::utc());
}

}  // namespace

void LocalMonitor::interruptRunningCPUObservations()
{
    // Episodes still marked running were left open by a program that quit: nobody watched
    // them since, so they end as interrupted at the time last seen.
    const std::vector<MonitorEvent> shown = m_eventRecorder.events();
    for (const MonitorEvent& event : shown) {
        if (!event.cpuObservation || event.cpuObservation->state != CPUObservation::State::running)
            continue;
        CPUObservation observation = *event.cpuObservation;
        observation.state = CPUObservation::State::interrupted;
        m_cpuEventSlots[event.id] = m_history.store().slotKey(event.timestamp);
        publishCPUObservationEvent(observation);
    }
}

void LocalMonitor::interruptCPUTracker()
{
    for (const CPUObservation& observation : m_cpuTracker.interruptAll())
        publishCPUObservationEvent(observation);
}

QCoro::Task<> LocalMonitor::refreshCPUStatus(bool cpuSampleAvailable)
{
    std::optional<QVariantMap> reply;
    if (auto client = m_env.aiProcessClient) {
        QPointer<LocalMonitor> self(this);
        reply = co_await client->readCPUStatus();
        if (!self)
            co_return;
    }
    applyCPUStatus(reply, cpuSampleAvailable);
}

void LocalMonitor::applyCPUStatus(const std::optional<QVariantMap>& reply, bool cpuSampleAvailable)
{
    const QDateTime now = m_snapshot.refreshedAt;
    const TarvelLocalization text(*m_env.defaults);

    const std::optional<qint64> pressure = thermalPressure(reply);
    const bool available = pressure.has_value();
    // Without a sampling service there is no status to lose: only the load is observed.
    if (m_env.aiProcessClient && m_cpuStatusAvailable != available) {
        m_cpuStatusAvailable = available;
        if (!available)
            m_eventRecorder.appendEvent(EventLevel::info, cpuSource, text.localized(thermalUnavailableTitle),
                                        text.localized(thermalUnavailableDetail), now);
    }

    const std::optional<double> usage = cpuSampleAvailable ? std::optional<double>(m_snapshot.cpuUsage) : std::nullopt;
    for (const CPUObservation& observation : m_cpuTracker.update(usage, pressure, now))
        publishCPUObservationEvent(observation);

    const LocalMonitorHealth health = m_cpuTracker.cpuHealth();
    if (m_snapshot.cpuHealth != health) {
        m_snapshot.cpuHealth = health;
        emit snapshotChanged();
    }

    if (!reply)
        return;

    const QVariant diagnostics = reply->value(QStringLiteral("diagnosticsAvailable"));
    if (isPayloadNumber(diagnostics)) {
        const bool diagnosticsAvailable = diagnostics.toDouble() != 0;
        if (m_cpuDiagnosticsAvailable != diagnosticsAvailable) {
            m_cpuDiagnosticsAvailable = diagnosticsAvailable;
            if (!diagnosticsAvailable)
                m_eventRecorder.appendEvent(EventLevel::info, cpuSource, text.localized(diagnosticsUnavailableTitle),
                                            text.localized(diagnosticsUnavailableDetail), now);
        }
    }

    recordCPUFailureReports(*reply, now);
}

void LocalMonitor::recordCPUFailureReports(const QVariantMap& reply, const QDateTime& now)
{
    const QVariant reports = reply.value(QStringLiteral("cpuFailureReports"));
    if (reports.typeId() != QMetaType::QVariantList)
        return;
    const TarvelLocalization text(*m_env.defaults);
    for (const QVariant& entry : reports.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap report = entry.toMap();
        const std::optional<QUuid> id = reportIdentifier(report.value(QStringLiteral("id")));
        const std::optional<QDateTime> time = reportTime(report.value(QStringLiteral("timestamp")));
        const QVariant reason = report.value(QStringLiteral("reason"));
        if (!id || !time || reason.typeId() != QMetaType::QString)
            continue;
        // Shown once: the id stays in the slot files, so a restart does not raise it again.
        const std::vector<MonitorEvent>& shown = m_eventRecorder.events();
        if (std::any_of(shown.begin(), shown.end(), [&id](const MonitorEvent& event) { return event.id == *id; }))
            continue;
        const qint64 age = time->msecsTo(now);
        if (age < 0 || age > failureReportMaximumAgeMs)
            continue;

        MonitorEvent event;
        event.id = *id;
        event.timestamp = *time;
        event.time = MonitorEvent::formattedTime(*time);
        event.level = EventLevel::critical;
        event.source = cpuSource;
        event.title = text.localized(failureReportTitle);
        event.detail = text.localized(reason.toString() == u"watchdog" ? watchdogDetail : hardwareErrorDetail);
        upsertCPUEvent(std::move(event));
    }
}

void LocalMonitor::publishCPUObservationEvent(const CPUObservation& observation)
{
    upsertCPUEvent(cpuObservationEvent(observation, TarvelLocalization(*m_env.defaults)));
}

void LocalMonitor::upsertCPUEvent(MonitorEvent event)
{
    const std::optional<QString> current = m_history.currentSlotKey();
    if (!m_history.currentLog() || !current)
        return;  // without an open slot there is nowhere to keep it
    const QUuid id = event.id;
    const EventLevel level = event.level;
    const auto known = m_cpuEventSlots.find(id);
    const QString previousSlot = known != m_cpuEventSlots.end() ? known->second : m_history.store().slotKey(event.timestamp);
    // The clock's now rather than the last measurement's time: at a start, the last
    // measurement may be from before a long stop.
    std::optional<std::vector<MonitorEvent>> window =
        m_history.replaceEvent(std::move(event), previousSlot, m_env.clock->now());
    if (!window)
        return;
    m_cpuEventSlots[id] = *current;
    m_eventRecorder.showStoredEvent(level, std::move(*window));
}

}  // namespace tarvel

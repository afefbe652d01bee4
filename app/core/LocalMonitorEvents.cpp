// Event production and period health of the local monitor.
#include "app/core/LocalMonitor.h"

#include "app/core/TarvelLocalization.h"
#include "app/core/ValueFormatters.h"

#include <QMetaObject>

namespace tarvel {


namespace {

// The step is 1 GiB, counted from the usage last reported: after a report at 3 GiB the next one
// needs 4 GiB or more.
constexpr quint64 swapGrowthStepBytes = 1ull << 30;

// The switch has no default label, so the return behind it serves only a value outside the three
// enumerators and treats it as normal.
MemoryPressureState memoryPressureState(MemoryPressureLevel level)
{
    switch (level) {
    case MemoryPressureLevel::normal: return MemoryPressureState::normal;
    case MemoryPressureLevel::warning: return MemoryPressureState::warning;
    case MemoryPressureLevel::critical: return MemoryPressureState::critical;
    }
    return MemoryPressureState::normal;
}

}  // namespace

// Sets the health either way, down as well as up, and signals only a real change.
// raisePeriodHealth() adds the rule that an event can only make it worse.
void LocalMonitor::publishPeriodHealth(LocalMonitorHealth health)
{
    if (m_periodHealth == health)
        return;
    m_periodHealth = health;
    emit periodHealthChanged();
}

// Replaces the whole list and signals without comparing, so a list equal to the old one still
// emits eventsChanged().
void LocalMonitor::publishEvents(std::vector<MonitorEvent> events)
{
    m_events = std::move(events);
    emit eventsChanged();
}

// Newest events stand first. With a slot open, the event goes into the slot's log, the log is
// saved, and the visible list is read back from the store. Without one, the event lives in
// m_events alone until the next publishEvents() replaces that list.
void LocalMonitor::appendEvent(EventLevel level, const QString& source, const QString& title, const QString& detail)
{
    // Events carry the time of the measurement they belong to, also when raised between two.
    const QDateTime time = m_snapshot.refreshedAt;
    MonitorEvent event;
    event.id = QUuid::createUuid();
    event.timestamp = time;
    event.time = MonitorEvent::formattedTime(time);
    event.level = level;
    event.source = source;
    event.title = title;
    event.detail = detail;
    // Raised before the list is published, so a directly connected handler of eventsChanged()
    // already finds a health that counts this event.
    raisePeriodHealth(level);

    if (m_dailyLog) {
        // The event is moved from here on; the code below uses the copied time instead.
        m_dailyLog->events.insert(m_dailyLog->events.begin(), std::move(event));
        try {
            // Writes the complete log of the slot, so one successful save also stores events whose
            // own save failed before.
            m_historyStore.save(*m_dailyLog);
        } catch (const DailyMonitorStoreError&) {
            // Kept in the slot; shown once a later save of it succeeds.
        }
        publishEvents(m_historyStore.historyWindow(time).events);
    } else {
        m_events.insert(m_events.begin(), std::move(event));
        emit eventsChanged();
    }
}

// Moves only towards the worse level: info changes nothing, and a warning after a critical event
// leaves the health critical. It comes down again when prepareSlot() recomputes it for another
// slot or a long pause resets it.
void LocalMonitor::raisePeriodHealth(EventLevel level)
{
    if (level == EventLevel::critical)
        publishPeriodHealth(LocalMonitorHealth::critical);
    else if (level == EventLevel::warning && m_periodHealth != LocalMonitorHealth::critical)
        publishPeriodHealth(LocalMonitorHealth::warning);
}

// The worst level among the events, whatever their order: info, warning, info gives warning. A
// critical event ends the search, as nothing ranks above it; an empty list is normal.
LocalMonitorHealth LocalMonitor::periodHealth(const std::vector<MonitorEvent>& events)
{
    LocalMonitorHealth health = LocalMonitorHealth::normal;
    for (const MonitorEvent& event : events) {
        if (event.level == EventLevel::critical)
            return LocalMonitorHealth::critical;
        if (event.level == EventLevel::warning)
            health = LocalMonitorHealth::warning;
    }
    return health;
}

// As a warning, this event also lifts a normal period health to warning.
void LocalMonitor::raiseHistoryRecoveryEvent()
{
    appendEvent(EventLevel::warning, m_text.localized(QStringLiteral("ローカル監視")), m_text.localized(QStringLiteral("同日の記録を再開")),
                m_text.localized(QStringLiteral("保存データを読み込めないため、現在時刻から記録を再開（欠損あり）")));
}

void LocalMonitor::raiseMonitoringStartEvent()
{
    appendEvent(EventLevel::info, m_text.localized(QStringLiteral("ローカル監視")), m_text.localized(QStringLiteral("監視記録を開始")),
                m_text.localized(QStringLiteral("CPU・メモリ・ストレージ・通信の記録を開始")));
}

// The level is converted and captured by value here, while the comparison with the last known
// level waits until handleMemoryPressure() runs. Two equal levels queued in a row therefore yield
// one change at most.
void LocalMonitor::memoryPressureEventReceived(MemoryPressureLevel level)
{
    // Handled as a task of its own on the main thread, after whatever step is running now.
    // Queued on the source, so a level still waiting when stop() drops its source goes with it
    // and cannot pass for the first level of the next start.
    if (!m_memoryPressureSource)
        return;
    QMetaObject::invokeMethod(
        m_memoryPressureSource.get(), [this, state = memoryPressureState(level)] { handleMemoryPressure(state); },
        Qt::QueuedConnection);
}

void LocalMonitor::handleMemoryPressure(MemoryPressureState level)
{
    // After resetEventTracking() the optional is empty and equals no level, so the first level
    // passes even when it is normal.
    if (m_lastMemoryPressureLevel == level)
        return;
    // Copied before the member is overwritten; it is needed below to tell a first level from a
    // change.
    const std::optional<MemoryPressureState> previous = m_lastMemoryPressureLevel;
    m_lastMemoryPressureLevel = level;
    // The snapshot takes the level before the early return, so a first level reaches the display
    // although it raises no event.
    m_snapshot.memoryPressure = level;
    emit snapshotChanged();
    if (!previous)
        return;  // the level found at start is no change

    struct Texts {
        EventLevel level;
        const char16_t* title;
        const char16_t* detail;
    };
    // Indexed by the numeric value of MemoryPressureState, so the rows must keep the order normal,
    // warning, critical: warning is 1 and picks the yellow row. A new enumerator needs its row at
    // the same position.
    static const Texts texts[] = {
        {EventLevel::info, u"メモリープレッシャーがグリーンに戻りました", u"メモリープレッシャー: グリーン（正常） / スワップ使用量: %@"},
        {EventLevel::warning, u"メモリープレッシャーが黄色になりました", u"メモリープレッシャー: イエロー（注意） / スワップ使用量: %@"},
        {EventLevel::critical, u"メモリープレッシャーが赤色になりました", u"メモリープレッシャー: レッド（危険） / スワップ使用量: %@"},
    };
    const Texts& t = texts[int(level)];
    appendEvent(t.level, m_text.localized(QStringLiteral("メモリ")), m_text.localized(QString::fromUtf16(t.title)),
                m_text.localizedFormat(QString::fromUtf16(t.detail), {formatByteCount(m_snapshot.swapUsedBytes)}));
}

// Compares the usage with two remembered values: whether swap was in use, and the usage last
// reported. Returns true only when an event was raised; recordResourceEvent() takes such a flag to
// hold back its own warning.
bool LocalMonitor::recordSwapEvents()
{
    // An unavailable measurement leaves the remembered values alone, so its figures cannot pass
    // for the end of swap use.
    if (!m_snapshot.isAvailable)
        return false;
    const quint64 used = m_snapshot.swapUsedBytes;
    const bool active = used > 0;
    // The first usable measurement only sets the baseline. Swap already in use at that point
    // raises nothing until it grows by a step or ends.
    if (!m_lastSwapActive) {
        m_lastSwapActive = active;
        m_lastReportedSwapUsageBytes = used;
        return false;
    }
    // Texts are looked up only for an event, not on every tick.
    const auto raise = [&](EventLevel level, const char16_t* title, const QString& detail) {
        appendEvent(level, m_text.localized(QStringLiteral("メモリ")), m_text.localized(QString::fromUtf16(title)), detail);
    };
    const auto inUseDetail = [this, used] {
        return m_text.localizedFormat(QStringLiteral("メモリの一部がディスクへ退避中: %@"), {formatByteCount(used)});
    };
    if (active != *m_lastSwapActive) {
        m_lastSwapActive = active;
        // Also set when swap ends, so the mark is 0 then and the next use starts from its own
        // first figure.
        m_lastReportedSwapUsageBytes = used;
        if (active)
            raise(EventLevel::warning, u"スワップ使用を検出", inUseDetail());
        else
            raise(EventLevel::info, u"スワップ使用が解消しました", m_text.localized(QStringLiteral("現在のスワップ使用量: 0 B")));
        return true;
    }
    // Swap that stays in use is reported again only after it grew by a whole step.
    if (!active || !m_lastReportedSwapUsageBytes || used < *m_lastReportedSwapUsageBytes + swapGrowthStepBytes)
        return false;
    // The next step counts from the actual usage, not from a multiple of the step: a jump from 1
    // to 3.5 GiB raises one event, and the next is due at 4.5 GiB. Shrinking swap leaves the mark
    // where it was as long as some stays in use.
    m_lastReportedSwapUsageBytes = used;
    raise(EventLevel::warning, u"スワップ使用量が大きく増加", inUseDetail());
    return true;
}

// The level comes from storage alone; CPU usage appears only in the event's detail. An event needs
// a change of level, not just a high one.
void LocalMonitor::recordResourceEvent(bool swapEventRaised)
{
    const double storage = m_snapshot.storageFraction();
    // Both limits are inclusive: 0.90 is a warning, 0.95 is critical. With an unknown total the
    // fraction is 0, hence normal.
    const LocalMonitorHealth level = storage >= 0.95  ? LocalMonitorHealth::critical
                                     : storage >= 0.9 ? LocalMonitorHealth::warning
                                                      : LocalMonitorHealth::normal;
    if (m_lastResourceHealth == level)
        return;
    // Remembered before the next return, so a warning held back because of a swap event is not
    // made up for on later ticks while the level stays the same.
    m_lastResourceHealth = level;
    // A return to normal is silent. A swap event holds back only the warning; a critical level is
    // reported beside it.
    if (level == LocalMonitorHealth::normal || (level == LocalMonitorHealth::warning && swapEventRaised))
        return;
    const bool critical = level == LocalMonitorHealth::critical;
    appendEvent(critical ? EventLevel::critical : EventLevel::warning, m_text.localized(QStringLiteral("ローカル監視")),
                m_text.localized(critical ? QStringLiteral("リソース使用量を確認してください") : QStringLiteral("リソース使用量が高水準")),
                resourceEventDetail(m_snapshot));
}

QString LocalMonitor::resourceEventDetail(const LocalMonitorSnapshot& snapshot) const
{
    return m_text.localizedFormat(QStringLiteral("CPU %@ / ストレージ %@"),
                           {formatPercent(snapshot.cpuUsage), formatPercent(snapshot.storageFraction())});
}

// The first text is the key of the remembered state, the second the source shown with the event,
// and the third fills the title and detail.
void LocalMonitor::recordCodexServiceEvent()
{
    recordAIApplicationEvent(QStringLiteral("Codex"), QStringLiteral("ChatGPT"), QStringLiteral("Codex (Service)"),
                             m_snapshot.chatGPT.isRunning, m_snapshot.chatGPT.isAvailable);
}

// Empty means "not seen yet". The next swap and pressure readings then become silent baselines,
// while running applications and high storage are reported afresh.
void LocalMonitor::resetEventTracking()
{
    m_lastAIApplicationRunning.clear();
    m_lastResourceHealth.reset();
    m_lastSwapActive.reset();
    m_lastReportedSwapUsageBytes.reset();
    m_lastMemoryPressureLevel.reset();
}

}  // namespace tarvel

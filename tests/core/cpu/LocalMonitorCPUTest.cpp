/*
 * Runs LocalMonitor against a fake AI process client and a clock the tests move, and checks how
 * CPU replies turn into history events, health values and slot files. A test puts a reply into
 * aiClient->cpuStatus, and the next start() or pass() reads it, so the reply has to be set first.
 * Events are then looked up by id or source, in the monitor's memory or in the stored files. The
 * id ties the steps together: an episode keeps one id while its event is updated and moved, and a
 * failure report's id becomes the id of its event.
 */
#include "tests/support/LocalMonitorFixture.h"

#include <QVariantList>

#include <algorithm>

using namespace tarvel;
using namespace tarvel::test;

namespace {

// The values are QVariants so that tests can send wrong types, such as the level as text. An empty
// `pressure` leaves the key out of the reply, which is not the same as having no reply at all.
QVariantMap status(std::optional<QVariant> pressure, QVariant diagnostics = true, QVariantList reports = {})
{
    QVariantMap reply{{QStringLiteral("diagnosticsAvailable"), diagnostics},
                      {QStringLiteral("cpuFailureReports"), reports}};
    if (pressure)
        reply.insert(QStringLiteral("thermalPressure"), *pressure);
    return reply;
}

// Time and reason are QVariants for the same purpose: a text as time or a number as reason must be
// possible, to show that such a report is refused.
QVariantMap report(const QString& id, QVariant timestamp, QVariant reason = QStringLiteral("watchdog"))
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("timestamp"), timestamp}, {QStringLiteral("reason"), reason}};
}

class LocalMonitorCPUTest : public LocalMonitorFixture {
protected:
    void SetUp() override
    {
        LocalMonitorFixture::SetUp();
        // A new client for each test with no reply set yet; until a test sets one, the monitor
        // finds the thermal state unavailable.
        aiClient = std::make_shared<FakeAIProcessClient>();
    }

    // The seconds since 1970 of the next pass, less `age` seconds.
    double nextPassSeconds(double age) const { return clock.now().addSecs(2).toMSecsSinceEpoch() / 1000.0 - age; }

    // Returns every match and not just the first, so a size of 1 also proves that an update did
    // not leave a second event behind.
    static std::vector<MonitorEvent> withId(const std::vector<MonitorEvent>& events, const QUuid& id)
    {
        std::vector<MonitorEvent> found;
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&id](const MonitorEvent& event) { return event.id == id; });
        return found;
    }
    // Reads the slot file through the store and not the monitor's memory, so it shows what a later
    // start would find.
    std::vector<MonitorEvent> storedWithId(const QString& slotKey, const QUuid& id) const
    {
        return withId(store().load(slotKey).log.events, id);
    }
    // Returns copies, which stay as they were when later passes change the monitor's own events.
    // The source covers episodes, unavailability events and failure reports alike.
    static std::vector<MonitorEvent> cpuEvents(const LocalMonitor& monitor)
    {
        std::vector<MonitorEvent> found;
        std::copy_if(monitor.events().begin(), monitor.events().end(), std::back_inserter(found),
                     [](const MonitorEvent& event) { return event.source == u"CPU"; });
        return found;
    }
};

TEST_F(LocalMonitorCPUTest, AThermalEpisodeIsOneEventUpdatedInPlaceAndSetsTheCPUHealth)
{
    auto monitor = makeMonitor();
    // Set before start(), which already makes a pass of its own.
    aiClient->cpuStatus = status(2);
    monitor->start();  // its pass is the first reading
    ASSERT_EQ(cpuEvents(*monitor).size(), 1u);
    const MonitorEvent opened = cpuEvents(*monitor)[0];
    EXPECT_EQ(opened.title, text(u"熱による負担が大きい状態です"));
    EXPECT_EQ(opened.level, EventLevel::critical);
    ASSERT_TRUE(opened.cpuObservation);
    EXPECT_TRUE(opened.cpuObservation->startWasAlreadyActive);
    EXPECT_EQ(monitor->snapshot().cpuHealth, LocalMonitorHealth::critical);
    EXPECT_EQ(monitor->snapshot().resourceHealth(), LocalMonitorHealth::critical);
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::critical);

    // Level 3 raises the maximum and level 1 then ends the episode. Together with the opening that
    // makes three observations, all written into the one event.
    aiClient->cpuStatus = status(3);
    pass(*monitor);
    aiClient->cpuStatus = status(1);
    pass(*monitor);
    std::vector<MonitorEvent> cpu = cpuEvents(*monitor);
    ASSERT_EQ(cpu.size(), 1u);
    EXPECT_EQ(cpu[0].id, opened.id);
    EXPECT_EQ(cpu[0].title, text(u"熱による負担が軽減しました"));
    EXPECT_EQ(cpu[0].cpuObservation->maximumPressure, 3);
    // The health follows the episode that is open now, so it is normal again although the critical
    // event is still in the history.
    EXPECT_EQ(monitor->snapshot().cpuHealth, LocalMonitorHealth::normal);

    // No reply, then a level out of range: one unavailability event for both; becoming
    // available again is silent, and losing it again is a new change.
    const QString unavailable = text(u"CPUの熱状態を取得できません");
    // One pass per step, with the titles of the events it adds or changes. The missing reply
    // interrupts the episode and raises the unavailability event; 5 and -1 are still the same
    // unavailable state and add nothing; 0 makes the level available again in silence. Level "2"
    // as text is not accepted as a number, so the state is lost a second time and reported anew.
    struct Step {
        std::optional<QVariantMap> reply;
        std::vector<QString> titles;
    } steps[] = {
        {status(2), {text(u"熱による負担が大きい状態です")}},
        {std::nullopt, {text(u"熱状態の観測を中断しました"), unavailable}},
        {status(5), {}},
        {status(-1), {}},
        {status(0), {}},
        {status(QStringLiteral("2")), {unavailable}},
    };
    for (const Step& step : steps) {
        aiClient->cpuStatus = step.reply;
        // A copy, since the pass changes the monitor's own list.
        const std::vector<MonitorEvent> before = monitor->events();
        pass(*monitor);
        std::vector<QString> changed;
        for (const MonitorEvent& event : monitor->events())
            if (std::none_of(before.begin(), before.end(), [&event](const MonitorEvent& old) {
                    // An event updated in place keeps its id, so title and detail are compared
                    // too; by id alone the interruption would go unnoticed.
                    return old.id == event.id && old.title == event.title && old.detail == event.detail;
                }))
                changed.push_back(event.title);
        // Both lists are sorted because the step is about which events change, not about their
        // place in the history.
        std::sort(changed.begin(), changed.end());
        std::vector<QString> expected = step.titles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(changed, expected);
    }
    monitor->stop();
}

TEST_F(LocalMonitorCPUTest, AnEpisodeEventLivesInTheSlotFileCurrentWhenLastUpdated)
{
    // Seven seconds before noon, where one slot ends and the next begins. Passes of 2, 2 and 4
    // seconds lead to 11:59:55, 11:59:57 and 12:00:01.
    clock.set(QDateTime(QDate(2026, 5, 1), QTime(11, 59, 53), zone));
    auto monitor = makeMonitor();
    aiClient->cpuStatus = status(2);
    monitor->start();
    // A slot key is the date and the hour at which its twelve hours begin.
    const QString morning = QStringLiteral("2026-05-01-00"), afternoon = QStringLiteral("2026-05-01-12");
    ASSERT_EQ(cpuEvents(*monitor).size(), 1u);
    const QUuid id = cpuEvents(*monitor)[0].id;
    EXPECT_EQ(storedWithId(morning, id).size(), 1u);

    pass(*monitor, 2);
    aiClient->cpuStatus = status(3);
    pass(*monitor, 2);  // 11:59:57: a new maximum, still in the morning slot
    EXPECT_EQ(storedWithId(morning, id).size(), 1u);
    // eventSlots() gives the slot file an event was last written to, which is how the old copy can
    // be found once the slot has changed.
    EXPECT_EQ(monitor->cpuStatus().eventSlots().at(id), morning);

    // A new maximum, so that this pass updates the event; it is the update that takes it to the
    // new file.
    aiClient->cpuStatus = status(4);
    pass(*monitor, 4);  // 12:00:01: moves to the afternoon file
    // The old copy has to go, or the two files together would hold the episode twice.
    EXPECT_EQ(storedWithId(morning, id).size(), 0u);
    ASSERT_EQ(storedWithId(afternoon, id).size(), 1u);
    EXPECT_EQ(storedWithId(afternoon, id)[0].cpuObservation->maximumPressure, 4);
    EXPECT_EQ(monitor->cpuStatus().eventSlots().at(id), afternoon);
    EXPECT_EQ(withId(monitor->events(), id).size(), 1u);

    // Stopping interrupts it where it now lives.
    monitor->stop();
    // The interruption must replace the event in the afternoon file and must not write it back to
    // the morning one, where the episode began.
    ASSERT_EQ(storedWithId(afternoon, id).size(), 1u);
    EXPECT_EQ(storedWithId(afternoon, id)[0].cpuObservation->state, CPUObservation::State::interrupted);
    EXPECT_EQ(storedWithId(morning, id).size(), 0u);
}

TEST_F(LocalMonitorCPUTest, EpisodesLeftRunningByAQuitAreInterruptedAtTheNextStart)
{
    // Declared outside the block, because the first monitor is gone by the time the id is needed.
    QUuid id;
    {
        auto monitor = makeMonitor();
        aiClient->cpuStatus = status(3);
        monitor->start();
        ASSERT_EQ(cpuEvents(*monitor).size(), 1u);
        id = cpuEvents(*monitor)[0].id;
        // Quit: destroyed without a stop, so the episode stays "running" in its file.
    }
    // An hour's pause is short enough for the old event to be still in the history after the
    // restart.
    clock.advance(3600);
    // A normal level, so the new monitor opens no thermal episode of its own.
    aiClient->cpuStatus = status(0);
    auto monitor = makeMonitor();
    monitor->start();
    const std::vector<MonitorEvent> found = withId(monitor->events(), id);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].cpuObservation->state, CPUObservation::State::interrupted);
    EXPECT_EQ(found[0].title, text(u"熱状態の観測を中断しました"));
    // Cuts the text at its placeholder and looks for the part before it, so the end time itself
    // does not have to be spelled out.
    EXPECT_TRUE(found[0].detail.contains(text(u"観測終了: %@").section(u'%', 0, 0)));
    EXPECT_EQ(found[0].timestamp, found[0].cpuObservation->observedAt);  // keeps its time
    monitor->stop();
}

TEST_F(LocalMonitorCPUTest, FailureReportsWithinTwelveHoursAreRaisedOnceAlsoAcrossARestart)
{
    const QString watchdog = QStringLiteral("6F1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F");
    const QString machineCheck = QStringLiteral("7A1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F");
    const QString tooOld = QStringLiteral("8B1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F");
    auto monitor = makeMonitor();
    // The first pass brings no reports, so those below reach the monitor with the next pass, the
    // one their ages are counted from.
    aiClient->cpuStatus = status(0);
    monitor->start();
    // Just the first two of the ten entries are accepted. 43'200 s is 12 × 3,600, exactly twelve
    // hours at the moment of the next pass, and still allowed; 43'201 is one second too old. An
    // age of -1 lies one second after that pass. The others have an id, time or reason of the
    // wrong form, and the last is no dictionary at all; none of them may stop the good ones from
    // being read.
    const QVariantList reports = {
        report(watchdog, nextPassSeconds(43'200)),
        report(machineCheck, nextPassSeconds(60), QStringLiteral("machineCheck")),
        report(tooOld, nextPassSeconds(43'201)),
        report(QStringLiteral("9C1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F"), nextPassSeconds(-1)),  // in the future
        report(QStringLiteral("{9C1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F}"), nextPassSeconds(5)),  // not the canonical text
        report(QStringLiteral("not a uuid"), nextPassSeconds(5)),
        report(QStringLiteral("AC1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F"), QStringLiteral("5")),  // time as text
        report(QStringLiteral("BC1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F"), nextPassSeconds(5), 1),  // reason not text
        report(QStringLiteral("CC1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F"), std::nan("")),
        QVariant(QStringLiteral("not a dictionary")),
    };
    // Diagnostics are marked as unavailable although reports are present: the reports are still
    // raised, next to the event about the missing diagnostics.
    aiClient->cpuStatus = status(0, false, reports);
    pass(*monitor);

    std::vector<MonitorEvent> cpu = cpuEvents(*monitor);
    // Newest first: the diagnostics event of this pass, then the reports at their own times.
    ASSERT_EQ(cpu.size(), 3u);
    EXPECT_EQ(cpu[0].title, text(u"CPU関連の異常終了記録を確認できません"));
    EXPECT_EQ(cpu[0].level, EventLevel::info);
    // The report's own id becomes the event's id, which allows a repeated report to be recognised.
    EXPECT_EQ(cpu[1].id, QUuid::fromString(machineCheck));
    EXPECT_EQ(cpu[1].detail, text(u"OSのパニック記録にCPU関連のハードウェアエラーが記録されています。原因部品の断定ではありません"));
    EXPECT_EQ(cpu[2].id, QUuid::fromString(watchdog));
    EXPECT_EQ(cpu[2].title, text(u"CPUに関連する異常終了記録を検出しました"));
    EXPECT_EQ(cpu[2].detail, text(u"OSのパニック記録にCPU・APの応答停止が記録されています。CPU故障の断定ではありません"));
    EXPECT_EQ(cpu[2].level, EventLevel::critical);
    // The event is dated by the report and not by the pass that found it, so it sorts last here.
    EXPECT_EQ(cpu[2].timestamp, monitor->snapshot().refreshedAt.addSecs(-43'200));
    EXPECT_EQ(cpu[2].time, MonitorEvent::formattedTime(cpu[2].timestamp));
    EXPECT_EQ(monitor->periodHealth(), LocalMonitorHealth::critical);

    // The same reply again, and again after a restart: nothing new.
    const QVariantList again = {report(machineCheck, nextPassSeconds(62), QStringLiteral("machineCheck"))};
    // The report is the same down to its time: the clock is 2 s further at this pass, and its age
    // grew from 60 to 62 s. After the restart one more pass makes it 64.
    aiClient->cpuStatus = status(0, false, again);
    pass(*monitor);
    EXPECT_EQ(cpuEvents(*monitor).size(), 3u);
    monitor->stop();
    // Destroys the monitor, so the next one can know the earlier report from stored data alone.
    monitor.reset();

    auto restarted = makeMonitor();
    restarted->start();
    // Set after start(), so the repeated report arrives with an ordinary pass, when the stored
    // history has already been loaded.
    aiClient->cpuStatus = status(0, false, {report(machineCheck, nextPassSeconds(64), QStringLiteral("machineCheck"))});
    pass(*restarted);
    std::vector<MonitorEvent> after = cpuEvents(*restarted);
    EXPECT_EQ(withId(after, QUuid::fromString(machineCheck)).size(), 1u);
    // The one 12 hours old has left the window since.
    EXPECT_EQ(withId(after, QUuid::fromString(watchdog)).size(), 0u);
    restarted->stop();
}

// The service sends at most 32 reports, newest first; a longer list (a process that has
// taken the service's name) is read no further than that.
TEST_F(LocalMonitorCPUTest, OnlyTheFirst32FailureReportsOfAReplyAreRead)
{
    auto monitor = makeMonitor();
    aiClient->cpuStatus = status(0);
    monitor->start();
    QVariantList reports;
    // The index fills the last two digits of the id, padded with a zero, so 3 gives "03" and the
    // ids run from 00 to 39. The age grows with the index, which puts the newest report first.
    for (int index = 0; index < 40; ++index)
        reports.append(report(QStringLiteral("6F1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E%1").arg(index, 2, 10, QLatin1Char('0')),
                              nextPassSeconds(60 + index)));
    aiClient->cpuStatus = status(0, true, reports);
    pass(*monitor);

    const std::vector<MonitorEvent> cpu = cpuEvents(*monitor);
    EXPECT_EQ(cpu.size(), 32u);
    // Counting from zero, 31 is the last report within the limit and 32 the first one beyond it.
    EXPECT_EQ(withId(cpu, QUuid::fromString(QStringLiteral("6F1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E31"))).size(), 1u);
    EXPECT_TRUE(withId(cpu, QUuid::fromString(QStringLiteral("6F1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E32"))).empty());
    monitor->stop();
}

// A report a second past 12 hours is refused before it is stored: written into the current
// slot file it would come back with that file, though the window hides it today.
TEST_F(LocalMonitorCPUTest, AFailureReportOlderThanTwelveHoursIsNeverStored)
{
    const QUuid edge = QUuid::fromString(QStringLiteral("6F1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F"));
    const QUuid tooOld = QUuid::fromString(QStringLiteral("8B1C2E8A-1B2C-4D3E-8F90-0A1B2C3D4E5F"));
    auto monitor = makeMonitor();
    aiClient->cpuStatus = status(0);
    monitor->start();
    // The report that is too old comes first, so refusing it must not end the reading of the list.
    // The ids are written without braces because the form with braces is refused; QUuid writes
    // lower-case digits, so both cases of letters are accepted.
    aiClient->cpuStatus = status(0, true,
                                 {report(tooOld.toString(QUuid::WithoutBraces), nextPassSeconds(43'201)),
                                  report(edge.toString(QUuid::WithoutBraces), nextPassSeconds(43'200))});
    pass(*monitor);

    // The slot comes from the time of the pass, not from the report's own time: a report twelve
    // hours old is stored in the current file.
    const QString current = store().slotKey(monitor->snapshot().refreshedAt);
    EXPECT_EQ(storedWithId(current, edge).size(), 1u) << "the report exactly 12 hours old is kept";
    EXPECT_TRUE(monitor->cpuStatus().eventSlots().contains(edge));
    EXPECT_TRUE(storedWithId(current, tooOld).empty()) << "a report older than 12 hours was stored";
    // The refused report must leave no trace in the map of event slots either.
    EXPECT_FALSE(monitor->cpuStatus().eventSlots().contains(tooOld));
    monitor->stop();
}

TEST_F(LocalMonitorCPUTest, AvailabilityFlagsSurviveAStopAndGoWithAHistoryReset)
{
    const QString unavailable = text(u"CPUの熱状態を取得できません");
    // Counts by title, since each such event is a new one with no id known to the test beforehand.
    const auto unavailableEvents = [&](const LocalMonitor& monitor) {
        return std::count_if(monitor.events().begin(), monitor.events().end(),
                             [&](const MonitorEvent& event) { return event.title == unavailable; });
    };
    auto monitor = makeMonitor();
    monitor->start();  // no reply: unavailable
    EXPECT_EQ(unavailableEvents(*monitor), 1);
    monitor->stop();
    // The pause is short, so the earlier event is still in the history. A count of 1 then means
    // that the second start, again without a reply, raised no further one.
    clock.advance(3600);
    monitor->start();
    EXPECT_EQ(unavailableEvents(*monitor), 1);  // the flag survived the stop
    monitor->stop();

    // Thirteen hours are longer than the twelve the history covers, so the first event is gone.
    // Had the flag been kept, nothing would be raised and the count would be 0; the 1 below is
    // therefore a new event.
    clock.advance(13 * 3600);  // a long pause: the history and every detector start over
    monitor->start();
    EXPECT_EQ(unavailableEvents(*monitor), 1);  // raised again in the new history: the flag was forgotten
    monitor->stop();
}

}  // namespace

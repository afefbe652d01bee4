/*
 * Checks how an event recorder turns measurements, memory pressure levels and monitoring starts
 * into a list of events. Each test feeds one recorder a sequence of calls and looks at the list in
 * between, since whether a call raises an event depends on what earlier calls left behind. New
 * events go to the front, so index 0 is the latest one. The history recorder beside it decides
 * whether an event also reaches a file: that needs an open slot.
 */
#include "app/core/events/MonitorEventRecorder.h"
#include "app/core/events/MonitorEventTexts.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguage.h"
#include "app/core/texts/ValueFormatters.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

// Typed as 64 bits so that products such as 100 * GiB are worked out in 64 bits; they would
// overflow a 32-bit int.
constexpr quint64 GiB = 1ull << 30;

// An event recorder over a history recorder in a folder of its own, texts in Japanese.
class MonitorEventRecorderTest : public ::testing::Test {
protected:
    // The members are already built when this runs, so the language is stored after the recorder
    // has been made. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        test::application();
        ASSERT_TRUE(folder.isValid());
        defaults.setValue(MonitorSettings::displayLanguageKey, QStringLiteral("ja"));
    }

    // The disk is 100 GiB in total, so a percentage is also the number of GiB used: 90 gives 90 of
    // 100 GiB, a share of 0.9. The CPU figure is left at its default, which the detail text shows
    // as 0%.
    LocalMonitorSnapshot measurement(quint64 storageUsedPercent, quint64 swapUsed = 0) const
    {
        LocalMonitorSnapshot s;
        s.isAvailable = true;
        s.refreshedAt = now;
        s.storageTotalBytes = 100 * GiB;
        s.storageUsedBytes = storageUsedPercent * GiB;
        s.swapUsedBytes = swapUsed;
        return s;
    }

    // The order of these members matters: the settings file lies in the folder, the history
    // recorder is built on the settings, and the event recorder on both. Destruction runs the
    // other way round, so nothing outlives what it was built on.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.conf"))};
    MonitorHistoryRecorder history{defaults, folder.filePath(QStringLiteral("DailyHistory")), QTimeZone("Asia/Tokyo")};
    MonitorEventRecorder recorder{history, defaults};
    // 00:30 UTC is 09:30 in Tokyo, well inside the slot that runs from midnight to noon there.
    QDateTime now{QDate(2026, 5, 1), QTime(0, 30), QTimeZone::utc()};
};

// The limits themselves count as reached: 90% is already a warning and 95% already critical, while
// 89% is normal. The snapshot's own health is checked beside the recorder's, so that the two
// cannot drift apart.
TEST_F(MonitorEventRecorderTest, StorageAtExactlyTheThresholdsRaisesTheirEvents)
{
    recorder.recordResourceEvent(measurement(90), false);
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].title, MonitorEventTexts::resourceHighTitle);
    EXPECT_EQ(recorder.events()[0].level, EventLevel::warning);
    EXPECT_EQ(recorder.events()[0].detail, QStringLiteral("CPU 0% / ストレージ ") + formatPercent(0.9));
    EXPECT_EQ(recorder.periodHealth(), LocalMonitorHealth::warning);
    EXPECT_EQ(measurement(90).resourceHealth(), LocalMonitorHealth::warning);

    // The same recorder still holds the warning, so this shows that a rise from one level to the
    // next raises a second event.
    recorder.recordResourceEvent(measurement(95), false);
    ASSERT_EQ(recorder.events().size(), 2u);
    EXPECT_EQ(recorder.events()[0].title, MonitorEventTexts::resourceCheckTitle);
    EXPECT_EQ(recorder.periodHealth(), LocalMonitorHealth::critical);
    EXPECT_EQ(measurement(95).resourceHealth(), LocalMonitorHealth::critical);

    recorder.recordResourceEvent(measurement(89), false);
    EXPECT_EQ(recorder.events().size(), 2u) << "a calmer level raises nothing";
    EXPECT_EQ(measurement(89).resourceHealth(), LocalMonitorHealth::normal);
}

// Swap grows by a whole GiB, 1,073,741,824 bytes, past the use last reported before it is told;
// a byte less is not.
TEST_F(MonitorEventRecorderTest, SwapGrowingByExactlyOneGiBRaisesItsEvent)
{
    // 512 MiB, the first swap use seen after none. It becomes the base from which later growth is
    // counted.
    const quint64 detected = 512ull * 1024 * 1024;
    EXPECT_FALSE(recorder.recordSwapEvents(measurement(0, 0)));
    ASSERT_TRUE(recorder.recordSwapEvents(measurement(0, detected)));
    const std::size_t raised = recorder.events().size();
    // The quiet call must leave the base at 512 MiB. The next measurement is just one byte larger
    // than this one, so it can raise an event only if growth is still counted from the last
    // reported use.
    EXPECT_FALSE(recorder.recordSwapEvents(measurement(0, detected + 1'073'741'823)));
    EXPECT_EQ(recorder.events().size(), raised);
    EXPECT_TRUE(recorder.recordSwapEvents(measurement(0, detected + 1'073'741'824)));
    ASSERT_EQ(recorder.events().size(), raised + 1);
    EXPECT_EQ(recorder.events()[0].title, QStringLiteral("スワップ使用量が大きく増加"));
}

TEST_F(MonitorEventRecorderTest, EventsGoToTheOpenSlotWithTheTimeGivenElseStayInMemory)
{
    int published = 0;
    QObject::connect(&recorder, &MonitorEventRecorder::eventsChanged, [&] { ++published; });

    recorder.raiseStartEvents(false, now);
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].title, MonitorEventTexts::monitoringStartedTitle);
    EXPECT_FALSE(history.currentLog()) << "no slot open: kept in memory only";

    const auto slot = history.prepareSlot(now);
    ASSERT_TRUE(slot);
    // The start event above was never written to a file, so the window of the new slot is empty
    // and the list becomes empty with it.
    recorder.showSlot(*slot);
    EXPECT_TRUE(recorder.events().empty()) << "the open slot's window replaces the list";

    recorder.raiseStartEvents(true, now.addSecs(5));
    ASSERT_EQ(recorder.events().size(), 1u) << "one start event per start; the recovery warning alone";
    EXPECT_EQ(recorder.events()[0].title, MonitorEventTexts::historyRecoveredTitle);
    EXPECT_EQ(recorder.events()[0].timestamp, now.addSecs(5));
    EXPECT_EQ(history.historyWindow(now.addSecs(5)).events.size(), 1u) << "saved in the slot file";
    EXPECT_EQ(recorder.periodHealth(), LocalMonitorHealth::warning);
    // One signal each for the first start event, the slot being shown and the recovery warning.
    // The count is read before clear(), which is not part of it.
    EXPECT_EQ(published, 3);

    recorder.clear();
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(recorder.periodHealth(), LocalMonitorHealth::normal);
}

TEST_F(MonitorEventRecorderTest, TheFirstMemoryPressureLevelIsStoredSilently)
{
    recorder.recordMemoryPressure(MemoryPressureState::warning, measurement(10, 2 * GiB));
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_EQ(recorder.memoryPressureLevel(), MemoryPressureState::warning);

    // A change from a level already stored is news, unlike the first level. The detail quotes the
    // swap use of the measurement, here 2 GiB.
    recorder.recordMemoryPressure(MemoryPressureState::critical, measurement(10, 2 * GiB));
    ASSERT_EQ(recorder.events().size(), 1u);
    EXPECT_EQ(recorder.events()[0].level, EventLevel::critical);
    EXPECT_EQ(recorder.events()[0].source, MonitorEventTexts::memorySource);
    EXPECT_EQ(recorder.events()[0].detail,
              TarvelLocalization::fillFormat(MonitorEventTexts::memoryPressure(MemoryPressureState::critical).detailFormat,
                                             {formatByteCount(2 * GiB)}));

    // Critical is the stored level at this point, so without forgetting it normal would be
    // compared with critical instead of being stored as a first level.
    recorder.forgetMemoryPressureLevel();
    recorder.recordMemoryPressure(MemoryPressureState::normal, measurement(10));
    EXPECT_EQ(recorder.events().size(), 1u) << "after a stop the next level is again the first";
}

}  // namespace

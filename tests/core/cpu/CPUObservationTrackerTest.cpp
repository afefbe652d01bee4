/*
 * Feeds timed usage and pressure readings to CPUObservationTracker and checks the observations it
 * emits, then checks the event texts made from such observations. Table rows hold runs of
 * readings; check() gives a row its own tracker, and transcript() passes the readings to update()
 * in order and flattens the results, plus the episodes still open, into one string to compare. The
 * tracker keeps state between readings, so their order and spacing are part of every row. The text
 * tests use a fixture with its own defaults file, where the language has to be set before an event
 * is built, and a process-wide Tokyo time zone.
 */
#include "app/core/cpu/CPUObservationTracker.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguage.h"
#include "app/core/texts/TarvelLocalization.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <time.h>

namespace tarvel {
namespace {

using Kind = CPUObservation::Kind;
using State = CPUObservation::State;

// Readings are given as seconds after this moment.
const QDateTime base(QDate(2026, 6, 1), QTime(9, 0), QTimeZone::utc());

// Rounds to whole milliseconds instead of truncating, so a double that falls just below a
// millisecond does not lose it. For example, at(1810.5) is 09:30:10.500 UTC.
QDateTime at(double seconds)
{
    return base.addMSecs(qint64(std::llround(seconds * 1000)));
}

// The inverse of at(), used to write times in the transcripts. QString::number keeps six
// significant digits and drops trailing zeros: 1,800,000 ms gives "1800" and 1,810,500 ms gives
// "1810.5". A longer offset such as 12345.67 would be rounded, so expected strings should stay
// within six digits.
QString offset(const QDateTime& t)
{
    return QString::number(double(base.msecsTo(t)) / 1000);
}

// One run of readings: from `from` to `to` (inclusive) every `step` seconds.
struct Readings {
    double from;
    double to;
    // Must be above zero: transcript() adds it to the time until `to` is passed, so zero would
    // loop forever.
    double step;
    // Empty means that the readings of this run carry no usage, which interrupts an open load
    // episode.
    std::optional<double> usage;
    // Not limited to valid levels, so that rows can also send -1, 5 or 7.
    std::optional<qint64> pressure;
};

// With `from` equal to `to` the loop in transcript() runs one time, so the step of 1 has no effect
// beyond being positive.
Readings once(double t, std::optional<double> usage, std::optional<qint64> pressure = std::nullopt)
{
    return {t, t, 1, usage, pressure};
}

QString describe(const CPUObservation& o)
{
    // Indexed by the numeric value of State, so the names must stay in the order of the
    // enumerators. Reordering them would make the transcripts name the wrong state, and a fourth
    // state would read past the array.
    static const char* const states[] = {"running", "ended", "interrupted"};
    return QStringLiteral("%1 %2 %3-%4")
        .arg(o.kind == Kind::load ? "load" : "thermal", states[int(o.state)], offset(o.startedAt), offset(o.observedAt));
}

// Everything the tracker emitted, as "<reading time>: <kind> <state> <start>-<observed>" joined
// by "; ", then "| open:" and the episodes still open with their start.
std::string transcript(CPUObservationTracker& tracker, std::initializer_list<Readings> runs)
{
    QStringList lines;
    for (const Readings& r : runs) {
        // The small allowance absorbs the error of adding the step again and again, so the reading
        // at `to` itself is not lost. A run from 0 to 1900 by 10 gives 191 readings.
        for (double t = r.from; t <= r.to + 1e-9; t += r.step) {
            // One reading can emit several observations, for example an interrupted episode and
            // the one that replaces it. They are written in the order update() returns them, so
            // the expected strings also fix that order.
            for (const CPUObservation& o : tracker.update(r.usage, r.pressure, at(t)))
                lines << offset(at(t)) + QStringLiteral(": ") + describe(o);
        }
    }
    // Added even when nothing is open or emitted. A load episode is silent for its first 1,800 s,
    // and this part is what shows that it exists and when it began.
    QString open = QStringLiteral("| open:");
    if (tracker.load())
        open += QStringLiteral(" load from ") + offset(tracker.load()->startedAt);
    if (tracker.thermal())
        open += QStringLiteral(" thermal from ") + offset(tracker.thermal()->startedAt);
    lines << open;
    return lines.join(QStringLiteral("; ")).toStdString();
}

struct Case {
    const char* behaviour;
    // An initializer_list does not own its elements. The array behind it lives as long as the
    // braced table it is written in, so a Case must not be kept after that table is gone.
    std::initializer_list<Readings> runs;
    const char* expected;
};

void check(const Case& c)
{
    // A new tracker for each row, so no open episode or last reading time carries over into the
    // next one.
    CPUObservationTracker tracker;
    EXPECT_EQ(transcript(tracker, c.runs), c.expected) << c.behaviour;
}

// Converts to both optional types, so the same word can stand for a missing usage or a missing
// level in the tables.
const std::nullopt_t none = std::nullopt;

// A load episode opens at a usage of 0.95 and counts as high down to 0.9. It is first shown once
// its observed time reaches 1,800 s from the start, then again after each further minute while
// high. A low reading freezes the observed time at the drop, and 60 s of low readings end the
// episode. The gap between 0.95 and 0.9 means that 0.92 cannot open an episode but can keep one
// going.
TEST(CPUObservationTracker, LoadEpisodes)
{
    // Readings are at most 10 s apart here, because a longer pause would count as a gap and
    // interrupt the episode. In the drop row, low begins at 1805: 1864 is 59 s later and silent,
    // while 1865 is 60 s later and ends the episode, dated 1805. A first low reading at 1800 still
    // gives an observed length of 1,800 s and is shown; one at 1795 freezes it at 1,795 s, so the
    // episode ends without ever being shown.
    const Case cases[] = {
        {"0.9499 never opens an episode",
         {{0, 1900, 10, 0.9499, none}},
         "| open:"},
        {"0.95 opens; held high it is silent through 1,799 s, shown at 1,800 s, then once a minute",
         {{0, 1790, 10, 0.95, none}, once(1799, 1.0), {1800, 1990, 10, 1.0, none}},
         "1800: load running 0-1800; 1860: load running 0-1860; 1920: load running 0-1920; "
         "1980: load running 0-1980; | open: load from 0"},
        {"exactly 0.9 still counts as high",
         {once(0, 0.95), {10, 1800, 10, 0.9, none}},
         "1800: load running 0-1800; | open: load from 0"},
        {"after publication a drop shows nothing for 59 s and ends at 60 s, dated at the drop",
         {{0, 1800, 10, 1.0, none}, {1805, 1855, 10, 0.5, none}, once(1864, 0.5), once(1865, 0.5)},
         "1800: load running 0-1800; 1865: load ended 0-1805; | open:"},
        {"0.8999 is low: a minute of it ends the episode",
         {{0, 1800, 10, 1.0, none}, {1810, 1870, 10, 0.8999, none}},
         "1800: load running 0-1800; 1870: load ended 0-1810; | open:"},
        {"a 50 s dip is not republished while low and the same episode goes on",
         {{0, 1800, 10, 1.0, none}, {1810, 1860, 10, 0.5, none}, {1870, 1930, 10, 1.0, none}},
         "1800: load running 0-1800; 1870: load running 0-1870; 1930: load running 0-1930; | open: load from 0"},
        {"a dip restarts its minute: two 50 s dips do not end the episode",
         {{0, 1800, 10, 1.0, none}, {1810, 1860, 10, 0.5, none}, once(1870, 0.92), {1880, 1930, 10, 0.5, none}},
         "1800: load running 0-1800; 1870: load running 0-1870; | open: load from 0"},
        {"a twenty-minute episode that ends emits nothing",
         {{0, 1200, 10, 1.0, none}, {1210, 1270, 10, 0.5, none}},
         "| open:"},
        {"a first publication can still happen while low, dated at the drop",
         {{0, 1790, 10, 1.0, none}, {1800, 1850, 10, 0.5, none}, once(1860, 0.5)},
         "1800: load running 0-1800; 1860: load ended 0-1800; | open:"},
        {"low before 1,800 s keeps the observed time at the drop, so it is never first shown",
         {{0, 1790, 10, 1.0, none}, once(1795, 0.5), {1805, 1855, 10, 0.5, none}},
         "| open:"},
        {"a missing usage interrupts a published episode, its observed time kept",
         {{0, 1800, 10, 1.0, none}, once(1805, none)},
         "1800: load running 0-1800; 1805: load interrupted 0-1800; | open:"},
        {"a missing usage drops an unpublished episode silently; the next high reading starts anew",
         {{0, 100, 10, 1.0, none}, once(110, none), once(120, 1.0)},
         "| open: load from 120"},
    };
    // The checks use EXPECT, so a failing row does not stop the ones after it, and its behaviour
    // text names it.
    for (const Case& c : cases)
        check(c);
}

TEST(CPUObservationTracker, UsagesOutsideZeroToOneCountAsNoReading)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN needs its own entry because it compares false with everything: a test such as "below 0
    // or above 1" would let it through.
    const double invalid[] = {-0.0001, 1.0001, inf, -inf, std::nan("")};
    for (double u : invalid) {
        CPUObservationTracker tracker;
        // Reaches 1,800 s so that the episode has been shown. One that was never shown would be
        // dropped silently and there would be nothing to check.
        for (int t = 0; t <= 1800; t += 10)
            tracker.update(1.0, std::nullopt, at(t));
        // Comes 10 s after the last reading, which is not yet a gap, so the interruption can come
        // from the value alone.
        const QList<CPUObservation> out = tracker.update(u, std::nullopt, at(1810));
        // An ASSERT, since the lines below read out[0] and must not run on an empty list.
        ASSERT_EQ(out.size(), 1) << u;
        EXPECT_EQ(out[0].state, State::interrupted) << u;
        // The invalid reading does not extend the episode: its observed time stays at the last
        // valid reading, 1800, not 1810.
        EXPECT_EQ(out[0].observedAt, at(1800)) << u;
        EXPECT_FALSE(tracker.load()) << u;
        EXPECT_FALSE(tracker.update(u, std::nullopt, at(1820)).size()) << u << ": interrupted once";
    }
    // The two ends of the range belong to it: 1.0 opens an episode on its first reading, although
    // it is not shown yet, and 0.0 leaves none open.
    for (double u : {0.0, 1.0}) {
        CPUObservationTracker tracker;
        tracker.update(u, std::nullopt, at(0));
        EXPECT_EQ(tracker.load().has_value(), u == 1.0) << u << " is a valid reading";
    }
}

// A thermal episode opens at level 2 and, unlike load, is shown with its first reading. It is
// shown again when the level passes the episode's maximum so far, or when a minute has gone by
// since it was last shown. Level 1 or 0 ends it without any waiting time.
TEST(CPUObservationTracker, ThermalEpisodes)
{
    // In the first row the new maximum at 30 restarts the minute, so the next repeat comes at 90
    // and not at 60. An ending is dated at the reading that brought the low level, as in "ended
    // 0-10". An interruption keeps the last valid reading: with levels at 0 and 5 and none at 10
    // it reads "interrupted 0-5". Levels outside 0 to 4 are treated like a missing one.
    const Case cases[] = {
        {"2 → 3 → 3 → 4 emits at the first, second and fourth reading, then once a minute",
         {once(0, none, 2), once(10, none, 3), once(20, none, 3), once(30, none, 4), {40, 90, 10, none, 4}},
         "0: thermal running 0-0; 10: thermal running 0-10; 30: thermal running 0-30; "
         "90: thermal running 0-90; | open: thermal from 0"},
        {"a lower level within the episode is no new maximum",
         {once(0, none, 4), {10, 60, 10, none, 2}},
         "0: thermal running 0-0; 60: thermal running 0-60; | open: thermal from 0"},
        {"1 ends the episode at once, dated now",
         {once(0, none, 2), once(10, none, 1)},
         "0: thermal running 0-0; 10: thermal ended 0-10; | open:"},
        {"0 ends it too",
         {once(0, none, 3), once(5, none, 0)},
         "0: thermal running 0-0; 5: thermal ended 0-5; | open:"},
        {"a missing level interrupts it once, its observed time kept",
         {once(0, none, 2), once(5, none, 2), once(10, none, none), once(20, none, none)},
         "0: thermal running 0-0; 10: thermal interrupted 0-5; | open:"},
        {"level 5 interrupts it once",
         {once(0, none, 2), once(10, none, 5), once(20, none, 5)},
         "0: thermal running 0-0; 10: thermal interrupted 0-0; | open:"},
        {"level −1 interrupts it once",
         {once(0, none, 2), once(10, none, -1), once(20, none, -1)},
         "0: thermal running 0-0; 10: thermal interrupted 0-0; | open:"},
        {"an invalid level interrupts even an episode never republished, and the next one reopens",
         {once(0, none, 3), once(10, none, 7), once(20, none, 3)},
         "0: thermal running 0-0; 10: thermal interrupted 0-0; 20: thermal running 20-20; | open: thermal from 20"},
    };
    for (const Case& c : cases)
        check(c);
}

// A thermal episode whose rise nobody saw says its start is unknown.
TEST(CPUObservationTracker, ThermalStartWasAlreadyActiveOnlyWithoutAnEarlierValidLevel)
{
    // `runs` is what the tracker sees before level 2 arrives at 10 s. The start counts as known
    // when the reading just before it had a valid level and was no more than 10 s earlier. A level
    // 1 at 0 is exactly 10 s before and counts; the one at -0.5 is 10.5 s before, a gap, so the
    // start is unknown again.
    const struct {
        const char* before;
        std::initializer_list<Readings> runs;
        bool alreadyActive;
    } cases[] = {
        {"nothing", {}, true},
        {"level 1", {once(0, none, 1)}, false},
        {"level 0", {once(0, none, 0)}, false},
        {"an episode that ended", {once(0, none, 3), once(5, none, 1)}, false},
        {"level 1, then a missing level", {once(0, none, 1), once(5, none, none)}, true},
        {"level 1, then level 5", {once(0, none, 1), once(5, none, 5)}, true},
        {"level 1, then a gap", {once(-0.5, none, 1)}, true},
    };
    for (const auto& c : cases) {
        CPUObservationTracker tracker;
        // Called for its effect on the tracker; the text it returns is not needed. The empty row
        // feeds nothing, so the reading below is the tracker's first.
        transcript(tracker, c.runs);
        // No usage is given, which keeps load out of the result: the one observation is the
        // thermal episode.
        const QList<CPUObservation> out = tracker.update(std::nullopt, 2, at(10));
        ASSERT_EQ(out.size(), 1) << c.before;
        EXPECT_EQ(out[0].startWasAlreadyActive, c.alreadyActive) << c.before;
    }
}

TEST(CPUObservationTracker, GapsAndOrder)
{
    // Time must move forward by more than zero and at most 10 s; otherwise open episodes are
    // interrupted and the reading is then handled as a first one. In the second row, level 3 at
    // 1800 is a new maximum, so both kinds are emitted by the same reading and their order shows.
    // At 1810.5 both are interrupted, dated 1800. The new thermal episode is shown at once, while
    // the new load episode appears only in the "open" part.
    const Case cases[] = {
        {"readings 10 s apart are no gap",
         {once(0, none, 2), once(10, none, 2), once(20, none, 2)},
         "0: thermal running 0-0; | open: thermal from 0"},
        {"10.5 s interrupts every open episode and the reading starts afresh; load comes before thermal",
         {{0, 1780, 10, 1.0, none}, once(1790, 1.0, 2), once(1800, 1.0, 3), once(1810.5, 1.0, 2)},
         "1790: thermal running 1790-1790; 1800: load running 0-1800; 1800: thermal running 1790-1800; "
         "1810.5: load interrupted 0-1800; 1810.5: thermal interrupted 1790-1800; "
         "1810.5: thermal running 1810.5-1810.5; | open: load from 1810.5 thermal from 1810.5"},
        {"a gap drops a never-published load episode silently",
         {once(0, 1.0), once(10.5, 1.0)},
         "| open: load from 10.5"},
        {"the same time twice interrupts everything",
         {once(0, 1.0, 3), once(0, 1.0, 3)},
         "0: thermal running 0-0; 0: thermal interrupted 0-0; 0: thermal running 0-0; | open: load from 0 thermal from 0"},
        {"time going back interrupts everything",
         {once(10, none, 3), once(5, none, 3)},
         "10: thermal running 10-10; 5: thermal interrupted 10-10; 5: thermal running 5-5; | open: thermal from 5"},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(CPUObservationTracker, EpisodeFieldsAndIdentity)
{
    CPUObservationTracker tracker;
    const QList<CPUObservation> first = tracker.update(0.96, 2, at(0));
    // Usage 0.96 opens a load episode too, but that one stays silent until 1,800 s, so the single
    // observation is the thermal one.
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(first[0].startWasAlreadyActive) << "level 2 on the first valid reading";
    EXPECT_EQ(first[0].maximumPressure, 2);
    // Each kind fills in its own maximum and leaves the other at 0, although both values came with
    // the same reading. The load episode is checked the other way round below.
    EXPECT_EQ(first[0].maximumUsage, 0);
    EXPECT_FALSE(first[0].id.isNull());

    QList<CPUObservation> loadOnly;
    for (int t = 10; t <= 1860; t += 10) {
        // A single peak long before the load episode is first shown. It has to survive until the
        // observation at 1860, which proves that the maximum is gathered from the start of the
        // episode.
        const double usage = t == 500 ? 0.99 : 0.96;
        // Thermal observations arrive in this loop as well, at the new maximum of 3 and then every
        // minute, so they are told apart by kind.
        for (const CPUObservation& o : tracker.update(usage, 3, at(t))) {
            if (o.kind == Kind::load)
                loadOnly.append(o);
            else
                EXPECT_EQ(o.id, first[0].id) << "the thermal episode keeps its id";
        }
    }
    // The load episode began at 0, so within this loop it is shown at 1800 and at 1860.
    ASSERT_EQ(loadOnly.size(), 2);
    EXPECT_EQ(loadOnly[0].id, loadOnly[1].id) << "republication updates the same event";
    // Both episodes began with the same reading, yet they are separate events.
    EXPECT_NE(loadOnly[0].id, first[0].id);
    EXPECT_EQ(loadOnly[1].maximumUsage, 0.99);
    EXPECT_EQ(loadOnly[1].maximumPressure, 0);
    // Stays false for load even though the very first usage was already high: the mark is for
    // thermal episodes.
    EXPECT_FALSE(loadOnly[1].startWasAlreadyActive);
    EXPECT_EQ(tracker.thermal()->maximumPressure, 3);

    // A level seen rising from a calm reading is not "already active".
    tracker.update(0.5, 1, at(1870));
    // The load episode has been low for just 10 s here and emits nothing, so the one observation
    // is the new thermal episode.
    const QList<CPUObservation> rise = tracker.update(0.5, 2, at(1880));
    ASSERT_EQ(rise.size(), 1);
    EXPECT_FALSE(rise[0].startWasAlreadyActive);
    EXPECT_NE(rise[0].id, first[0].id) << "a new episode has a new id";
}

TEST(CPUObservationTracker, InterruptAllEmptiesTheTracker)
{
    CPUObservationTracker tracker;
    // With nothing open the call is harmless and returns an empty list.
    EXPECT_TRUE(tracker.interruptAll().isEmpty());

    // Long enough for the load episode to be shown, so that it is reported when interrupted.
    for (int t = 0; t <= 1800; t += 10)
        tracker.update(1.0, 3, at(t));
    tracker.update(0.5, 3, at(1810));  // low since 1810
    const QList<CPUObservation> out = tracker.interruptAll();
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].kind, Kind::load);
    EXPECT_EQ(out[0].state, State::interrupted);
    // The load episode is dated at the start of its low phase, here also the last reading.
    EXPECT_EQ(out[0].observedAt, at(1810));
    EXPECT_EQ(out[1].kind, Kind::thermal);
    EXPECT_EQ(out[1].state, State::interrupted);
    EXPECT_EQ(out[1].observedAt, at(1810));
    // Goes through the tracker's own operator==, so a field added later is covered here only if
    // that operator compares it.
    EXPECT_EQ(tracker, CPUObservationTracker()) << "every field empty again";

    // Level 1 opens no thermal episode, which leaves a load episode from a single reading as the
    // one thing to interrupt.
    tracker.update(1.0, 1, at(0));
    EXPECT_TRUE(tracker.interruptAll().isEmpty()) << "an unpublished load episode goes silently";
    EXPECT_EQ(tracker, CPUObservationTracker());
}

TEST(CPUObservationTracker, CPUHealth)
{
    using H = LocalMonitorHealth;
    CPUObservationTracker tracker;
    EXPECT_EQ(tracker.cpuHealth(), H::normal);
    // Stops at 1790, ten seconds before the episode is due to be shown.
    for (int t = 0; t < 1800; t += 10)
        tracker.update(1.0, 1, at(t));
    EXPECT_EQ(tracker.cpuHealth(), H::normal) << "a load episode not yet shown";
    tracker.update(1.0, 1, at(1800));
    EXPECT_EQ(tracker.cpuHealth(), H::warning);
    // Low begins here. The readings below end at 1830, well before 1870, when a minute of low
    // usage would end the episode and its warning.
    tracker.update(0.5, 1, at(1810));
    EXPECT_EQ(tracker.cpuHealth(), H::warning) << "still shown while low";
    tracker.update(0.5, 2, at(1820));
    EXPECT_TRUE(tracker.hasActiveThermalObservation());
    EXPECT_EQ(tracker.cpuHealth(), H::critical) << "any thermal episode, even level 2";
    // Level 1 ends the thermal episode at once, and the load episode, low for 20 s, sets the
    // health again.
    tracker.update(0.5, 1, at(1830));
    EXPECT_FALSE(tracker.hasActiveThermalObservation());
    EXPECT_EQ(tracker.cpuHealth(), H::warning);
}

// Event texts: a fixed time zone for the "MM/dd HH:mm:ss" texts.
const bool tokyoTime = [] {
    // Runs while the constant is initialised, so local times are already in the fixed zone when
    // the tests format them. tzset() makes the C library take up the new value. The setting holds
    // for the whole process, including other tests in the same program.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    return true;
}();

// GoogleTest makes a new fixture object for each test, so every test has its own folder and
// defaults, and a language set in one does not reach the next.
class CPUObservationEventTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
    }
    // Takes effect with the next event built, since cpuObservationEvent() below creates its
    // localization from the defaults on each call.
    void language(const char* value) { defaults->setValue(MonitorSettings::displayLanguageKey, QString::fromLatin1(value)); }
    MonitorEvent cpuObservationEvent(const CPUObservation& o) const
    {
        // The namespace is needed: inside the class the plain name finds this member, which takes
        // one argument and hides the free function.
        return tarvel::cpuObservationEvent(o, TarvelLocalization(*defaults));
    }

    // Declared before `defaults`, because members are destroyed in reverse order: the defaults
    // object is gone before its folder is removed.
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;

    // Builds an observation by hand, so that the texts can be checked for lengths the tracker
    // would not readily give, such as a negative one.
    static CPUObservation observation(Kind kind, State state, double lastedSeconds)
    {
        CPUObservation o;
        o.id = QUuid::createUuid();
        o.kind = kind;
        o.state = state;
        o.startedAt = QDateTime(QDate(2026, 3, 1), QTime(4, 5, 9), QTimeZone::utc());  // 03/01 13:05:09 in Tokyo
        // A negative length puts the observed time before the start. Fractions are kept: 1800.9 s
        // must still be shown as 30 minutes and 0 seconds.
        o.observedAt = o.startedAt.addMSecs(qint64(lastedSeconds * 1000));
        // Both maxima are set whatever the kind, so the text has to pick the right one: usage for
        // load, level name for thermal.
        o.maximumUsage = 0.987;
        o.maximumPressure = 3;
        return o;
    }
};

TEST_F(CPUObservationEventTexts, TitlesDetailsAndLevels)
{
    language("ja");
    // Lengths are cut to whole seconds, and minutes do not turn into hours: 7,325 s is 122 × 60 +
    // 5. The end time is 13:05:09 plus that length, 15:07:14. A length of -5 s is shown as zero,
    // while the end time keeps the real value, 13:05:04. A running episode has no end time, and
    // the level depends on the kind, not on the state.
    const struct {
        CPUObservation o;
        const char* title;
        const char* detail;
        EventLevel level;
    } cases[] = {
        {observation(Kind::load, State::running, 1800.9), "CPUの高負荷が続いています",
         "観測開始: 03/01 13:05:09 / 観測時間: 30分0秒 / CPU最大: 99%", EventLevel::warning},
        {observation(Kind::load, State::ended, 7325), "CPUの高負荷が終了しました",
         "観測開始: 03/01 13:05:09 / 観測時間: 122分5秒 / CPU最大: 99% / 観測終了: 03/01 15:07:14", EventLevel::warning},
        {observation(Kind::load, State::interrupted, -5), "CPUの高負荷の観測を中断しました",
         "観測開始: 03/01 13:05:09 / 観測時間: 0分0秒 / CPU最大: 99% / 観測終了: 03/01 13:05:04", EventLevel::warning},
        {observation(Kind::thermal, State::running, 59), "熱による負担が大きい状態です",
         "観測開始: 03/01 13:05:09 / 観測時間: 0分59秒 / OSの最大熱状態: Trapping", EventLevel::critical},
        {observation(Kind::thermal, State::ended, 61), "熱による負担が軽減しました",
         "観測開始: 03/01 13:05:09 / 観測時間: 1分1秒 / OSの最大熱状態: Trapping / 観測終了: 03/01 13:06:10",
         EventLevel::critical},
        {observation(Kind::thermal, State::interrupted, 0), "熱状態の観測を中断しました",
         "観測開始: 03/01 13:05:09 / 観測時間: 0分0秒 / OSの最大熱状態: Trapping / 観測終了: 03/01 13:05:09",
         EventLevel::critical},
    };
    for (const auto& c : cases) {
        const MonitorEvent e = cpuObservationEvent(c.o);
        EXPECT_EQ(e.title, QString::fromUtf8(c.title));
        EXPECT_EQ(e.detail, QString::fromUtf8(c.detail)) << c.title;
        EXPECT_EQ(e.level, c.level) << c.title;
        EXPECT_EQ(e.id, c.o.id);
        EXPECT_EQ(e.timestamp, c.o.observedAt) << "the event sits at the episode's last observed time";
        EXPECT_EQ(e.time, MonitorEvent::formattedTime(c.o.observedAt));
        EXPECT_EQ(e.source, "CPU");
        // The event carries the whole observation, not just the texts made from it.
        EXPECT_EQ(e.cpuObservation, c.o);
    }
}

TEST_F(CPUObservationEventTexts, AlreadyActiveThermalStartAndLevelNames)
{
    language("ja");
    CPUObservationTracker tracker;
    // The tracker's very first reading is already level 2, so the episode's start is marked as
    // unknown.
    const QList<CPUObservation> out = tracker.update(std::nullopt, 2, at(0));
    ASSERT_EQ(out.size(), 1);
    // The note about the unknown start comes last, after the level name.
    EXPECT_TRUE(cpuObservationEvent(out[0]).detail.endsWith(
        QStringLiteral(": Heavy / 監視開始時にすでに高い熱状態でした。発生時刻は不明です")));

    // Levels beyond the ends take the nearest name: -1 reads like 0 and 7 like 4.
    const struct {
        qint64 level;
        const char* name;
    } names[] = {{-1, "Nominal"}, {0, "Nominal"}, {1, "Moderate"}, {2, "Heavy"},
                 {3, "Trapping"}, {4, "Sleeping"}, {7, "Sleeping"}};
    for (const auto& n : names) {
        EXPECT_EQ(thermalLevelName(n.level), n.name) << n.level;
        // The mark for an unknown start is not set here, so the level name is the end of the
        // detail text.
        CPUObservation o = observation(Kind::thermal, State::running, 0);
        o.maximumPressure = int(n.level);
        EXPECT_TRUE(cpuObservationEvent(o).detail.endsWith(QString::fromLatin1(n.name))) << n.level;
    }
}

TEST_F(CPUObservationEventTexts, FollowTheDisplayLanguage)
{
    language("en");
    // 90 s become "1 min 30 s" and move 13:05:09 to 13:06:39; the date and time format is the same
    // as in Japanese.
    const MonitorEvent e = cpuObservationEvent(observation(Kind::load, State::ended, 90));
    EXPECT_EQ(e.title, "High CPU load ended");
    EXPECT_EQ(e.detail,
              "Started: 03/01 13:05:09 / Duration: 1 min 30 s / CPU peak: 99% / Observation ended: 03/01 13:06:39");
    EXPECT_EQ(e.source, "CPU") << "the source is never translated";
}

}  // namespace
}  // namespace tarvel

/*
 * Checks how the session lease manager admits, drops and blocks devices, with the time supplied by
 * the test instead of waited for. A table of scenarios is replayed step by step, each on a fresh
 * manager, comparing the lease count and the key's block after every step. A second test lets a
 * lease expire between two polls and follows its block to the end. The last one reads two settings
 * from a temporary folder, including absent and malformed values.
 */
#include "app/link/MonitorSessionLeaseManager.h"

#include "app/core/MonitorSettings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

using namespace tarvel;

namespace {

using Admission = MonitorSessionAdmission;

enum class Op { admit, release, prune };

struct Step {
    double at;  // seconds after the scenario's start
    Op op;
    const char* key;
    // Must hold a value for Op::admit, where the replay loop dereferences it; release and prune
    // give no answer to compare, so they use nullopt.
    std::optional<Admission> expected;  // for admissions
    int leasesAfter;
    bool blockedAfter = false;  // whether `key` is blocked after the step
};

struct Scenario {
    const char* name;
    int limit;
    bool longSessions;
    std::vector<Step> steps;
};

const char* name(Admission a)
{
    switch (a) {
    case Admission::allowed: return "allowed";
    case Admission::tooMany: return "tooMany";
    case Admission::expired: return "expired";
    case Admission::blocked: return "blocked";
    }
    return "?";
}

// Polls of one device every 5 s from `from` up to (not including) `to`, all allowed.
std::vector<Step> polling(const char* key, double from, double to, int leases)
{
    std::vector<Step> steps;
    // Multiples of 5 are exact in a double, so polling("a", 0, 900, 1) ends at 895 and leaves 900
    // to the step that expects the expiry.
    for (double t = from; t < to; t += 5)
        steps.push_back({t, Op::admit, key, Admission::allowed, leases});
    return steps;
}

// Order is kept, so the caller has to pass the parts in time order: the replay loop sets the clock
// to each step's time without sorting.
std::vector<Step> concat(std::vector<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(MonitorSessionLeaseManager, FollowsTheLeaseStateMachine)
{
    const std::vector<Scenario> scenarios = {
        {"limit 1 refuses a second device until the first has been idle 90 s", 1, false,
         {{0, Op::admit, "10.0.0.2", Admission::allowed, 1},
          {10, Op::admit, "10.0.0.3", Admission::tooMany, 1},
          {89.999, Op::admit, "10.0.0.3", Admission::tooMany, 1},
          {90, Op::admit, "10.0.0.3", Admission::allowed, 1},
          {91, Op::admit, "10.0.0.2", Admission::tooMany, 1}}},
        {"pruning drops a lease idle for exactly 90 s, not before", 3, false,
         {{0, Op::admit, "a", Admission::allowed, 1},
          {89.999, Op::prune, "a", std::nullopt, 1},
          {90, Op::prune, "a", std::nullopt, 0}}},
        {"a device polling every 5 s expires at exactly 900 s and is blocked until 1800 s", 3, false,
         concat({polling("a", 0, 900, 1),
                 {{900, Op::admit, "a", Admission::expired, 0, true},
                  {905, Op::admit, "a", Admission::blocked, 0, true},
                  {1799.999, Op::admit, "a", Admission::blocked, 0, true},
                  {1800, Op::admit, "a", Admission::allowed, 1, false}}}),
         },
        {"a pause of 90 s or more ends the lease; the next request starts a new 15 minutes", 3, false,
         concat({polling("a", 0, 60, 1),
                 polling("a", 150, 1050, 1),  // idle from 55 s to 150 s: a new lease at 150 s
                 {{1050, Op::admit, "a", Admission::expired, 0, true}}})},
        {"long sessions never expire", 3, true,
         concat({polling("a", 0, 3600, 1), {{3600, Op::admit, "a", Admission::allowed, 1}}})},
        {"a release from a blocked device leaves the block; from a stranger changes nothing", 3, false,
         concat({polling("a", 0, 900, 1),
                 {{900, Op::admit, "a", Admission::expired, 0, true},
                  {901, Op::release, "a", std::nullopt, 0, true},
                  {902, Op::admit, "a", Admission::blocked, 0, true},
                  {903, Op::release, "c", std::nullopt, 0},
                  {904, Op::admit, "c", Admission::allowed, 1}}})},
        {"a release frees the place at once", 1, false,
         {{0, Op::admit, "a", Admission::allowed, 1},
          {1, Op::admit, "b", Admission::tooMany, 1},
          {2, Op::release, "a", std::nullopt, 0},
          {3, Op::admit, "b", Admission::allowed, 1}}},
        {"expiry removes the lease while other leases stay", 2, false,
         concat({polling("a", 0, 850, 1),
                 {{850, Op::admit, "b", Admission::allowed, 2}},
                 polling("a", 855, 900, 2),
                 {{900, Op::admit, "a", Admission::expired, 1, true}}})},
        {"limits outside 1...3 are clamped by admit itself", 0, false,
         {{0, Op::admit, "a", Admission::allowed, 1}, {1, Op::admit, "b", Admission::tooMany, 1}}},
        {"a limit above 3 acts as 3", 7, false,
         {{0, Op::admit, "a", Admission::allowed, 1},
          {0, Op::admit, "b", Admission::allowed, 2},
          {0, Op::admit, "c", Admission::allowed, 3},
          {0, Op::admit, "d", Admission::tooMany, 3}}},
    };

    for (const Scenario& scenario : scenarios) {
        test::FakeClock clock;
        const QDateTime start = clock.now();
        MonitorSessionLeaseManager leases;
        for (const Step& step : scenario.steps) {
            // The cast drops fractions of a millisecond, so a step just under a limit, such as
            // 89.999 s, cannot be rounded up to it.
            clock.set(start.addMSecs(qint64(step.at * 1000)));
            const std::string where =
                std::string(scenario.name) + " / at " + std::to_string(step.at) + " s, key " + step.key;
            switch (step.op) {
            case Op::admit: {
                const Admission got =
                    leases.admit(QString::fromUtf8(step.key), clock.now(), scenario.limit, scenario.longSessions);
                // This compares two pointers, not their characters, so both sides have to come
                // from name(); a literal written here would not be a dependable match.
                EXPECT_EQ(name(got), name(*step.expected)) << where;
                break;
            }
            case Op::release: leases.release(QString::fromUtf8(step.key)); break;
            case Op::prune: leases.prune(clock.now()); break;
            }
            EXPECT_EQ(leases.leaseCount(), step.leasesAfter) << where;
            EXPECT_EQ(leases.blockedUntil().contains(QString::fromUtf8(step.key)), step.blockedAfter) << where;
        }
    }
}

TEST(MonitorSessionLeaseManager, ExpiryBlocksForFifteenMinutesFromTheExpiringRequest)
{
    test::FakeClock clock;
    MonitorSessionLeaseManager leases;
    const QDateTime start = clock.now();
    // The polls run 0, 7, ... 896. Gaps of 7 s are far below the 90 s idle limit, so only the
    // lease's age can end it.
    for (int t = 0; t < 900; t += 7)
        ASSERT_EQ(leases.admit(QStringLiteral("a"), start.addSecs(t), 3, false), Admission::allowed) << t;
    const QDateTime late = start.addSecs(903);  // first request after the 15 minutes
    EXPECT_EQ(leases.admit(QStringLiteral("a"), late, 3, false), Admission::expired);
    // The block starts at the request that found the lease too old, so it ends at 903 + 900 = 1803
    // s, not at 1800.
    EXPECT_EQ(leases.blockedUntil().at(QStringLiteral("a")), late.addSecs(900));
    // The end is exclusive: pruning at exactly that moment already removes the block.
    leases.prune(late.addSecs(900));
    EXPECT_TRUE(leases.blockedUntil().empty());
}

TEST(MonitorSessionLeaseManager, ReadsTheSettings)
{
    // Declared before defaults, so the settings object is destroyed before its folder is removed.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.conf")));
    const QString limitKey = MonitorSettings::sessionLimitKey;
    const QString longKey = MonitorSettings::longSessionAllowedKey;

    // The absent case has to come before the first setValue on either key.
    EXPECT_EQ(MonitorSessionLeaseManager::sessionLimit(defaults), 3) << "absent";
    EXPECT_FALSE(MonitorSessionLeaseManager::allowsLongSession(defaults)) << "absent";

    // Whole numbers are clamped to 1...3, so -4 gives 1 and 7 gives 3, and the text "2" counts as
    // a number. What is not a whole number falls back to 3: 2.5 gives 3, not 2.
    const struct {
        QVariant stored;
        int limit;
    } limits[] = {
        {0, 1}, {-4, 1}, {1, 1}, {2, 2}, {3, 3}, {7, 3}, {QStringLiteral("two"), 3}, {2.5, 3},
        {QStringLiteral("99999999999999999999999"), 3}, {QStringLiteral("2"), 2},
    };
    for (const auto& c : limits) {
        defaults.setValue(limitKey, c.stored);
        EXPECT_EQ(MonitorSessionLeaseManager::sessionLimit(defaults), c.limit) << c.stored.toString().toStdString();
    }

    // Only a stored true allows long sessions. QVariant::toBool would turn both "yes please" and 3
    // into true, so a plain conversion would fail here.
    const struct {
        QVariant stored;
        bool allowed;
    } longSessions[] = {{true, true}, {false, false}, {QStringLiteral("yes please"), false}, {3, false}};
    for (const auto& c : longSessions) {
        defaults.setValue(longKey, c.stored);
        EXPECT_EQ(MonitorSessionLeaseManager::allowsLongSession(defaults), c.allowed) << c.stored.toString().toStdString();
    }
}

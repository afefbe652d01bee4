/*
 * Checks how a Qt platform is settled on at start: whether the user has already named one, what to
 * request if not, what it means for a parent or a child when nothing can be shown, and which
 * sentence the log gets. Displays are passed in as plain values with a name and a reachable flag,
 * so the results don't depend on the machine the tests run on. Each test walks a table of cases,
 * and the outcome and reason tests take as input the platform that the request led to.
 */
#include "app/frame/DisplayStart.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvel {
namespace {

// An empty name means the display is not named. The flag is separate from the name, so ":7" with
// false is a display that is named but gone.
DisplayServers servers(const char* x11, bool x11Reachable, const char* wayland, bool waylandReachable)
{
    DisplayServers s;
    s.x11 = x11;
    s.wayland = wayland;
    s.x11Reachable = x11Reachable;
    s.waylandReachable = waylandReachable;
    return s;
}

// What the toolkit is asked for before it is built: only an empty request lets it choose,
// and its own choice aborts the process where nothing can be reached.
TEST(DisplayStart, AsksForAPlatformThatCanStartWhateverDisplaysAreNamed)
{
    struct Case {
        const char* what;
        // Outranks the displays: with it set the request stays empty even when nothing can be
        // reached, so the user's choice is not overridden.
        bool userChose;
        DisplayServers servers;
        // Qt tries a list separated by semicolons from left to right, so "xcb;offscreen" still
        // starts when the X display fails after it was found reachable.
        QByteArray request;
    } cases[] = {
        {"nothing named (a systemd unit, env -i)", false, servers("", false, "", false), "offscreen"},
        {"X display named but gone", false, servers(":7", false, "", false), "offscreen"},
        {"Wayland named but gone", false, servers("", false, "wayland-3", false), "offscreen"},
        {"both named, both gone", false, servers(":7", false, "wayland-3", false), "offscreen"},
        {"X reachable", false, servers(":0", true, "", false), "xcb;offscreen"},
        {"X reachable, Wayland gone", false, servers(":0", true, "wayland-3", false), "xcb;offscreen"},
        {"Wayland reachable, X gone", false, servers(":7", false, "wayland-0", true), "wayland;offscreen"},
        {"both reachable: the toolkit picks by session", false, servers(":0", true, "wayland-0", true), ""},
        {"user chose, nothing named", true, servers("", false, "", false), ""},
        {"user chose, X gone", true, servers(":7", false, "", false), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayStart::platformRequest(c.userChose, c.servers), c.request) << c.what;
}

TEST(DisplayStart, APlatformIsTheUsersWhenTheEnvironmentOrAnArgumentNamesIt)
{
    struct Case {
        const char* what;
        // The value of the variable itself; an empty one does not count as a choice.
        QByteArray environment;
        // Laid out like argv, with the program's name first. That entry must not be read as an
        // option, which the last row shows by naming the program "-platform".
        std::vector<const char*> arguments;
        bool chosen;
    } cases[] = {
        {"neither", "", {"tarvel-monitor"}, false},
        {"QT_QPA_PLATFORM", "xcb", {"tarvel-monitor"}, true},
        {"-platform", "", {"tarvel-monitor", "-platform", "offscreen"}, true},
        {"--platform", "", {"tarvel-monitor", "--platform", "xcb"}, true},
        {"-platform with no name after it", "", {"tarvel-monitor", "-platform"}, false},
        {"another option that begins alike", "", {"tarvel-monitor", "-platformpluginpath", "/x"}, false},
        {"the program's own name", "", {"-platform", "x"}, false},
    };
    // The option has to match as a whole and have a name after it: "-platform" as the last
    // argument and "-platformpluginpath" both give false.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayStart::userChosePlatform(c.environment, int(c.arguments.size()), c.arguments.data()), c.chosen)
            << c.what;
}

TEST(DisplayStart, WithNothingShownAParentRunsHeadlessAndAChildIsRefused)
{
    using Outcome = DisplayStart::Outcome;
    struct Case {
        const char* platform;
        // Compared exactly and with case, so "Child" is not a child.
        const char* role;
        // Both "offscreen" and "minimal" count as showing nothing; the role then decides between
        // running headless and refusing.
        Outcome outcome;
    } cases[] = {
        {"xcb", "parent", Outcome::windowed},
        {"xcb", "child", Outcome::windowed},
        {"wayland", "child", Outcome::windowed},
        {"offscreen", "parent", Outcome::headlessParent},
        {"offscreen", "", Outcome::headlessParent},
        {"offscreen", "Child", Outcome::headlessParent},  // no role: a parent
        {"offscreen", "child", Outcome::childRefused},
        {"minimal", "child", Outcome::childRefused},
        {"minimal", "parent", Outcome::headlessParent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayStart::outcome(QString::fromLatin1(c.platform), QString::fromLatin1(c.role)), c.outcome)
            << c.platform << " / " << c.role;
}

TEST(DisplayStart, TheLogSaysWhyThereIsNoWindow)
{
    struct Case {
        bool userChose;
        DisplayServers servers;
        // The whole sentence is compared. A display that answers but was not used reads "could not
        // be used", apart from one that "cannot be reached".
        const char* reason;
    } cases[] = {
        {false, servers("", false, "", false), "no display is named (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {false, servers(":7", false, "", false), "the display \":7\" cannot be reached"},
        {false, servers(":7", false, "wayland-3", false), "the displays \":7\" and \"wayland-3\" cannot be reached"},
        {false, servers("", false, "wayland-0", true), "the display \"wayland-0\" could not be used"},
        {true, servers(":0", false, "", false), "the platform chosen for it is \"offscreen\""},
    };
    // The last argument is the platform the program ended up with; among these rows it is quoted
    // just where the user chose.
    for (const Case& c : cases)
        EXPECT_EQ(DisplayStart::headlessReason(c.userChose, c.servers, u"offscreen"), QString::fromUtf8(c.reason));
}

}  // namespace
}  // namespace tarvel

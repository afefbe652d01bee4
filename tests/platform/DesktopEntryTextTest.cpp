/*
 * Checks the text rules that tie a running program to its desktop entry: the desktop ids a systemd
 * unit name can stand for, the program an Exec value starts, and the keys of one group in a key
 * file. The first two tests walk a table and print the failing input; the third reads one text
 * several ways.
 */
#include "platform/linux/DesktopEntryText.h"

#include <gtest/gtest.h>

namespace tarvel::desktop_entry {
namespace {

TEST(DesktopEntryText, ApplicationUnitNamesGiveTheirDesktopIds)
{
    // The word after "app-" may be a launcher or part of the id, so both readings are expected,
    // the shorter first: app-gnome-firefox.service gives firefox, then gnome-firefox. A name with
    // no id left gives an empty list.
    const struct {
        const char* unit;
        QStringList ids;
    } cases[] = {
        {"app-gnome-org.gnome.Terminal-1234.scope", {"org.gnome.Terminal", "gnome-org.gnome.Terminal"}},
        {"app-org.kde.konsole-1234.scope", {"org.kde.konsole"}},
        {R"(app-gnome-lm\x2dstudio-4242.scope)", {"lm-studio", "gnome-lm-studio"}},
        {"app-kde-org.kde.dolphin@a1b2c3.service", {"org.kde.dolphin", "kde-org.kde.dolphin"}},
        {"app-flatpak-com.jeffser.Alpaca-777.scope", {"com.jeffser.Alpaca", "flatpak-com.jeffser.Alpaca"}},
        {"app-gnome-firefox.service", {"firefox", "gnome-firefox"}},
        {"app.slice", {}},
        {"session-2.scope", {}},
        {"app--1.scope", {}},
        {"app-1234.scope", {}},
        {"app-.service", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unitApplicationIds(QString::fromLatin1(c.unit)), c.ids) << c.unit;
}

TEST(DesktopEntryText, ExecValuesGiveTheProgramTheyStart)
{
    // An empty program means that the value names just a launcher, which doesn't tell the
    // application. Only env is looked through: its assignment and "-u FOO" are skipped to reach
    // /opt/Msty/msty.
    const struct {
        const char* exec;
        const char* program;
    } cases[] = {
        {"zed %U", "zed"},
        {R"("/opt/LM Studio/lm-studio" --no-sandbox %U)", "/opt/LM Studio/lm-studio"},
        {R"(/opt/My\sApp/app)", "/opt/My"},  // a space, even escaped, separates unquoted arguments
        {"env GDK_BACKEND=x11 -u FOO /opt/Msty/msty", "/opt/Msty/msty"},
        {"env", ""},
        {R"(sh -c "htop; read")", ""},
        {"/usr/bin/flatpak run com.jeffser.Alpaca", ""},
        {"python3 /opt/tool/main.py", ""},
        {"/usr/bin/python3.11", ""},  // a versioned interpreter is a launcher too
        {"perl5.36.0 tool.pl", ""},
        {"/opt/blender4.2 %f", "/opt/blender4.2"},
        {"", ""},
        {R"("unterminated)", "unterminated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programOf(QString::fromUtf8(c.exec)), QString::fromUtf8(c.program)) << c.exec;
}

TEST(DesktopEntryText, KeyFileGroupReadsOnlyItsGroup)
{
    // The first Name wins over the repeated one, and the later group's Name must not leak in.
    const std::string_view text = "# comment\n[Desktop Entry]\r\nName = Zed \nName=Second\nExec=zed\n"
                                  "[Desktop Action New]\nName=Open a new workspace\n";
    const auto group = keyFileGroup(text, "Desktop Entry");
    EXPECT_EQ(group.value(QStringLiteral("Name")), u"Zed");
    EXPECT_EQ(group.value(QStringLiteral("Exec")), u"zed");
    EXPECT_EQ(group.size(), 2);
    EXPECT_TRUE(keyFileGroup(text, "Application").isEmpty());
    // A header without its closing bracket opens no group.
    EXPECT_TRUE(keyFileGroup("\xff\xfe[Desktop Entry", "Desktop Entry").isEmpty());
}

}  // namespace
}  // namespace tarvel::desktop_entry

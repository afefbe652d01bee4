/*
 * Checks how a stored role text becomes the role that is acted on. The defaults live in a
 * temporary file, so the test begins with nothing stored, then writes a table of texts over one
 * another, and last stores a role through the setter.
 */
#include "app/core/MonitorSettings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// A stored role text decides as a child only when it is exactly "child"; only the two exact
// texts are roles at all.
TEST(MonitorSettings, RoleTextsDecideAsAChildOnlyWhenExactlyChild)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.conf")));
    EXPECT_EQ(MonitorSettings::appRole(defaults), MonitorAppRole::parent) << "nothing stored";
    EXPECT_EQ(MonitorSettings::appRoleText(defaults), u"parent");
    // The strict lookup and the decision part ways on unknown texts: "Child" is no role, yet it
    // decides as a parent. The raw text is still returned unchanged.
    const struct {
        const char* text;
        std::optional<MonitorAppRole> role;
        MonitorAppRole decides;
    } cases[] = {
        {"parent", MonitorAppRole::parent, MonitorAppRole::parent},
        {"child", MonitorAppRole::child, MonitorAppRole::child},
        {"Child", std::nullopt, MonitorAppRole::parent},
        {" child", std::nullopt, MonitorAppRole::parent},
        {"server", std::nullopt, MonitorAppRole::parent},
        {"", std::nullopt, MonitorAppRole::parent},
    };
    for (const auto& c : cases) {
        defaults.setValue(MonitorSettings::appRoleKey, QString::fromUtf8(c.text));
        EXPECT_EQ(monitorAppRoleFromRawValue(QString::fromUtf8(c.text)), c.role) << '"' << c.text << '"';
        EXPECT_EQ(MonitorSettings::appRole(defaults), c.decides) << '"' << c.text << '"';
        EXPECT_EQ(MonitorSettings::appRoleText(defaults), QString::fromUtf8(c.text));
    }
    MonitorSettings::setAppRole(defaults, MonitorAppRole::child);
    // The key is spelled out on purpose: renaming it would leave roles that are already stored
    // unread.
    EXPECT_EQ(defaults.string(QStringLiteral("tarvel-monitor.app-role")), u"child");
}

}  // namespace
}  // namespace tarvel

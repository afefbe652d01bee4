// An AppImage's version, from the desktop entry at the top of the mount it runs from.
#include "platform/linux/PackageVersion.h"

#include "tests/platform/FileTree.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// Each case builds a small process folder proc/900 in a temporary tree and asks for its version.
// The desktop entry is written in every case, so a case expecting no version shows that neither
// the environment nor the program path led to it.
TEST(PackageVersion, AnAppImageIsReadFromTheMountItsProgramRunsFrom)
{
    struct Case {
        const char* name;
        QByteArray environ;  // none written when empty
        QString program;     // the exe link's target; none when empty
        std::optional<QString> version;
    };
    // This path is never created on the machine itself; it exists as text and as folders below the
    // tree's proc/900/root.
    const QString mount = QStringLiteral("/tmp/.mount_LM-StuAbC123");
    // The explicit lengths keep the zeros that end the entries, where a plain C string would stop
    // at the first: HOME=/home/u has 12 characters, and its zero makes 13.
    const Case cases[] = {
        {"APPDIR names the mount", QByteArray("APPDIR=/tmp/.mount_LM-StuAbC123\0HOME=/home/u\0", 46),
         mount + QStringLiteral("/lm-studio"), QStringLiteral("0.3.5")},
        {"no APPDIR: the program's path names it", QByteArray("HOME=/home/u\0", 13), mount + QStringLiteral("/lm-studio"),
         QStringLiteral("0.3.5")},
        {"an environment that cannot be read", {}, mount + QStringLiteral("/usr/bin/lm-studio"), QStringLiteral("0.3.5")},
        {"a program replaced while it runs", QByteArray("HOME=/home/u\0", 13),
         mount + QStringLiteral("/lm-studio (deleted)"), QStringLiteral("0.3.5")},
        {"another mount without an entry", QByteArray("HOME=/home/u\0", 13), QStringLiteral("/tmp/.mount_OtherXyz/app"),
         std::nullopt},
        {"the mount folder itself", QByteArray("HOME=/home/u\0", 13), mount, std::nullopt},
        {"a program outside any mount", QByteArray("HOME=/home/u\0", 13), QStringLiteral("/usr/bin/lm-studio"),
         std::nullopt},
        {"no program path", QByteArray("HOME=/home/u\0", 13), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FileTree tree;
        // The entry lies below the process's root folder, so it is found when the mount path is
        // looked up through proc/900/root.
        tree.write(QStringLiteral("proc/900/root") + mount + QStringLiteral("/lm-studio.desktop"),
                   "[Desktop Entry]\nName=LM Studio\nX-AppImage-Version=0.3.5\n");
        if (!c.environ.isEmpty())
            tree.write(QStringLiteral("proc/900/environ"), c.environ);
        if (!c.program.isEmpty()) {
            // A symbolic link may point at a target that does not exist, so the text of the link
            // is all that a case has to supply.
            ASSERT_TRUE(QFile::link(c.program, tree.root() + QStringLiteral("/proc/900/exe")));
        }
        std::string buffer;
        EXPECT_EQ(packageVersion(QFile::encodeName(tree.root() + QStringLiteral("/proc/900")).toStdString(), buffer),
                  c.version);
    }
}

}  // namespace
}  // namespace tarvel

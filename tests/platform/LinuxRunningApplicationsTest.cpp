#include "platform/linux/LinuxRunningApplications.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvel {

void PrintTo(const RunningApplication& app, std::ostream* out)
{
    *out << app.processIdentifier << " " << app.bundleIdentifier.toStdString() << " \""
         << app.localizedName.toStdString() << "\" " << app.bundleURL.toStdString();
}

namespace {

// A data folder the test may change: the fixture's share/applications copied into a
// temporary folder.
class AppsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        const QDir source(test::fixture(QStringLiteral("apps-basic/share/applications")));
        QDir().mkpath(applications());
        for (const QString& name : source.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(source.filePath(name), applications() + u'/' + name));
    }

    QString applications() const { return data.path() + QStringLiteral("/applications"); }

    void installJan() const
    {
        ASSERT_TRUE(QFile::copy(test::fixture(QStringLiteral("apps-basic/jan.desktop")),
                                applications() + QStringLiteral("/jan.desktop")));
    }

    LinuxRunningApplications layer()
    {
        // The fixture's processes belong to whoever checked the tree out.
        const QString proc = test::fixture(QStringLiteral("apps-basic/proc"));
        return LinuxRunningApplications(proc, {data.path(), test::fixture(QStringLiteral("apps-basic/flatpak/exports/share"))},
                                        QFileInfo(proc).ownerId());
    }

    QTemporaryDir data;
};

TEST_F(AppsFixture, OneEntryPerApplicationFromScopesFlatpakExecutablesAndOllama)
{
    installJan();
    const QString desktopFolder = applications();
    const std::vector<RunningApplication> expected = {
        // Three processes in Zed's app scope (editor, its crash handler, a shell in its terminal).
        {QStringLiteral("dev.zed.Zed"), QStringLiteral("Zed"), 210, desktopFolder},
        // A Flatpak app: its sandbox (299, outside the sandbox) found by its app scope and the
        // export's layout, the app itself (300) by its .flatpak-info.
        {QStringLiteral("com.jeffser.Alpaca"), QStringLiteral("Alpaca"), 299,
         test::fixture(QStringLiteral("apps-basic/flatpak/app/com.jeffser.Alpaca/current/active/files"))},
        // A Flatpak app without an exported entry: its id alone.
        {QStringLiteral("io.gpt4all.gpt4all"), QString(), 310,
         QStringLiteral("/home/user/.local/share/flatpak/app/io.gpt4all.gpt4all/x86_64/stable/9f8e/files")},
        // Two processes of one executable, outside any app scope; neither the hidden entry nor
        // the URL handler (a second entry, sorted after, that starts the same program) is used.
        {QStringLiteral("jan"), QStringLiteral("Jan"), 400, QStringLiteral("/opt/Jan")},
        // "ollama serve" is the application; its model runner (601) is not another one.
        {QStringLiteral("ollama"), QStringLiteral("Ollama"), 600, QStringLiteral("/usr/local/bin")},
        // An interpreter started from a terminal belongs to the terminal's scope, not to the
        // entry the distribution ships for the interpreter itself.
        {QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal"), 700, desktopFolder},
        // Exec behind "env VAR=value".
        {QStringLiteral("msty"), QStringLiteral("Msty"), 800, QStringLiteral("/opt/Msty")},
        // An AppImage, named by the entry inside its mount and located by its file.
        {QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 900, QStringLiteral("/home/user/Applications")},
    };
    // Not listed: the kernel thread (2) and htop (500), which has neither app scope nor entry.
    EXPECT_EQ(layer().runningApplications(), expected);
}

TEST_F(AppsFixture, NewlyInstalledEntryIsFoundAtTheNextCall)
{
    LinuxRunningApplications apps = layer();
    auto hasJan = [&] {
        const auto list = apps.runningApplications();
        return std::any_of(list.begin(), list.end(),
                           [](const RunningApplication& a) { return a.bundleIdentifier == u"jan"; });
    };
    EXPECT_FALSE(hasJan());
    installJan();
    EXPECT_TRUE(hasJan());
}

TEST_F(AppsFixture, OtherUsersProcessesCountOnlyForTheOllamaServer)
{
    const QString proc = test::fixture(QStringLiteral("apps-basic/proc"));
    LinuxRunningApplications apps(proc, {data.path(), test::fixture(QStringLiteral("apps-basic/flatpak/exports/share"))},
                                  QFileInfo(proc).ownerId() + 1);
    const auto list = apps.runningApplications();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].bundleIdentifier, u"ollama");
}

TEST(LinuxRunningApplications, MissingFoldersGiveNoApplications)
{
    LinuxRunningApplications apps(QStringLiteral("/nonexistent/proc"), {QStringLiteral("/nonexistent/share")});
    EXPECT_TRUE(apps.runningApplications().empty());
}

}  // namespace
}  // namespace tarvel

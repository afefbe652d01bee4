#include "platform/linux/LinuxRunningApplications.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <unistd.h>

namespace tarvel {

void PrintTo(const RunningApplication& app, std::ostream* out)
{
    *out << app.processIdentifier << " " << app.bundleIdentifier.toStdString() << " \""
         << app.localizedName.toStdString() << "\" " << app.bundleURL.toStdString() << " "
         << app.bundleVersion.toStdString();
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
        // An AppImage, named by the entry inside its mount and located by its file; its
        // version is the one that entry declares.
        {QStringLiteral("lm-studio"), QStringLiteral("LM Studio"), 900, QStringLiteral("/home/user/Applications"),
         QStringLiteral("0.3.5")},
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

// A process table the test changes between checks, over the fixture's desktop entries.
class ChangingProcessTable : public AppsFixture {
protected:
    QString proc() const { return table.path(); }

    // Puts a process at pid as a new folder (a new inode, as the kernel gives a new
    // process), started `age` seconds ago.
    void start(qint64 pid, const QByteArray& program, double age) const
    {
        const QString folder = proc() + u'/' + QString::number(pid);
        const QString fresh = folder + QStringLiteral(".new");
        ASSERT_TRUE(QDir().mkpath(fresh));
        fill(fresh, pid, program, age);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().rename(fresh, folder));
    }
    // Rewrites the process's files in place, as exec does, keeping its start time; the
    // executable is `program` unless given.
    void exec(qint64 pid, const QByteArray& program, QString exe = {}) const
    {
        const QString folder = proc() + u'/' + QString::number(pid);
        QFile::remove(folder + QStringLiteral("/exe"));
        write(folder + QStringLiteral("/comm"), program.mid(program.lastIndexOf('/') + 1) + '\n');
        write(folder + QStringLiteral("/cmdline"), program + '\0');
        ASSERT_TRUE(QFile::link(exe.isEmpty() ? QString::fromLatin1(program) : exe, folder + QStringLiteral("/exe")));
    }

    std::vector<std::pair<QString, qint64>> check(LinuxRunningApplications& apps) const
    {
        std::vector<std::pair<QString, qint64>> found;
        for (const RunningApplication& app : apps.runningApplications())
            found.emplace_back(app.bundleIdentifier, app.processIdentifier);
        return found;
    }
    LinuxRunningApplications layer() const { return LinuxRunningApplications(proc(), {data.path()}, QFileInfo(proc()).ownerId()); }

    QTemporaryDir table;

private:
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    void fill(const QString& folder, qint64 pid, const QByteArray& program, double age) const
    {
        timespec now{};
        clock_gettime(CLOCK_BOOTTIME, &now);
        const double ticks = double(sysconf(_SC_CLK_TCK));
        const auto started = qint64((double(now.tv_sec) + now.tv_nsec / 1e9 - age) * ticks);
        // Field 22 is the start time; the name holds a blank and a parenthesis on purpose.
        write(folder + QStringLiteral("/stat"),
              QByteArray::number(pid) + " (a) b) S 1 1 1 0 -1 4194304 1 0 0 0 0 0 0 0 20 0 1 0 "
                  + QByteArray::number(started) + " 1000 100 18446744073709551615\n");
        write(folder + QStringLiteral("/cgroup"), "0::/user.slice\n");
        const QString exe = folder + QStringLiteral("/exe");
        write(folder + QStringLiteral("/comm"), program.mid(program.lastIndexOf('/') + 1) + '\n');
        write(folder + QStringLiteral("/cmdline"), program + '\0');
        ASSERT_TRUE(QFile::link(QString::fromLatin1(program), exe));
    }
};

TEST_F(ChangingProcessTable, ASettledProcessIsReadOnceAndANewProcessUnderItsIdAgain)
{
    installJan();
    start(1000, "/opt/Jan/jan", 30);
    LinuxRunningApplications apps = layer();
    using Found = std::vector<std::pair<QString, qint64>>;
    EXPECT_EQ(check(apps), (Found{{QStringLiteral("jan"), 1000}}));

    // Its files are not read again while it runs (a settled process does not exec anew).
    exec(1000, "/opt/Msty/msty");
    EXPECT_EQ(check(apps), (Found{{QStringLiteral("jan"), 1000}}));

    // Another process that got the same id is read.
    start(1000, "/opt/Msty/msty", 30);
    EXPECT_EQ(check(apps), (Found{{QStringLiteral("msty"), 1000}}));

    // Installing or removing an entry resolves every process again.
    QFile::remove(applications() + QStringLiteral("/msty.desktop"));
    EXPECT_EQ(check(apps), (Found{}));
}

TEST_F(ChangingProcessTable, AYoungProcessIsReadAgainSoThatItsExecIsSeen)
{
    installJan();
    start(1001, "/bin/sh", 1);  // a launcher between fork and exec
    LinuxRunningApplications apps = layer();
    EXPECT_TRUE(check(apps).empty());

    // While it runs the same program, it is not read again.
    exec(1001, "/opt/Jan/jan", QStringLiteral("/bin/sh"));
    EXPECT_TRUE(check(apps).empty());

    // Another program: read again.
    const QString binary = table.filePath(QStringLiteral("jan-binary"));
    QFile(binary).open(QIODevice::WriteOnly);
    exec(1001, "/opt/Jan/jan", binary);
    using Found = std::vector<std::pair<QString, qint64>>;
    EXPECT_EQ(check(apps), (Found{{QStringLiteral("jan"), 1001}}));
}

TEST(LinuxRunningApplications, MissingFoldersGiveNoApplications)
{
    LinuxRunningApplications apps(QStringLiteral("/nonexistent/proc"), {QStringLiteral("/nonexistent/share")});
    EXPECT_TRUE(apps.runningApplications().empty());
}

}  // namespace
}  // namespace tarvel

#include "platform/linux/LinuxRunningApplications.h"

#include "platform/WatchedAIApplications.h"
#include "platform/linux/DesktopEntryText.h"
#include "platform/linux/PackageVersion.h"
#include "platform/linux/SystemFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

using namespace desktop_entry;

namespace {

// Whether a process's short name (its "comm", newline and all) is one of Ollama's programs.
bool isOllamaProgram(std::string_view comm)
{
    static const std::vector<std::string> programs = [] {
        std::vector<std::string> names;
        for (const QString& name : WatchedAIApplications::ollama().processNames)
            names.push_back(name.toStdString());
        return names;
    }();
    if (comm.ends_with('\n'))
        comm.remove_suffix(1);
    return std::find(programs.begin(), programs.end(), comm) != programs.end();
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QString() : path.left(slash);
}

// Flatpak exports an application's desktop entry to <installation>/exports/share/applications
// and installs the application itself under <installation>/app/<id>/current/active/files.
QString flatpakLocation(const QString& id, const QString& desktopFile)
{
    static const QString exports = QStringLiteral("/exports/share/applications/");
    const qsizetype at = desktopFile.lastIndexOf(exports);
    if (at < 0 || desktopFile.indexOf(u'/', at + exports.size()) >= 0)
        return {};
    return desktopFile.left(at) + QStringLiteral("/app/") + id + QStringLiteral("/current/active/files");
}

qint64 modifiedTime(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Field 22 of /proc/<pid>/stat, the process's start in clock ticks since boot; read after
// the last ")", since the name before it may hold blanks and parentheses.
std::optional<quint64> startTicks(const std::string& pidFolder, std::string& buffer)
{
    const auto text = linux_files::readFile(pidFolder + "/stat", buffer);
    if (!text)
        return std::nullopt;
    auto rest = linux_files::processStatFrom(*text, 22);
    return rest ? linux_files::takeUnsigned(*rest) : std::nullopt;
}

// The file a process runs, by device and inode: exec changes it.
std::optional<std::pair<quint64, quint64>> programOfProcess(const std::string& pidFolder)
{
    struct stat st {};
    if (::stat((pidFolder + "/exe").c_str(), &st) != 0)
        return std::nullopt;
    return std::pair{quint64(st.st_dev), quint64(st.st_ino)};
}

// Clock ticks since boot now, on the clock the start times count on.
std::optional<quint64> bootTicksNow()
{
    timespec now {};
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0 || ticksPerSecond <= 0)
        return std::nullopt;
    return quint64(now.tv_sec) * quint64(ticksPerSecond) + quint64(now.tv_nsec) * quint64(ticksPerSecond) / 1'000'000'000u;
}

}  // namespace

LinuxRunningApplications::LinuxRunningApplications(QString procRoot, QStringList dataFolders,
                                                   std::optional<unsigned> user)
    : m_procRoot(std::move(procRoot)), m_dataFolders(std::move(dataFolders)), m_user(user.value_or(::getuid()))
{
}

QStringList LinuxRunningApplications::defaultDataFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    const QString home = QDir::homePath();
    for (const QString& extra : {home + QStringLiteral("/.local/share/flatpak/exports/share"),
                                 QStringLiteral("/var/lib/flatpak/exports/share"),
                                 QStringLiteral("/var/lib/snapd/desktop")}) {
        if (!folders.contains(extra))
            folders << extra;
    }
    return folders;
}

std::vector<LinuxRunningApplications::FolderStamp> LinuxRunningApplications::currentStamps() const
{
    std::vector<FolderStamp> stamps;
    stamps.reserve(m_stamps.size());
    for (const FolderStamp& stamp : m_stamps)
        stamps.push_back({stamp.path, modifiedTime(stamp.path)});
    return stamps;
}

bool LinuxRunningApplications::reloadEntriesIfChanged()
{
    // Installing or removing an application renames files into or out of these folders,
    // which changes their modification times; nothing else needs a new scan.
    if (!m_stamps.empty() && currentStamps() == m_stamps)
        return false;
    loadEntries();
    return true;
}

void LinuxRunningApplications::loadEntries()
{
    m_entries.clear();
    m_byId.clear();
    m_byProgramPath.clear();
    m_byProgramName.clear();
    m_stamps.clear();
    for (const QString& folder : m_dataFolders) {
        const QString applications = folder + QStringLiteral("/applications");
        m_stamps.push_back({applications, modifiedTime(applications)});
        if (m_stamps.back().modified < 0)
            continue;
        QDirIterator folders(applications, QDir::Dirs | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (folders.hasNext())
            m_stamps.push_back({folders.next(), 0});
        QDirIterator files(applications, {QStringLiteral("*.desktop")}, QDir::Files,
                           QDirIterator::Subdirectories);
        std::map<QString, QString> byId;  // sorted, so the scan does not depend on directory order
        while (files.hasNext()) {
            const QString file = files.next();
            QString id = file.mid(applications.size() + 1);
            id.chop(8);
            id.replace(u'/', u'-');
            byId.emplace(id, file);
        }
        for (const auto& [id, file] : byId)
            addEntry(id, file);
    }
    for (FolderStamp& stamp : m_stamps)
        stamp.modified = modifiedTime(stamp.path);
}

void LinuxRunningApplications::addEntry(const QString& id, const QString& file)
{
    // An id found in an earlier folder hides the same id in later ones.
    if (m_byId.contains(id))
        return;
    const auto text = linux_files::readFile(QFile::encodeName(file).toStdString(), m_buffer);
    if (!text)
        return;
    const QHash<QString, QString> keys = keyFileGroup(*text, "Desktop Entry");
    if (keys.value(QStringLiteral("Type")) != u"Application"
        || keys.value(QStringLiteral("Hidden")) == u"true")
        return;
    DesktopEntry entry{id, unescapeValue(keys.value(QStringLiteral("Name"))), file, flatpakLocation(id, file)};
    const qsizetype index = static_cast<qsizetype>(m_entries.size());
    m_byId.insert(id, index);
    for (const QString& key : {QStringLiteral("TryExec"), QStringLiteral("Exec")}) {
        const QString program = programOf(keys.value(key));
        if (program.isEmpty())
            continue;
        // The first entry of a program keeps it: applications often add a second entry for the
        // same program ("<id>-url-handler"), which sorts after the main one and is not what runs.
        if (program.startsWith(u'/')) {
            if (!m_byProgramPath.contains(program))
                m_byProgramPath.insert(program, index);
            if (entry.location.isEmpty())
                entry.location = folderOf(program);
        }
        // Packages often start an application through a link in /usr/bin to the real
        // binary elsewhere, so the program's name identifies it as well as its path.
        if (!m_byProgramName.contains(baseName(program)))
            m_byProgramName.insert(baseName(program), index);
    }
    m_entries.push_back(std::move(entry));
}

const LinuxRunningApplications::DesktopEntry*
LinuxRunningApplications::entryForProgram(const QString& exe, const QString& argv0) const
{
    for (const QString& path : {exe, argv0}) {
        if (path.startsWith(u'/')) {
            if (const auto it = m_byProgramPath.constFind(path); it != m_byProgramPath.cend())
                return &m_entries[std::size_t(*it)];
        }
    }
    for (const QString& path : {exe, argv0}) {
        if (path.isEmpty() || isLauncher(path))
            continue;
        if (const auto it = m_byProgramName.constFind(baseName(path)); it != m_byProgramName.cend())
            return &m_entries[std::size_t(*it)];
    }
    return nullptr;
}

const LinuxRunningApplications::DesktopEntry*
LinuxRunningApplications::entryForUnits(std::string_view cgroup) const
{
    // Any line (cgroup v1 or v2) and any level of the path may hold the application unit;
    // the innermost one decides. Most processes of a walk are new ones that no entry names,
    // so the text is taken apart in place and only an application unit becomes a QString.
    while (const auto line = linux_files::nextLine(cgroup)) {
        const std::size_t pathStart = line->find(":/");
        if (pathStart == std::string_view::npos)
            continue;
        std::string_view path = line->substr(pathStart + 2);
        while (!path.empty()) {
            const std::size_t slash = path.rfind('/');
            const std::string_view unit = slash == std::string_view::npos ? path : path.substr(slash + 1);
            path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
            if (!unit.starts_with("app-"))
                continue;
            for (const QString& id : unitApplicationIds(QString::fromUtf8(unit.data(), qsizetype(unit.size())))) {
                if (const auto it = m_byId.constFind(id); it != m_byId.cend())
                    return &m_entries[std::size_t(*it)];
            }
        }
    }
    return nullptr;
}

std::optional<RunningApplication>
LinuxRunningApplications::application(const std::string& pidFolder, qint64 pid)
{
    std::optional<RunningApplication> found = resolveApplication(pidFolder, pid);
    if (found)
        found->bundleVersion = packageVersion(pidFolder, m_buffer).value_or(QString());
    return found;
}

std::optional<RunningApplication>
LinuxRunningApplications::resolveApplication(const std::string& pidFolder, qint64 pid)
{
    const auto comm = linux_files::readFile(pidFolder + "/comm", m_buffer);
    if (!comm)
        return std::nullopt;
    const bool maybeOllama = isOllamaProgram(*comm);
    // Other users' processes are passed over before anything more is read of them.
    const auto ownProcess = [&] {
        struct stat st {};
        return ::stat(pidFolder.c_str(), &st) == 0 && st.st_uid == m_user;
    };
    if (!maybeOllama && !ownProcess())
        return std::nullopt;

    const auto cmdlineText = linux_files::readFile(pidFolder + "/cmdline", m_buffer);
    if (!cmdlineText || cmdlineText->empty())
        return std::nullopt;  // kernel threads and zombies
    // Only the program and its first argument matter: a compiler's command line holds
    // hundreds more.
    const std::string_view argv0Text = linux_files::nulSeparatedField(*cmdlineText, 0);
    const QString argv0 = QString::fromLocal8Bit(argv0Text.data(), qsizetype(argv0Text.size()));
    const bool serves = linux_files::nulSeparatedField(*cmdlineText, 1) == "serve";
    const QString exe = linux_files::programPath(pidFolder);

    if (maybeOllama && serves) {
        const QString program = exe.isEmpty() ? argv0 : exe;
        const WatchedAIApplication& ollama = WatchedAIApplications::ollama();
        return RunningApplication{ollama.linuxDesktopIds.value(0), ollama.displayName, pid,
                                  program.startsWith(u'/') ? folderOf(program) : QString()};
    }

    if (maybeOllama && !ownProcess())
        return std::nullopt;

    if (const auto info = linux_files::readFile(pidFolder + "/root/.flatpak-info", m_buffer)) {
        const QString id = keyFileGroup(*info, "Application").value(QStringLiteral("name"));
        if (!id.isEmpty()) {
            QString location = keyFileGroup(*info, "Instance").value(QStringLiteral("app-path"));
            const auto it = m_byId.constFind(id);
            const DesktopEntry* entry = it == m_byId.cend() ? nullptr : &m_entries[std::size_t(*it)];
            if (location.isEmpty() && entry)
                location = entry->location.isEmpty() ? folderOf(entry->file) : entry->location;
            return RunningApplication{id, entry ? entry->name : QString(), pid, location};
        }
    }

    if (auto app = appImageApplication(pidFolder, pid, exe))
        return app;

    if (const DesktopEntry* entry = entryForProgram(exe, argv0)) {
        const QString location = !entry->location.isEmpty() ? entry->location
                                 : !exe.isEmpty()           ? folderOf(exe)
                                                            : folderOf(entry->file);
        return RunningApplication{entry->id, entry->name, pid, location};
    }

    if (const auto cgroup = linux_files::readFile(pidFolder + "/cgroup", m_buffer)) {
        if (const DesktopEntry* entry = entryForUnits(*cgroup)) {
            const QString location = entry->location.isEmpty() ? folderOf(entry->file) : entry->location;
            return RunningApplication{entry->id, entry->name, pid, location};
        }
    }
    return std::nullopt;
}

std::optional<RunningApplication>
LinuxRunningApplications::appImageApplication(const std::string& pidFolder, qint64 pid, const QString& exe)
{
    // An AppImage runs from its own mount, "/tmp/.mount_<name><random>", whose top level holds
    // the desktop entry the application ships: that entry names it, whether or not the user
    // has integrated the AppImage into the menus.
    const QString mount = appImageMountFolder(exe);
    if (mount.isEmpty())
        return std::nullopt;

    auto found = m_appImageEntries.find(mount);
    if (found == m_appImageEntries.end()) {
        DesktopEntry entry;
        const QDir top(QFile::decodeName(QByteArray::fromStdString(pidFolder + "/root")) + mount);
        const QStringList files = top.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        if (!files.isEmpty()) {
            if (const auto text = linux_files::readFile(QFile::encodeName(top.filePath(files.first())).toStdString(), m_buffer)) {
                entry.id = files.first().chopped(8);
                entry.name = unescapeValue(keyFileGroup(*text, "Desktop Entry").value(QStringLiteral("Name")));
            }
        }
        // The AppImage file itself is where the application is installed.
        if (const auto environment = linux_files::readFile(pidFolder + "/environ", m_buffer)) {
            for (const QByteArray& variable : QByteArray(environment->data(), qsizetype(environment->size())).split('\0')) {
                if (variable.startsWith("APPIMAGE=/"))
                    entry.location = folderOf(QFile::decodeName(variable.mid(9)));
            }
        }
        if (entry.location.isEmpty())
            entry.location = mount;
        found = m_appImageEntries.insert(mount, entry);
    }
    if (found->id.isEmpty())
        return std::nullopt;
    return RunningApplication{found->id, found->name, pid, found->location};
}

std::vector<RunningApplication> LinuxRunningApplications::runningApplications()
{
    // A mount lives as long as its AppImage runs; what is learnt of it serves one check.
    m_appImageEntries.clear();
    // What a process resolved to depends on the entries.
    if (reloadEntriesIfChanged())
        m_known.clear();

    // The folder's inode number comes with the listing: a process still running under the
    // same entry costs no read at all.
    std::vector<std::pair<qint64, quint64>>& processes = m_listing;
    processes.clear();
    const std::string root = QFile::encodeName(m_procRoot).toStdString();
    if (DIR* dir = ::opendir(root.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            if (const auto pid = linux_files::processIdOf(item->d_name))
                processes.emplace_back(*pid, quint64(item->d_ino));
        }
        ::closedir(dir);
    }
    // The kernel lists processes in id order already; sorting is only the fallback.
    if (!std::is_sorted(processes.begin(), processes.end()))
        std::sort(processes.begin(), processes.end());

    const std::optional<quint64> now = bootTicksNow();
    const quint64 settledTicks = quint64(settledAgeSeconds * double(::sysconf(_SC_CLK_TCK)));
    // Every process is kept where it is between walks: most of a walk is processes seen
    // before, and moving each into a new table would cost more than reading the listing.
    const quint64 walk = ++m_walks;
    std::vector<RunningApplication> applications;
    QSet<QString> seen;
    for (const auto& [pid, inode] : processes) {
        const auto [it, added] = m_known.try_emplace(pid);
        KnownProcess& process = it->second;
        const bool sameEntry = !added && process.inode == inode;
        if (!(sameEntry && process.settled)) {
            const std::string folder = root + '/' + std::to_string(pid);
            const std::optional<quint64> started = sameEntry ? process.startTicks : startTicks(folder, m_buffer);
            const auto program = programOfProcess(folder);
            const bool samePrograms = !added && program && process.program == program && started
                                      && process.startTicks == started;
            // The same process still running the same program (a young one, or one the
            // kernel listed under a new entry): what it resolved to stands.
            if (!samePrograms)
                process.application = application(folder, pid);
            process.inode = inode;
            process.startTicks = started;
            process.program = program;
            process.settled = started && now && *now >= *started + settledTicks;
        }
        process.seenIn = walk;
        // Walking in process-id order keeps each application's lowest process.
        if (process.application && !seen.contains(process.application->bundleIdentifier)) {
            seen.insert(process.application->bundleIdentifier);
            applications.push_back(*process.application);
        }
    }
    std::erase_if(m_known, [walk](const auto& known) { return known.second.seenIn != walk; });
    return applications;
}

}  // namespace tarvel

#include "platform/linux/LinuxRunningApplications.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

// Reads a small file whole; none when it cannot be opened or read.
std::optional<std::string_view> readSmallFile(const std::string& path, std::string& buffer)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    buffer.clear();
    char chunk[4096];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        if (buffer.size() > (1u << 20)) {  // no file read here is anywhere near this
            failed = true;
            break;
        }
    }
    ::close(fd);
    if (failed)
        return std::nullopt;
    return std::string_view(buffer);
}

QString linkTarget(const std::string& path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
        return {};
    QString text = QString::fromLocal8Bit(target, n);
    // The kernel marks an executable replaced on disk (an upgrade while it runs).
    if (text.endsWith(QStringLiteral(" (deleted)")))
        text.chop(10);
    return text;
}

QString baseName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QString() : path.left(slash);
}

// The keys of one [group] of a desktop-entry style key file, values as written.
QHash<QString, QString> keyFileGroup(std::string_view text, std::string_view group)
{
    QHash<QString, QString> values;
    bool inGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            if (inGroup)
                break;
            inGroup = line.size() == group.size() + 2 && line.substr(1, group.size()) == group
                      && line.back() == ']';
            continue;
        }
        if (!inGroup)
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        const QString name = QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
        if (!values.contains(name))  // the first occurrence of a key wins
            values.insert(name, QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    }
    return values;
}

// Undoes the escapes of a desktop-entry string value (\s \n \t \r \\).
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else
            out += next;
    }
    return out;
}

// Splits an Exec line into its arguments: blanks separate them, double quotes group them,
// and inside quotes a backslash escapes the next character.
QStringList execArguments(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool hasToken = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuotes) {
            if (c == u'"')
                inQuotes = false;
            else if (c == u'\\' && i + 1 < exec.size())
                current += exec[++i];
            else
                current += c;
        } else if (c == u'"') {
            inQuotes = true;
            hasToken = true;
        } else if (c == u' ' || c == u'\t') {
            if (hasToken)
                arguments << current;
            current.clear();
            hasToken = false;
        } else {
            current += c;
            hasToken = true;
        }
    }
    if (hasToken)
        arguments << current;
    return arguments;
}

// Programs that run something else: their name says nothing about which application runs.
bool isLauncher(const QString& program)
{
    static const QSet<QString> launchers = {
        QStringLiteral("sh"),      QStringLiteral("bash"),    QStringLiteral("dash"),
        QStringLiteral("zsh"),     QStringLiteral("env"),     QStringLiteral("python"),
        QStringLiteral("python3"), QStringLiteral("perl"),    QStringLiteral("java"),
        QStringLiteral("node"),    QStringLiteral("electron"), QStringLiteral("flatpak"),
        QStringLiteral("snap"),    QStringLiteral("xdg-open"), QStringLiteral("gio"),
        QStringLiteral("wine"),    QStringLiteral("mono"),    QStringLiteral("gjs"),
        QStringLiteral("pkexec"),  QStringLiteral("sudo"),
    };
    return launchers.contains(baseName(program));
}

// The program an Exec (or TryExec) line starts, past a leading "env VAR=value ..." prefix;
// empty when it is a launcher that runs something else.
QString programOf(const QString& exec)
{
    QStringList arguments = execArguments(unescapeValue(exec));
    if (!arguments.isEmpty() && baseName(arguments.first()) == u"env") {
        arguments.removeFirst();
        while (!arguments.isEmpty()
               && (arguments.first().contains(u'=') || arguments.first().startsWith(u'-')))
            arguments.removeFirst();
    }
    if (arguments.isEmpty() || isLauncher(arguments.first()))
        return {};
    return arguments.first();
}

// Undoes systemd's unit-name escaping ("\x2d" for "-").
QString unescapeUnitName(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 3 < text.size() && text[i + 1] == u'x') {
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The desktop-file ids a systemd application unit name may stand for, most likely first:
// "app-<launcher>-<id>-<n>.scope", "app-<id>-<n>.scope", "app-<launcher>-<id>@<n>.service",
// "app-<launcher>-<id>.service". Ids have their own dashes escaped, launchers have none.
QStringList unitApplicationIds(const QString& unit)
{
    if (!unit.startsWith(QStringLiteral("app-")))
        return {};
    QString rest = unit.mid(4);
    if (rest.endsWith(QStringLiteral(".scope"))) {
        rest.chop(6);
        const qsizetype dash = rest.lastIndexOf(u'-');
        if (dash <= 0)
            return {};
        rest.truncate(dash);
    } else if (rest.endsWith(QStringLiteral(".service"))) {
        rest.chop(8);
        const qsizetype at = rest.indexOf(u'@');
        if (at >= 0)
            rest.truncate(at);
    } else {
        return {};
    }
    if (rest.isEmpty())
        return {};
    QStringList ids;
    const qsizetype dash = rest.indexOf(u'-');
    if (dash > 0 && dash + 1 < rest.size())
        ids << unescapeUnitName(rest.mid(dash + 1));
    ids << unescapeUnitName(rest);
    return ids;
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

void LinuxRunningApplications::reloadEntriesIfChanged()
{
    // Installing or removing an application renames files into or out of these folders,
    // which changes their modification times; nothing else needs a new scan.
    if (!m_stamps.empty() && currentStamps() == m_stamps)
        return;
    loadEntries();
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
    const auto text = readSmallFile(QFile::encodeName(file).toStdString(), m_buffer);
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
        if (program.startsWith(u'/')) {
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
LinuxRunningApplications::entryForUnits(const std::string& cgroup) const
{
    // Any line (cgroup v1 or v2) and any level of the path may hold the application unit;
    // the innermost one decides.
    const QString text = QString::fromUtf8(cgroup.data(), static_cast<qsizetype>(cgroup.size()));
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype pathStart = line.indexOf(QStringLiteral(":/"));
        if (pathStart < 0)
            continue;
        QStringList parts = line.mid(pathStart + 2).split(u'/', Qt::SkipEmptyParts);
        std::reverse(parts.begin(), parts.end());
        for (const QString& unit : parts) {
            for (const QString& id : unitApplicationIds(unit)) {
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
    const auto comm = readSmallFile(pidFolder + "/comm", m_buffer);
    if (!comm)
        return std::nullopt;
    const bool maybeOllama = *comm == "ollama\n" || *comm == "ollama";
    // Other users' processes are passed over before anything more is read of them.
    const auto ownProcess = [&] {
        struct stat st {};
        return ::stat(pidFolder.c_str(), &st) == 0 && st.st_uid == m_user;
    };
    if (!maybeOllama && !ownProcess())
        return std::nullopt;

    const auto cmdlineText = readSmallFile(pidFolder + "/cmdline", m_buffer);
    if (!cmdlineText || cmdlineText->empty())
        return std::nullopt;  // kernel threads and zombies
    const QList<QByteArray> argv = QByteArray(cmdlineText->data(), qsizetype(cmdlineText->size()))
                                       .split('\0');
    const QString argv0 = QString::fromLocal8Bit(argv.value(0));
    const QString exe = linkTarget(pidFolder + "/exe");

    if (maybeOllama && argv.value(1) == "serve") {
        const QString program = exe.isEmpty() ? argv0 : exe;
        return RunningApplication{QString::fromLatin1(ollamaIdentifier),
                                  QString::fromLatin1(ollamaName), pid,
                                  program.startsWith(u'/') ? folderOf(program) : QString()};
    }

    if (maybeOllama && !ownProcess())
        return std::nullopt;

    if (const auto info = readSmallFile(pidFolder + "/root/.flatpak-info", m_buffer)) {
        const QString id = keyFileGroup(*info, "Application").value(QStringLiteral("name"));
        if (!id.isEmpty()) {
            QString location = keyFileGroup(*info, "Instance").value(QStringLiteral("app-path"));
            const auto it = m_byId.constFind(id);
            const DesktopEntry* entry = it == m_byId.cend() ? nullptr : &m_entries[std::size_t(*it)];
            if (location.isEmpty() && entry)
                location = folderOf(entry->file);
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

    if (const auto cgroup = readSmallFile(pidFolder + "/cgroup", m_buffer)) {
        if (const DesktopEntry* entry = entryForUnits(std::string(*cgroup))) {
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
    static const QString marker = QStringLiteral("/.mount_");
    const qsizetype at = exe.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    const qsizetype end = exe.indexOf(u'/', at + marker.size());
    if (end < 0)
        return std::nullopt;
    const QString mount = exe.left(end);

    auto found = m_appImageEntries.find(mount);
    if (found == m_appImageEntries.end()) {
        DesktopEntry entry;
        const QDir top(QFile::decodeName(QByteArray::fromStdString(pidFolder + "/root")) + mount);
        const QStringList files = top.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        if (!files.isEmpty()) {
            if (const auto text = readSmallFile(QFile::encodeName(top.filePath(files.first())).toStdString(), m_buffer)) {
                entry.id = files.first().chopped(8);
                entry.name = unescapeValue(keyFileGroup(*text, "Desktop Entry").value(QStringLiteral("Name")));
            }
        }
        // The AppImage file itself is where the application is installed.
        if (const auto environment = readSmallFile(pidFolder + "/environ", m_buffer)) {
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
    reloadEntriesIfChanged();

    std::vector<qint64> pids;
    const std::string root = QFile::encodeName(m_procRoot).toStdString();
    if (DIR* dir = ::opendir(root.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            const std::string_view name(item->d_name);
            if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            bool ok = false;
            const qint64 pid = QByteArray(item->d_name).toLongLong(&ok);
            if (ok)
                pids.push_back(pid);
        }
        ::closedir(dir);
    }
    std::sort(pids.begin(), pids.end());

    std::vector<RunningApplication> applications;
    QSet<QString> seen;
    for (const qint64 pid : pids) {
        auto app = application(root + '/' + std::to_string(pid), pid);
        // Walking in process-id order keeps each application's lowest process.
        if (app && !seen.contains(app->bundleIdentifier)) {
            seen.insert(app->bundleIdentifier);
            applications.push_back(std::move(*app));
        }
    }
    return applications;
}

}  // namespace tarvel

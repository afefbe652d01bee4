#pragma once

#include "platform/RunningApplications.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvel {

// The user's running applications, found from the process table:
// - a Flatpak sandbox names its application in /proc/<pid>/root/.flatpak-info;
// - an AppImage runs from its own mount, which holds the desktop entry it ships;
// - a process whose executable (or argv[0]) is the program of an installed desktop entry
//   belongs to that entry;
// - otherwise the systemd unit the desktop launched it in ("app-<launcher>-<id>-<n>.scope",
//   "app-<id>-<n>.scope", "app-<launcher>-<id>@<n>.service") names its desktop entry.
// A running Ollama server ("ollama serve"), which Linux installs as a daemon without a
// desktop entry, is presented as the application "Ollama" with the identifier "ollama".
// Only the user's own processes count, except the Ollama server, which often runs as its own
// system user.
// What a process resolved to is remembered for as long as it runs: a check lists the
// process table and reads only processes it has not seen (a new process id, or an id whose
// process started anew); of a process young enough to be between fork and exec it looks
// only at the program it runs, and reads it again once that changed.
class LinuxRunningApplications : public RunningApplications {
public:
    // procRoot: the folder holding the per-process folders ("/proc").
    // dataFolders: XDG data folders, highest precedence first; their "applications"
    // sub-folders hold the desktop entries.
    // user: whose processes count (the process's own user when not given).
    explicit LinuxRunningApplications(QString procRoot = QStringLiteral("/proc"),
                                      QStringList dataFolders = defaultDataFolders(),
                                      std::optional<unsigned> user = std::nullopt);

    std::vector<RunningApplication> runningApplications() override;

    // $XDG_DATA_HOME, $XDG_DATA_DIRS, then the Flatpak and Snap export folders.
    static QStringList defaultDataFolders();

    // Until a process is this old its program is looked at in every check: it may still
    // have been its launcher's copy, before exec made it the application.
    static constexpr double settledAgeSeconds = 10;

private:
    struct DesktopEntry {
        QString id;
        QString name;
        QString file;
        // Where the application is installed, when the entry says: the folder of an absolute
        // Exec (or TryExec) program, or the application folder of a Flatpak export.
        QString location;
    };
    struct FolderStamp {
        QString path;
        qint64 modified = -1;
        bool operator==(const FolderStamp&) const = default;
    };

    // True when the entries were read anew.
    bool reloadEntriesIfChanged();
    std::vector<FolderStamp> currentStamps() const;
    void loadEntries();
    void addEntry(const QString& id, const QString& file);

    // What a process is, with the version its package declares.
    std::optional<RunningApplication> application(const std::string& pidFolder, qint64 pid);
    std::optional<RunningApplication> resolveApplication(const std::string& pidFolder, qint64 pid);
    std::optional<RunningApplication> appImageApplication(const std::string& pidFolder, qint64 pid,
                                                          const QString& exe);
    const DesktopEntry* entryForProgram(const QString& exe, const QString& argv0) const;
    const DesktopEntry* entryForUnits(std::string_view cgroup) const;

    QString m_procRoot;
    QStringList m_dataFolders;
    unsigned m_user;
    std::vector<FolderStamp> m_stamps;
    std::vector<DesktopEntry> m_entries;
    QHash<QString, qsizetype> m_byId;
    QHash<QString, qsizetype> m_byProgramPath;
    QHash<QString, qsizetype> m_byProgramName;
    QHash<QString, DesktopEntry> m_appImageEntries;  // by mount folder, for one check
    std::string m_buffer;

    // A process as last seen: its folder's inode number (a new one for a new process of the
    // same id), its start time in clock ticks since boot (none when unreadable), and what it
    // resolved to.
    struct KnownProcess {
        quint64 inode = 0;
        std::optional<quint64> startTicks;
        bool settled = false;  // seen past settledAgeSeconds, running the program it resolved with
        std::optional<std::pair<quint64, quint64>> program;  // device and inode of its executable
        std::optional<RunningApplication> application;
        quint64 seenIn = 0;  // the number of the last walk that listed it
    };
    std::unordered_map<qint64, KnownProcess> m_known;
    quint64 m_walks = 0;
    std::vector<std::pair<qint64, quint64>> m_listing;  // kept between walks for its room
};

}  // namespace tarvel

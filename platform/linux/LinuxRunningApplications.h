#pragma once

#include "platform/RunningApplications.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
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

    static constexpr const char* ollamaIdentifier = "ollama";
    static constexpr const char* ollamaName = "Ollama";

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

    void reloadEntriesIfChanged();
    std::vector<FolderStamp> currentStamps() const;
    void loadEntries();
    void addEntry(const QString& id, const QString& file);

    std::optional<RunningApplication> application(const std::string& pidFolder, qint64 pid);
    std::optional<RunningApplication> appImageApplication(const std::string& pidFolder, qint64 pid,
                                                          const QString& exe);
    const DesktopEntry* entryForProgram(const QString& exe, const QString& argv0) const;
    const DesktopEntry* entryForUnits(const std::string& cgroup) const;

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
};

}  // namespace tarvel

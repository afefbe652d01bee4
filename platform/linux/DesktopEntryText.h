#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <string_view>

// The text formats that name applications on a Linux desktop: desktop entries (and the
// key files Flatpak writes in the same form) and the systemd units desktops start
// applications in.
namespace tarvel::desktop_entry {

// The last component of a path.
QString baseName(const QString& path);

// The keys of one [group] of a key file, values as written; the first of a repeated key wins.
QHash<QString, QString> keyFileGroup(std::string_view text, std::string_view group);

// Undoes the escapes of a string value (\s \n \t \r \\).
QString unescapeValue(const QString& value);

// Splits an Exec line into its arguments: blanks separate them, double quotes group them,
// and inside quotes a backslash escapes the next character.
QStringList execArguments(const QString& exec);

// Programs that run something else (shells, interpreters, sandbox launchers): their name
// says nothing about which application runs. A version after the name ("python3.11") does
// not change that.
bool isLauncher(const QString& program);

// The program an Exec (or TryExec) value starts, past a leading "env VAR=value ..." prefix;
// empty when it is a launcher.
QString programOf(const QString& exec);

// The desktop-file ids a systemd application unit name may stand for, most likely first:
// "app-<launcher>-<id>-<n>.scope", "app-<id>-<n>.scope", "app-<launcher>-<id>@<n>.service",
// "app-<launcher>-<id>.service". Ids have their dashes escaped ("\x2d"), launchers have none.
QStringList unitApplicationIds(const QString& unit);

}  // namespace tarvel::desktop_entry

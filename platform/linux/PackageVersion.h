#pragma once

#include <QString>

#include <optional>
#include <string>

namespace tarvel {

// The version a running process's package declares: a Snap's SNAP_VERSION, a Flatpak's
// release in its metainfo, or an AppImage's X-AppImage-Version in the desktop entry at the
// root of its mount (named by APPDIR, else by its program path, as appImageMountFolder
// finds it); none when its packaging says none. processFolder is the process's
// folder under proc ("/proc/1234"); buffer is scratch space for reading. The text is as
// packageVersionText leaves it.
std::optional<QString> packageVersion(const std::string& processFolder, std::string& buffer);

// The AppImage mount a program runs from: "/tmp/.mount_<name><random>" of
// "/tmp/.mount_<name><random>/bin/app"; empty when the program is not inside one.
QString appImageMountFolder(const QString& programPath);

// Version text as it may be shown: whatever a process's environment or its package files
// hold is outside input, so control characters (escape sequences included) and the
// characters that reorder text (direction overrides, embeddings, isolates and marks) are
// removed, undecodable bytes already came as U+FFFD and are removed too, white space is
// trimmed, and at most maximumVersionLength characters are kept. Empty text: none.
std::optional<QString> packageVersionText(const QString& text);

constexpr qsizetype maximumVersionLength = 64;

}  // namespace tarvel

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tarvel {

// What a path names (after following links): enough to tell whether a file changed
// without reading it.
struct FileStamp {
    bool isRegular = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;  // nanoseconds since the epoch
    quint64 inode = 0;

    bool operator==(const FileStamp&) const = default;
};

// None when nothing is at path or it cannot be examined.
std::optional<FileStamp> fileStamp(const QString& path);

// Replaces path with a regular file holding exactly data, or leaves whatever was there
// untouched. The text goes to a new file in the same folder; every write is checked and
// the file synced before it is renamed over path, so neither a full disk nor a crash
// leaves a cut file behind. A link at path is replaced, never written through.
// Returns the error text on failure, none on success.
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data);

}  // namespace tarvel

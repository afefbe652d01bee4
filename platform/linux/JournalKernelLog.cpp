/*
 * Reads kernel messages from the systemd journal and passes them one at a time to a visitor.
 * readSince opens either the local system journal or the given files, narrows it to the kernel
 * transport, seeks to the start time and walks forward. The journal is opened anew for each call,
 * so no position is kept between calls; each message carries its cursor instead.
 */
#include "platform/linux/JournalKernelLog.h"

#include <QFile>
#include <QTimeZone>

#include <cstdlib>
#include <memory>
#include <string>
#include <systemd/sd-journal.h>
#include <vector>

namespace tarvel {

namespace {

struct JournalCloser {
    void operator()(sd_journal* journal) const { sd_journal_close(journal); }
};

// The journal returns a field as "NAME=value"; the part after the first equals sign is handed
// back. The view points into the journal's memory and must be copied before the journal moves to
// another entry.
std::optional<std::string_view> field(sd_journal* journal, const char* name)
{
    const void* data = nullptr;
    std::size_t length = 0;
    if (sd_journal_get_data(journal, name, &data, &length) < 0)
        return std::nullopt;
    std::string_view text(static_cast<const char*>(data), length);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return text.substr(equals + 1);
}

}  // namespace

JournalKernelLog::JournalKernelLog(QStringList files) : m_files(std::move(files)) {}

bool JournalKernelLog::readSince(const QDateTime& since, const std::function<void(const KernelLogMessage&)>& visit)
{
    sd_journal* opened = nullptr;
    if (m_files.isEmpty()) {
        if (sd_journal_open(&opened, SD_JOURNAL_LOCAL_ONLY | SD_JOURNAL_SYSTEM) < 0)
            return false;
    } else {
        std::vector<std::string> paths;
        for (const QString& file : m_files)
            paths.push_back(QFile::encodeName(file).toStdString());
        // Collected once paths is complete: growing that vector moves its strings and could leave
        // earlier pointers dangling.
        std::vector<const char*> pointers;
        for (const std::string& path : paths)
            pointers.push_back(path.c_str());
        pointers.push_back(nullptr);
        if (sd_journal_open_files(&opened, pointers.data(), 0) < 0)
            return false;
    }
    std::unique_ptr<sd_journal, JournalCloser> journal(opened);
    // Opening succeeds even when no file could be read; a user outside the journal's groups
    // sees no files at all.
    if (m_files.isEmpty() && sd_journal_has_persistent_files(journal.get()) <= 0 &&
        sd_journal_has_runtime_files(journal.get()) <= 0)
        return false;
    if (sd_journal_add_match(journal.get(), "_TRANSPORT=kernel", 0) < 0)
        return false;
    const qint64 sinceMs = since.toMSecsSinceEpoch();
    // A time before 1970 becomes 0 rather than wrapping to a huge unsigned value.
    const quint64 sinceUsec = sinceMs > 0 ? quint64(sinceMs) * 1000 : 0;
    if (sd_journal_seek_realtime_usec(journal.get(), sinceUsec) < 0)
        return false;
    while (sd_journal_next(journal.get()) > 0) {
        uint64_t usec = 0;
        // Entries need not be in wall-clock order, since the clock can be set back, so the seek
        // alone does not keep out older ones.
        if (sd_journal_get_realtime_usec(journal.get(), &usec) < 0 || usec < sinceUsec)
            continue;
        const auto message = field(journal.get(), "MESSAGE");
        if (!message)
            continue;
        char* cursor = nullptr;
        if (sd_journal_get_cursor(journal.get(), &cursor) < 0)
            continue;
        KernelLogMessage entry;
        entry.text = QString::fromUtf8(message->data(), qsizetype(message->size()));
        entry.time = QDateTime::fromMSecsSinceEpoch(qint64(usec / 1000), QTimeZone::utc());
        entry.cursor = QByteArray(cursor);
        // The cursor string is allocated for the caller, and entry holds its own copy by now.
        std::free(cursor);
        visit(entry);
    }
    return true;
}

}  // namespace tarvel

/*
 * Reads small system files whole and picks values out of their text. The readers fill storage
 * owned by the caller and return views into it, and the parsers return further views into the same
 * text, so nothing is copied until a number or QString is made. A view therefore lasts only until
 * its storage is reused or freed. Parsers that take the text by reference also move it forward,
 * which lets calls be chained: nextLine cuts off a line, then takeUnsigned consumes its number.
 * Failure is an empty optional or empty text, not an exception.
 */
#include "platform/linux/SystemFiles.h"

#include <QFile>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tarvel::linux_files {

namespace {

constexpr std::size_t largestFile = std::size_t(4) << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Owns one descriptor, so every early return in the readers closes the file. Copying is deleted
// because two owners would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Reads until end of file; procfs hands out its text a page at a time.
// Gives the bytes read, or -1 on a read error, or capacity + 1 when the file does not fit.
qint64 readAll(int fd, char* storage, std::size_t capacity)
{
    std::size_t used = 0;
    for (;;) {
        // With storage full, a read of zero bytes would return 0 and look like end of file.
        // Reading one byte elsewhere tells a file that fits exactly from one that goes on.
        if (used == capacity) {
            char probe;
            ssize_t more = ::read(fd, &probe, 1);
            if (more < 0 && errno == EINTR)
                continue;
            return more == 0 ? qint64(used) : (more < 0 ? -1 : qint64(capacity) + 1);
        }
        ssize_t got = ::read(fd, storage + used, capacity - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            return qint64(used);
        used += std::size_t(got);
    }
}

}  // namespace

std::string underRoot(const QString& root, std::string_view relative)
{
    std::string path = QFile::encodeName(root).toStdString();
    // Exactly one slash ends up at the join: roots "/" and "" both turn "/proc/stat" into
    // "/proc/stat", and "/tmp/r" gives "/tmp/r/proc/stat".
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    while (!relative.empty() && relative.front() == '/')
        relative.remove_prefix(1);
    path.append(relative);
    return path;
}

std::optional<std::string_view> readFileInto(const char* path, char* storage, std::size_t capacity)
{
    FileDescriptor file(path);
    if (file.get() < 0)
        return std::nullopt;
    const qint64 length = readAll(file.get(), storage, capacity);
    // readAll reports a file that does not fit as capacity + 1, which is caught here along with
    // read errors.
    if (length < 0 || quint64(length) > capacity)
        return std::nullopt;
    return std::string_view(storage, std::size_t(length));
}

// The returned view points into buffer, so the next call with the same buffer invalidates it.
std::optional<std::string_view> readFile(const std::string& path, std::string& buffer)
{
    FileDescriptor file(path.c_str());
    if (file.get() < 0)
        return std::nullopt;
    // The size, not just the capacity, sets how much readAll may write, so an empty string has to
    // be resized first.
    if (buffer.size() < 4096)
        buffer.resize(4096);
    for (;;) {
        const qint64 length = readAll(file.get(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (quint64(length) <= buffer.size())
            return std::string_view(buffer.data(), std::size_t(length));
        // Larger than the buffer: read it again from the start into a larger one.
        if (buffer.size() >= largestFile || ::lseek(file.get(), 0, SEEK_SET) != 0)
            return std::nullopt;
        // Starting from 4096 bytes, ten doublings reach the 4 MiB limit; a file that still does
        // not fit then gives none.
        buffer.resize(buffer.size() * 2);
    }
}

QString programPath(const std::string& processFolder)
{
    const std::string link = processFolder + "/exe";
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    // readlink cuts a long target short without an error, so a completely filled array may hold a
    // truncated path and is refused.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
        return {};
    QString text = QString::fromLocal8Bit(target, n);
    // The mark is ten characters long, counting its leading blank.
    if (text.endsWith(QStringLiteral(" (deleted)")))
        text.chop(10);
    return text;
}

std::optional<qint64> processIdOf(std::string_view name)
{
    qint64 pid = 0;
    const char* end = name.data() + name.size();
    const auto [stop, error] = std::from_chars(name.data(), end, pid);
    // The digits must be the entire name and the number above zero, so "self", "12a" and "0" all
    // give none.
    if (name.empty() || error != std::errc() || stop != end || pid <= 0)
        return std::nullopt;
    return pid;
}

std::string_view nulSeparatedField(std::string_view text, int index)
{
    // Each round drops one field and its NUL: for "a", "b", "c" and index 1, one round leaves the
    // text starting at "b".
    for (int i = 0; i < index; ++i) {
        const std::size_t end = text.find('\0');
        if (end == std::string_view::npos)
            return {};
        text.remove_prefix(end + 1);
    }
    return text.substr(0, text.find('\0'));
}

std::optional<std::string_view> nextLine(std::string_view& text)
{
    if (text.empty())
        return std::nullopt;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A final newline does not produce an extra empty line, but an empty line in the middle is
    // returned as empty text, distinct from none at the end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    return line;
}

std::optional<quint64> takeUnsigned(std::string_view& text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A sign, a missing digit or a number too large for 64 bits gives none; the blanks before it
    // have been skipped even so. On success " 12 kB" yields 12 and leaves " kB".
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    text.remove_prefix(std::size_t(end - text.data()));
    return quint64(value);
}

std::optional<std::string_view> processStatFrom(std::string_view stat, int number)
{
    // memrchr rather than rfind: the name ends near the start of a line of a few hundred
    // bytes, and the generic search walks back to it a byte at a time.
    const void* found = stat.empty() ? nullptr : ::memrchr(stat.data(), ')', stat.size());
    if (!found || number < 3)
        return std::nullopt;
    const std::size_t close = std::size_t(static_cast<const char*>(found) - stat.data());
    // A plain walk over the bytes: it runs for every new process of every walk, and the
    // generic searches cost several times as much on fields of a few digits.
    const char* at = stat.data() + close + 1;
    const char* const end = stat.data() + stat.size();
    // Each round passes one field, starting after the name. For "7 (a) b) S 1 4" and number 4 it
    // passes "S" and returns " 1 4", including the blank in front, which takeUnsigned skips.
    for (int field = 3; field < number; ++field) {
        while (at != end && *at == ' ')
            ++at;
        if (at == end)
            return std::nullopt;
        while (at != end && *at != ' ')
            ++at;
        if (at == end)
            return std::nullopt;
    }
    return std::string_view(at, std::size_t(end - at));
}

std::optional<quint64> meminfoBytes(std::string_view meminfo, std::string_view key)
{
    while (auto line = nextLine(meminfo)) {
        // Requiring the colon right after the key stops "Swap" from matching "SwapTotal:". The
        // length test comes first so that the index stays inside the line.
        if (line->size() <= key.size() || line->substr(0, key.size()) != key || (*line)[key.size()] != ':')
            continue;
        std::string_view rest = line->substr(key.size() + 1);
        const auto value = takeUnsigned(rest);
        if (!value)
            return std::nullopt;
        rest = trimmed(rest);
        if (rest.empty())
            return value;  // a count, not a size
        if (rest != "kB")
            return std::nullopt;
        quint64 bytes = 0;
        // "16 kB" gives 16384; a product beyond 64 bits gives none instead of a wrapped value.
        if (__builtin_mul_overflow(*value, quint64(1024), &bytes))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

std::optional<QString> assignmentValue(std::string_view text, std::string_view key)
{
    std::optional<QString> found;
    while (auto line = nextLine(text)) {
        const std::string_view entry = trimmed(*line);
        if (entry.size() <= key.size() || entry.substr(0, key.size()) != key || entry[key.size()] != '=')
            continue;
        std::string_view raw = entry.substr(key.size() + 1);
        std::string value;
        char quote = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const char c = raw[i];
            // A backslash takes the next character literally except inside single quotes, and one
            // at the very end stays as text. A "#" starts a comment only outside quotes and at the
            // start or after a blank: "My Box" # note, with its quotes, gives My Box, while a#b
            // stays whole.
            const bool escapes = quote != '\'' && c == '\\' && i + 1 < raw.size();
            if (escapes)
                value.push_back(raw[++i]);
            else if (quote != 0 && c == quote)
                quote = 0;
            else if (quote == 0 && (c == '"' || c == '\''))
                quote = c;
            else if (quote == 0 && c == '#' && (i == 0 || isBlank(raw[i - 1])))
                break;
            else
                value.push_back(c);
        }
        // The last assignment wins, as in the shell.
        found = QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
    }
    return found;
}

bool isProcessorLine(std::string_view line)
{
    return line.size() > 3 && line.substr(0, 3) == "cpu" && line[3] >= '0' && line[3] <= '9';
}

int processorLineCount(std::string_view stat)
{
    int count = 0;
    while (auto line = nextLine(stat)) {
        if (isProcessorLine(*line))
            ++count;
    }
    return count;
}

}  // namespace tarvel::linux_files

#pragma once

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Small helpers for the Linux readers: whole-file reads of procfs/sysfs/etc files without
// Qt's file machinery (they run every 2 seconds), and the few text formats those files use.
namespace tarvel::linux_files {

// root (a folder, "/" for the live system) joined with a path inside it, as a local 8-bit path.
std::string underRoot(const QString& root, std::string_view relative);

// Reads the whole file into storage (at most capacity bytes); the text read, or none when the
// file cannot be opened or read or does not fit.
std::optional<std::string_view> readFileInto(const char* path, char* storage, std::size_t capacity);

// Reads the whole file into buffer, growing it as needed up to 4 MiB; buffer keeps its
// capacity between calls, so a reader that reuses it allocates nothing in the steady state.
std::optional<std::string_view> readFile(const std::string& path, std::string& buffer);

// The program a process runs, from the "exe" link of its folder under proc, without the
// mark the kernel adds when the file was replaced on disk while it runs; empty when the link
// cannot be read.
QString programPath(const std::string& processFolder);

// The process id a folder name of proc stands for; none for any other name.
std::optional<qint64> processIdOf(std::string_view name);

// The NUL-separated field at index (0: the program) of /proc/<pid>/cmdline or environ text;
// empty when there are fewer fields.
std::string_view nulSeparatedField(std::string_view text, int index);

// The next line of text (without its newline), advancing text past it; none at the end.
std::optional<std::string_view> nextLine(std::string_view& text);

// Skips blanks, then parses an unsigned decimal number, advancing text past it.
std::optional<quint64> takeUnsigned(std::string_view& text);

// A /proc/<pid>/stat line from field `number` on (numbered as in proc(5): 1 the pid, 2 the
// name in parentheses, 3 the state); none when the line holds fewer fields. The name may hold
// blanks and ")", so fields are counted from its last ")".
std::optional<std::string_view> processStatFrom(std::string_view stat, int number);

// The value of "Key:   1234 kB" in /proc/meminfo, in bytes; none when absent or malformed.
std::optional<quint64> meminfoBytes(std::string_view meminfo, std::string_view key);

// The value of KEY in a file of shell-style KEY=value lines (os-release, machine-info),
// with its quotes and backslash escapes removed; none when absent.
std::optional<QString> assignmentValue(std::string_view text, std::string_view key);

// Whether a line of /proc/stat is the "cpuN" line of one processor (not the "cpu" total).
bool isProcessorLine(std::string_view line);

// The number of "cpuN" lines of /proc/stat: the processors online.
int processorLineCount(std::string_view stat);

}  // namespace tarvel::linux_files

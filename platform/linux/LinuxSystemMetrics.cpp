/*
 * Turns kernel text tables and file system figures into processor, network, memory, swap and disk
 * numbers. The table readers load the whole file into m_buffer and then consume it line by line or
 * look keys up in it, so a new read must not reuse that buffer while an earlier text is still
 * being walked. A missing or malformed source gives an empty optional rather than partial figures.
 * The interface listing also carries loopback answers from one call to the next, through a pair of
 * lists that it swaps on success.
 */
#include "platform/linux/LinuxSystemMetrics.h"

#include "platform/linux/SystemFiles.h"

#include <QFile>

#include <array>
#include <charconv>
#include <sys/statvfs.h>

namespace tarvel {

using namespace linux_files;

namespace {

constexpr unsigned loopbackFlag = 0x8;  // IFF_LOOPBACK

// "cpuN user nice system idle iowait irq softirq steal guest guest_nice"; guest time is
// already part of user and nice. Kernels before 2.6 give only the first four counters.
std::optional<ProcessorTicks> parseProcessorLine(std::string_view line)
{
    // Drops the "cpuN" label. A line without any blank becomes empty and is then rejected for
    // having no counters.
    line.remove_prefix(line.find_first_of(" \t") == std::string_view::npos ? line.size()
                                                                           : line.find_first_of(" \t"));
    // Counters that the line lacks stay zero, so a four-counter line still adds up.
    std::array<quint64, 8> counters{};
    std::size_t count = 0;
    while (count < counters.size()) {
        const auto value = takeUnsigned(line);
        if (!value)
            break;
        counters[count++] = *value;
    }
    if (count < 4)
        return std::nullopt;
    // What remains after eight counters may only be further numbers. In "cpu0 10 1 5 100 x" four
    // counters are read, but the x rejects the line.
    for (char c : line) {
        if (!(c >= '0' && c <= '9') && c != ' ' && c != '\t' && c != '\r')
            return std::nullopt;
    }
    // For "cpu0 10 1 5 100 7 2 3 4" this gives user 10, system 5+2+3+4 = 14, idle 100+7 = 107 and
    // nice 1.
    const auto [user, nice, system, idle, iowait, irq, softirq, steal] = counters;
    return ProcessorTicks{user, system + irq + softirq + steal, idle + iowait, nice};
}

}  // namespace

LinuxSystemMetrics::LinuxSystemMetrics(const QString& root)
    : m_root(root),
      m_statPath(underRoot(root, "proc/stat")),
      m_netDevPath(underRoot(root, "proc/net/dev")),
      m_meminfoPath(underRoot(root, "proc/meminfo"))
{
}

std::optional<std::vector<ProcessorTicks>> LinuxSystemMetrics::processorTicks()
{
    auto text = readFile(m_statPath, m_buffer);
    if (!text)
        return std::nullopt;
    std::vector<ProcessorTicks> processors;
    while (auto line = nextLine(*text)) {
        if (!isProcessorLine(*line))
            continue;
        auto ticks = parseProcessorLine(*line);
        // One bad line fails the whole reading, because skipping it would move later processors to
        // another index.
        if (!ticks)
            return std::nullopt;
        processors.push_back(*ticks);
    }
    if (processors.empty())
        return std::nullopt;
    return processors;
}

std::optional<std::vector<InterfaceCounters>> LinuxSystemMetrics::interfaceCounters()
{
    auto text = readFile(m_netDevPath, m_buffer);
    if (!text)
        return std::nullopt;
    // Two header lines, then "  name: rx_bytes packets errs drop fifo frame compressed
    // multicast tx_bytes ...". Names never contain ':' or blanks.
    if (!nextLine(*text) || !nextLine(*text))
        return std::nullopt;
    std::vector<InterfaceCounters> interfaces;
    // isLoopback refills this list during the walk. An early return leaves m_loopback as it was,
    // and the partial refill is cleared here next time.
    m_loopbackScratch.clear();
    while (auto line = nextLine(*text)) {
        std::string_view rest = *line;
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = rest.substr(0, colon);
        // For an all-blank name the search returns npos, which min cuts to the name's length, so
        // the name becomes empty and is skipped.
        name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
        if (name.empty())
            continue;
        rest.remove_prefix(colon + 1);
        // Nine columns reach just far enough: index 0 is the received bytes and index 8 the sent
        // bytes.
        std::array<quint64, 9> columns{};
        bool complete = true;
        for (auto& column : columns) {
            const auto value = takeUnsigned(rest);
            if (!value) {
                complete = false;
                break;
            }
            column = *value;
        }
        if (!complete)
            return std::nullopt;
        InterfaceCounters counters;
        counters.name = QString::fromUtf8(name.data(), qsizetype(name.size()));
        counters.isLoopback = isLoopback(name);
        counters.receivedBytes = columns[0];
        counters.sentBytes = columns[8];
        interfaces.push_back(std::move(counters));
    }
    // Only names seen in this walk survive, so an interface that left and came back has its flags
    // read again.
    std::swap(m_loopback, m_loopbackScratch);
    return interfaces;
}

bool LinuxSystemMetrics::isLoopback(std::string_view name)
{
    for (const auto& [known, loopback] : m_loopback) {
        if (known == name) {
            m_loopbackScratch.emplace_back(known, loopback);
            return loopback;
        }
    }
    bool loopback = name == "lo";
    // Interface names are at most 15 bytes and never contain '/', so the path stays inside
    // sys/class/net.
    if (name.size() <= 15 && name.find('/') == std::string_view::npos && name != "." && name != "..") {
        std::string path = underRoot(m_root, "sys/class/net/");
        path.append(name).append("/flags");
        // A local buffer is needed here, since name still points into the table that
        // interfaceCounters is walking in m_buffer.
        std::array<char, 64> storage;
        if (auto flags = readFileInto(path.c_str(), storage.data(), storage.size())) {
            std::string_view text = *flags;
            // from_chars does not accept a "0x" prefix even in base 16: it would stop at the x and
            // yield 0.
            if (text.substr(0, 2) == "0x")
                text.remove_prefix(2);
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
            // Flags "0x1009" have bit 0x8 set and mean loopback, "0x1003" do not. If parsing
            // fails, the answer by name stands.
            if (error == std::errc() && end != text.data())
                loopback = (value & loopbackFlag) != 0;
        }
    }
    m_loopbackScratch.emplace_back(std::string(name), loopback);
    return loopback;
}

std::optional<std::pair<quint64, quint64>> LinuxSystemMetrics::meminfoTotalAndPart(std::string_view totalKey,
                                                                                std::string_view partKey)
{
    auto text = readFile(m_meminfoPath, m_buffer);
    if (!text)
        return std::nullopt;
    const auto total = meminfoBytes(*text, totalKey);
    const auto part = meminfoBytes(*text, partKey);
    if (!total || !part)
        return std::nullopt;
    // Holding the part to the total keeps the subtraction in swapUsage from wrapping below zero.
    return std::pair(*total, std::min(*part, *total));
}

std::optional<MemoryStatistics> LinuxSystemMetrics::memoryStatistics()
{
    const auto values = meminfoTotalAndPart("MemTotal", "MemAvailable");
    if (!values)
        return std::nullopt;
    return MemoryStatistics{values->first, values->second};
}

std::optional<SwapUsage> LinuxSystemMetrics::swapUsage()
{
    const auto values = meminfoTotalAndPart("SwapTotal", "SwapFree");
    if (!values)
        return std::nullopt;
    return SwapUsage{values->first, values->first - values->second};
}

std::optional<FileSystemCapacity> LinuxSystemMetrics::fileSystemCapacity(const QString& path)
{
    const std::string full = underRoot(m_root, QFile::encodeName(path).toStdString());
    struct statvfs attributes {};
    if (::statvfs(full.c_str(), &attributes) != 0)
        return std::nullopt;
    return capacityOf(attributes);
}

// With 1000 blocks, 300 free, 250 of them available and 4096-byte fragments, 700 blocks are used
// (2867200 bytes) and 1024000 bytes are free. The total is their sum, 3891200, which leaves out
// the 50 reserved blocks.
std::optional<FileSystemCapacity> LinuxSystemMetrics::capacityOf(const struct statvfs& attributes)
{
    // A file system that counts more free blocks than it has uses none.
    const quint64 usedBlocks = attributes.f_blocks > attributes.f_bfree ? attributes.f_blocks - attributes.f_bfree : 0;
    quint64 usedBytes = 0;
    FileSystemCapacity capacity;
    // The order matters: the sum in the last step needs both products, and the first overflow ends
    // the chain. Block counts are in units of f_frsize, not f_bsize.
    if (__builtin_mul_overflow(usedBlocks, quint64(attributes.f_frsize), &usedBytes)
        || __builtin_mul_overflow(quint64(attributes.f_bavail), quint64(attributes.f_frsize), &capacity.freeBytes)
        || __builtin_add_overflow(usedBytes, capacity.freeBytes, &capacity.totalBytes))
        return std::nullopt;
    return capacity;
}

}  // namespace tarvel

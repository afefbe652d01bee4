/*
 * Turns kernel thermal files into one pressure level from 0 to 4. Opening lists the zones, their
 * trip files and the throttle counters once, so later readings only open known paths. Each reading
 * first compares the throttle counts with the previous reading, then rates every zone against its
 * trips and keeps the highest result. Every file read goes through one shared buffer, so text from
 * one read must be used up before the next begins.
 */
#include "platform/linux/SysfsThermalPressure.h"

#include "platform/linux/SystemFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <charconv>

namespace tarvel {

namespace {

std::optional<qint64> readMillidegrees(const std::string& path, std::string& buffer)
{
    const auto text = linux_files::readFile(path, buffer);
    if (!text)
        return std::nullopt;
    std::string_view view = *text;
    while (!view.empty() && (view.back() == '\n' || view.back() == ' '))
        view.remove_suffix(1);
    qint64 value = 0;
    // The number must fill the whole text: "45000" passes, while "45000 mC" or an empty file gives
    // none. Negative temperatures are accepted.
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc() || end != view.data() + view.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> listed(const QString& folder, const QString& pattern)
{
    std::vector<std::string> paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({pattern}, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        paths.push_back(QDir(dir.filePath(name)).absolutePath().toStdString());
    return paths;
}

}  // namespace

std::unique_ptr<SysfsThermalPressure> SysfsThermalPressure::open(const QString& root)
{
    const QString base = QDir::cleanPath(root + QStringLiteral("/"));
    std::vector<Zone> zones;
    for (const std::string& folder : listed(base + QStringLiteral("/sys/class/thermal"), QStringLiteral("thermal_zone*"))) {
        Zone zone{folder, {}, std::nullopt};
        for (const std::string& typeFile : listed(QString::fromStdString(folder), QStringLiteral("trip_point_*_type"))) {
            // Dropping the last four characters swaps the ending: "trip_point_0_type" becomes
            // "trip_point_0_temp".
            std::string temperature = typeFile.substr(0, typeFile.size() - 4) + "temp";
            zone.trips.emplace_back(typeFile, std::move(temperature));
        }
        zones.push_back(std::move(zone));
    }
    if (zones.empty())
        return nullptr;
    std::vector<std::string> counters;
    // The digit in the pattern keeps out neighbours such as cpufreq and cpuidle.
    for (const std::string& cpu : listed(base + QStringLiteral("/sys/devices/system/cpu"), QStringLiteral("cpu[0-9]*"))) {
        for (const char* name : {"/thermal_throttle/core_throttle_count", "/thermal_throttle/package_throttle_count"}) {
            if (QFile::exists(QString::fromStdString(cpu + name)))
                counters.push_back(cpu + name);
        }
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<SysfsThermalPressure>(new SysfsThermalPressure(std::move(zones), std::move(counters)));
}

SysfsThermalPressure::SysfsThermalPressure(std::vector<Zone> zones, std::vector<std::string> throttleCounters)
    : m_zones(std::move(zones)), m_throttleCounters(std::move(throttleCounters))
{
}

bool SysfsThermalPressure::throttlingRose()
{
    if (m_throttleCounters.empty())
        return false;
    quint64 total = 0;
    for (const std::string& counter : m_throttleCounters) {
        const auto text = linux_files::readFile(counter, m_buffer);
        std::string_view view = text.value_or(std::string_view());
        total += linux_files::takeUnsigned(view).value_or(0);
    }
    // The first reading has nothing to compare with and reports no rise. Totals of 12, 15 and 15
    // on successive readings give false, true and false. Only the change matters, so a count
    // repeated under several processors does no harm to the sum.
    const bool rose = m_lastThrottleCount && total > *m_lastThrottleCount;
    m_lastThrottleCount = total;
    return rose;
}

// The result refers either to the zone's stored limits or to the caller's partial, so partial must
// live as long as the result is used.
const SysfsThermalPressure::Limits& SysfsThermalPressure::limitsOf(Zone& zone, Limits& partial)
{
    if (zone.limits)
        return *zone.limits;
    // A trip that cannot be read now (a zone still being set up) is tried again next time;
    // meanwhile the trips that could be read count.
    bool complete = true;
    for (const auto& [typeFile, temperatureFile] : zone.trips) {
        const auto trip = readMillidegrees(temperatureFile, m_buffer);
        if (!trip) {
            complete = false;
            continue;
        }
        // This read overwrites the buffer that held the temperature text, which is fine because
        // trip is already a number.
        const auto typeText = linux_files::readFile(typeFile, m_buffer);
        if (!typeText) {
            complete = false;
            continue;
        }
        // Such a trip is skipped without clearing complete, so it does not keep the zone's limits
        // from being stored.
        if (*trip <= 0)
            continue;
        std::string_view type = *typeText;
        while (!type.empty() && type.back() == '\n')
            type.remove_suffix(1);
        // Several trips of one kind collapse to the lowest: active trips at 70000 and 50000 leave
        // 50000.
        auto lowest = [&](std::optional<qint64>& slot) { slot = slot ? std::min(*slot, *trip) : *trip; };
        if (type == "active")
            lowest(partial.active);
        else if (type == "passive")
            lowest(partial.passive);
        else if (type == "hot")
            lowest(partial.hot);
        else if (type == "critical")
            lowest(partial.critical);
    }
    if (!complete)
        return partial;
    zone.limits = partial;
    return *zone.limits;
}

std::optional<quint64> SysfsThermalPressure::level()
{
    // Asked once, before the loop, because each call replaces the stored count: asking per zone
    // would show the rise to the first zone only.
    const bool throttling = throttlingRose();
    std::optional<quint64> highest;
    for (Zone& zone : m_zones) {
        const auto temperature = readMillidegrees(zone.folder + "/temp", m_buffer);
        if (!temperature)
            continue;
        Limits partial;
        const auto& [active, passive, hot, critical] = limitsOf(zone, partial);
        const qint64 t = *temperature;
        quint64 level = 0;
        auto raise = [&level](quint64 to) { level = std::max(level, to); };
        // With a passive trip at 95000 and a critical one at 105000, a zone without throttling is
        // at level 0 at 84 °C, 1 from 85, 2 from 95, 3 from 100 and 4 from 103. A rise in
        // throttling makes it 3 already at 95, and at least 2 at any temperature.
        if ((active && t >= *active) || (passive && t >= *passive - 10'000))
            raise(1);
        if ((passive && t >= *passive) || throttling)
            raise(2);
        if ((hot && t >= *hot - 5'000) || (critical && t >= *critical - 5'000) ||
            (passive && t >= *passive && throttling))
            raise(3);
        if ((hot && t >= *hot) || (critical && t >= *critical - 2'000))
            raise(4);
        // A readable zone at level 0 still sets highest, which keeps "no pressure" apart from
        // "nothing could be read".
        highest = std::max(highest.value_or(0), level);
    }
    return highest;
}

}  // namespace tarvel

/*
 * Holds the texts of the memory-pressure events, gathers the title and detail keys into ordered
 * lists, and takes a finished text apart by its format. The lists use the same constants as the
 * events themselves, but they are put together by hand, so a new key has to be added here to be
 * found by matching.
 */
#include "app/core/events/MonitorEventTexts.h"

namespace tarvel::MonitorEventTexts {

const MemoryPressureTexts& memoryPressure(MemoryPressureState level)
{
    // Indexed by the numeric value of the level, so the order has to be normal, warning, critical.
    static const std::array<MemoryPressureTexts, 3> texts = {{
        {QStringLiteral("メモリープレッシャーがグリーンに戻りました"),
         QStringLiteral("メモリープレッシャー: グリーン（正常） / スワップ使用量: %@")},
        {QStringLiteral("メモリープレッシャーが黄色になりました"),
         QStringLiteral("メモリープレッシャー: イエロー（注意） / スワップ使用量: %@")},
        {QStringLiteral("メモリープレッシャーが赤色になりました"),
         QStringLiteral("メモリープレッシャー: レッド（危険） / スワップ使用量: %@")},
    }};
    return texts[std::size_t(level)];
}

namespace {
constexpr MemoryPressureState pressureLevels[] = {MemoryPressureState::normal, MemoryPressureState::warning,
                                                  MemoryPressureState::critical};
}  // namespace

const QStringList& titleKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (MemoryPressureState level : pressureLevels)
            list << memoryPressure(level).title;
        // The application formats must stay last: "%@を検出" also fits "スワップ使用を検出" and would take
        // "スワップ使用" for the name of an application.
        list << historyRecoveredTitle << monitoringStartedTitle << resourceHighTitle << resourceCheckTitle
             << swapDetectedTitle << swapClearedTitle << swapGrewTitle << applicationFoundTitleFormat
             << applicationStartedTitleFormat << applicationStoppedTitleFormat;
        return list;
    }();
    return keys;
}

const QStringList& detailKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        list << historyRecoveredDetail << monitoringStartedDetail << swapClearedDetail;
        for (MemoryPressureState level : pressureLevels)
            list << memoryPressure(level).detailFormat;
        list << swapInUseDetailFormat << resourceDetailFormat << applicationStartedDetailFormat
             << applicationStoppedDetailFormat;
        return list;
    }();
    return keys;
}

std::optional<QStringList> formatArguments(const QString& format, const QString& text)
{
    // "CPU %@ / ストレージ %@" splits into "CPU ", " / ストレージ " and an empty end. For "CPU 12% / ストレージ
    // 91%" the search starts at 4 and finds the middle part at 7, giving "12%", and the rest gives
    // "91%".
    const QStringList parts = format.split(QStringLiteral("%@"));
    if (!text.startsWith(parts.front()))
        return std::nullopt;
    QStringList arguments;
    qsizetype from = parts.front().size();
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        const qsizetype at = text.indexOf(parts[i], from);
        if (at < 0)
            return std::nullopt;
        arguments << text.mid(from, at - from);
        from = at + parts[i].size();
    }
    if (parts.size() > 1) {
        const QString& last = parts.back();
        // The size check keeps the end from overlapping text already used: "ab%@b" does not match
        // "ab", although that both starts with "ab" and ends with "b". An argument may be empty.
        if (!text.endsWith(last) || text.size() - last.size() < from)
            return std::nullopt;
        arguments << text.mid(from, text.size() - last.size() - from);
    } else if (text.size() != from) {
        return std::nullopt;  // a whole text matches only itself
    }
    return arguments;
}

}  // namespace tarvel::MonitorEventTexts

#pragma once

#include "app/core/LocalMonitorSnapshot.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvel {

// The Japanese key texts of the events the local monitor raises. An event is stored with its
// texts looked up in the language of the moment; showing a stored Japanese event in another
// language matches it against these same keys, so raising and translating cannot drift apart.
// A "%@" stands for an argument filled in after the lookup.
namespace MonitorEventTexts {

inline const QString localMonitorSource = QStringLiteral("ローカル監視");
inline const QString memorySource = QStringLiteral("メモリ");

inline const QString historyRecoveredTitle = QStringLiteral("同日の記録を再開");
inline const QString historyRecoveredDetail =
    QStringLiteral("保存データを読み込めないため、現在時刻から記録を再開（欠損あり）");
inline const QString monitoringStartedTitle = QStringLiteral("監視記録を開始");
inline const QString monitoringStartedDetail = QStringLiteral("CPU・メモリ・ストレージ・通信の記録を開始");

inline const QString resourceHighTitle = QStringLiteral("リソース使用量が高水準");
inline const QString resourceCheckTitle = QStringLiteral("リソース使用量を確認してください");
inline const QString resourceDetailFormat = QStringLiteral("CPU %@ / ストレージ %@");

inline const QString swapDetectedTitle = QStringLiteral("スワップ使用を検出");
inline const QString swapGrewTitle = QStringLiteral("スワップ使用量が大きく増加");
inline const QString swapInUseDetailFormat = QStringLiteral("メモリの一部がディスクへ退避中: %@");
inline const QString swapClearedTitle = QStringLiteral("スワップ使用が解消しました");
inline const QString swapClearedDetail = QStringLiteral("現在のスワップ使用量: 0 B");

// Titles and details of a memory-pressure change, by the level reached (green, yellow, red).
struct MemoryPressureTexts {
    QString title;
    QString detailFormat;  // the swap in use
};
const MemoryPressureTexts& memoryPressure(MemoryPressureState level);

// An application's presence; the argument is its name.
inline const QString applicationFoundTitleFormat = QStringLiteral("%@を検出");
inline const QString applicationStartedTitleFormat = QStringLiteral("%@が起動しました");
inline const QString applicationStoppedTitleFormat = QStringLiteral("%@が終了しました");
inline const QString applicationStartedDetailFormat = QStringLiteral("%@の起動を検出");
inline const QString applicationStoppedDetailFormat = QStringLiteral("%@の終了を検出");

// Every title and every detail key, in the order a stored text is matched against them:
// whole texts before formats, since a whole title may end like a format.
const QStringList& titleKeys();
const QStringList& detailKeys();

// The arguments that make `format` give `text` (each "%@" takes the shortest text up to the
// next fixed part, the last one what remains); none when the text does not have its form.
std::optional<QStringList> formatArguments(const QString& format, const QString& text);

}  // namespace MonitorEventTexts

}  // namespace tarvel

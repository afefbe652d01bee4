/*
 * Turns Japanese source texts, which double as lookup keys, into display texts from one JSON table
 * per language. A lookup resolves the language, searches that language's table and falls back to
 * the key itself; format texts then have their placeholders filled. Stored event titles and
 * details already contain their arguments, so they are first taken apart by their fixed wording to
 * recover the format key, and then go through the same lookup.
 */
#include "app/core/TarvelLocalization.h"

#include "app/core/BundledResources.h"
#include "app/core/JsonSupport.h"
#include "app/core/TarvelLanguage.h"
#include "platform/UserDefaults.h"

#include <QFile>

#include <array>

namespace tarvel {

namespace {

// Reads ":/strings/<language>.json"; a missing or malformed table is empty, so every
// text is shown as its key.
QHash<QString, QString> readTable(TarvelLanguage language)
{
    ensureBundledResources();
    QHash<QString, QString> entries;
    QFile file(QStringLiteral(":/strings/%1.json").arg(language.rawValue()));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, malformed input gives a discarded value, which is not an object,
    // so the check below covers it too.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object())
        return entries;
    for (const auto& [key, value] : root.items()) {
        // Calling get for a string on another type would throw, so such entries are left out.
        if (value.is_string())
            entries.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return entries;
}

}  // namespace

const QHash<QString, QString>& TarvelLocalization::table(TarvelLanguage language)
{
    // The tables are part of the program and never change while it runs, so each is parsed
    // once; the setting that chooses between them is still read at every lookup.
    static const std::array<QHash<QString, QString>, 2> tables = {
        readTable(TarvelLanguage::japanese), readTable(TarvelLanguage::english)};
    // The indexes must follow the order of the array above.
    return tables[language == TarvelLanguage::english ? 1 : 0];
}

TarvelLanguage TarvelLocalization::language() const
{
    return TarvelLanguage::resolved(*m_defaults);
}

QString TarvelLocalization::localized(const QString& key, TarvelLanguage language)
{
    const auto& entries = table(language);
    const auto it = entries.constFind(key);
    return it == entries.cend() ? key : *it;
}

QString TarvelLocalization::localizedFormat(const QString& key, const QStringList& arguments, TarvelLanguage language)
{
    return fillFormat(localized(key, language), arguments);
}

QString TarvelLocalization::localized(const QString& key) const
{
    return localized(key, language());
}

QString TarvelLocalization::fillFormat(const QString& format, const QStringList& arguments)
{
    static const QString placeholder = QStringLiteral("%@");
    QString result;
    result.reserve(format.size() + 16 * arguments.size());
    qsizetype from = 0;
    // The search moves through the format, not the result, so a "%@" inside an argument stays as
    // text. For "CPU %@ / ストレージ %@" the placeholders are found at 4 and 15, and the search resumes
    // at 6 and 17. Arguments beyond the last placeholder are dropped.
    for (const QString& argument : arguments) {
        const qsizetype at = format.indexOf(placeholder, from);
        if (at < 0)
            break;
        result += QStringView(format).mid(from, at - from);
        result += argument;
        from = at + placeholder.size();
    }
    result += QStringView(format).mid(from);
    return result;
}

QString TarvelLocalization::localizedFormat(const QString& key, const QStringList& arguments) const
{
    return fillFormat(localized(key), arguments);
}

QString TarvelLocalization::localizedEventTitle(const QString& title) const
{
    static const QStringList wholeTitles = {
        QStringLiteral("メモリープレッシャーがグリーンに戻りました"),
        QStringLiteral("メモリープレッシャーが黄色になりました"),
        QStringLiteral("メモリープレッシャーが赤色になりました"),
        QStringLiteral("同日の記録を再開"),
        QStringLiteral("監視記録を開始"),
        QStringLiteral("リソース使用量が高水準"),
        QStringLiteral("リソース使用量を確認してください"),
        QStringLiteral("スワップ使用を検出"),
        QStringLiteral("スワップ使用が解消しました"),
        QStringLiteral("スワップ使用量が大きく増加"),
    };
    // Whole titles must be tried before the endings: "スワップ使用を検出" also ends in "を検出" and would
    // otherwise be split into a name and a format.
    if (wholeTitles.contains(title))
        return localized(title);

    struct Suffix {
        QString ending;
        QString formatKey;
    };
    static const std::array<Suffix, 3> suffixes = {{
        {QStringLiteral("を検出"), QStringLiteral("%@を検出")},
        {QStringLiteral("が起動しました"), QStringLiteral("%@が起動しました")},
        {QStringLiteral("が終了しました"), QStringLiteral("%@が終了しました")},
    }};
    for (const Suffix& suffix : suffixes) {
        if (title.endsWith(suffix.ending))
            return localizedFormat(suffix.formatKey, {title.chopped(suffix.ending.size())});
    }
    return localized(title);
}

QString TarvelLocalization::localizedEventDetail(const QString& detail) const
{
    static const QStringList wholeDetails = {
        QStringLiteral("保存データを読み込めないため、現在時刻から記録を再開（欠損あり）"),
        QStringLiteral("CPU・メモリ・ストレージ・通信の記録を開始"),
        QStringLiteral("現在のスワップ使用量: 0 B"),
    };
    if (wholeDetails.contains(detail))
        return localized(detail);

    static const QStringList prefixes = {
        QStringLiteral("メモリープレッシャー: グリーン（正常） / スワップ使用量: "),
        QStringLiteral("メモリープレッシャー: イエロー（注意） / スワップ使用量: "),
        QStringLiteral("メモリープレッシャー: レッド（危険） / スワップ使用量: "),
        QStringLiteral("メモリの一部がディスクへ退避中: "),
    };
    for (const QString& prefix : prefixes) {
        if (detail.startsWith(prefix))
            return localizedFormat(prefix + QStringLiteral("%@"), {detail.mid(prefix.size())});
    }

    static const QString cpu = QStringLiteral("CPU ");
    static const QString storage = QStringLiteral(" / ストレージ ");
    if (detail.startsWith(cpu)) {
        // The separator is looked for after the prefix, which it must not overlap.
        const qsizetype at = detail.indexOf(storage, cpu.size());
        // In "CPU 80% / ストレージ 40%" the separator is at 7, so the arguments are the 3 characters
        // from 4, "80%", and the rest from 16, "40%". Without a separator the text falls through
        // to the endings below.
        if (at >= 0) {
            return localizedFormat(QStringLiteral("CPU %@ / ストレージ %@"),
                                   {detail.mid(cpu.size(), at - cpu.size()), detail.mid(at + storage.size())});
        }
    }

    static const QString started = QStringLiteral("の起動を検出");
    static const QString ended = QStringLiteral("の終了を検出");
    if (detail.endsWith(started))
        return localizedFormat(QStringLiteral("%@の起動を検出"), {detail.chopped(started.size())});
    if (detail.endsWith(ended))
        return localizedFormat(QStringLiteral("%@の終了を検出"), {detail.chopped(ended.size())});
    // A detail of no known form is looked up whole, and so appears as stored unless the table has
    // it.
    return localized(detail);
}

}  // namespace tarvel

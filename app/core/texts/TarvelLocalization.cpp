#include "app/core/texts/TarvelLocalization.h"

#include "app/core/BundledResources.h"
#include "app/core/texts/JsonSupport.h"
#include "app/core/events/MonitorEventTexts.h"
#include "app/core/texts/TarvelLanguage.h"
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
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object())
        return entries;
    for (const auto& [key, value] : root.items()) {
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

namespace {

// A stored Japanese event text in the current language: matched against the keys the events
// are raised with, its arguments carried over unchanged.
QString localizedStoredText(const TarvelLocalization& text, const QString& stored, const QStringList& keys)
{
    for (const QString& key : keys) {
        if (const auto arguments = MonitorEventTexts::formatArguments(key, stored))
            return arguments->isEmpty() ? text.localized(key) : text.localizedFormat(key, *arguments);
    }
    return text.localized(stored);
}

}  // namespace

QString TarvelLocalization::localizedEventTitle(const QString& title) const
{
    return localizedStoredText(*this, title, MonitorEventTexts::titleKeys());
}

QString TarvelLocalization::localizedEventDetail(const QString& detail) const
{
    return localizedStoredText(*this, detail, MonitorEventTexts::detailKeys());
}

}  // namespace tarvel

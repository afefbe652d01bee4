/*
 * Converts the display language to and from its stored text and chooses one in a fixed order: the
 * stored setting when it names a language, otherwise the system locale.
 */
#include "app/core/texts/TarvelLanguage.h"

#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"

namespace tarvel {

QString TarvelLanguage::rawValue() const
{
    return m_value == english ? QStringLiteral("en") : QStringLiteral("ja");
}

std::optional<TarvelLanguage> TarvelLanguage::fromRawValue(const QString& text)
{
    if (text == u"ja")
        return TarvelLanguage(japanese);
    if (text == u"en")
        return TarvelLanguage(english);
    return std::nullopt;
}

TarvelLanguage TarvelLanguage::systemDefault() { return systemDefault(QLocale::system()); }

TarvelLanguage TarvelLanguage::systemDefault(const QLocale& locale)
{
    // The "C"/POSIX locale names no language; that counts as Japanese.
    const QLocale::Language language = locale.language();
    if (language == QLocale::C || language == QLocale::AnyLanguage)
        return japanese;
    // Japanese is the only match, so a French locale ("fr") gives English.
    return QLocale::languageToCode(language) == u"ja" ? japanese : english;
}

TarvelLanguage TarvelLanguage::resolved(const UserDefaults& defaults)
{
    if (const auto text = MonitorSettings::displayLanguageText(defaults)) {
        // A stored text such as "fr" yields no language here and falls through to the system
        // default, as an unset one does.
        if (const auto language = fromRawValue(*text))
            return *language;
    }
    return systemDefault();
}

}  // namespace tarvel

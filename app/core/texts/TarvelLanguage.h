#pragma once

#include <QLocale>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace tarvel {

class UserDefaults;

// The display language: Japanese ("ja") or English ("en").
class TarvelLanguage {
public:
    enum Value { japanese, english };

    constexpr TarvelLanguage() = default;
    constexpr TarvelLanguage(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // Both languages, in the order the settings list them.
    static constexpr std::array<TarvelLanguage, 2> allCases() { return {japanese, english}; }

    // "ja" or "en".
    QString rawValue() const;
    // The language with that text value; any other text is no language.
    static std::optional<TarvelLanguage> fromRawValue(const QString& text);

    // Japanese when the locale's language is Japanese or unknown, else English.
    static TarvelLanguage systemDefault();
    static TarvelLanguage systemDefault(const QLocale& locale);

    // The stored display-language setting, or the system language when it holds no language.
    static TarvelLanguage resolved(const UserDefaults& defaults);

private:
    Value m_value = japanese;
};

}  // namespace tarvel

Q_DECLARE_METATYPE(tarvel::TarvelLanguage)

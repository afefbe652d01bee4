#pragma once

#include "app/core/texts/TarvelLanguage.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace tarvel {

class UserDefaults;

// The text lookup of one component: it reads the display language from the defaults it was
// given, again at every call, so a lookup follows a new choice at once. A key the language's
// table lacks is shown as itself. Cheap to copy; the defaults must outlive it.
class TarvelLocalization {
public:
    explicit TarvelLocalization(const UserDefaults& defaults) : m_defaults(&defaults) {}

    // The language the stored setting chooses now.
    TarvelLanguage language() const;

    // The text to show for a Japanese source text in the current display language.
    QString localized(const QString& key) const;
    // A format key looked up, then its "%@" placeholders filled with arguments in order.
    QString localizedFormat(const QString& key, const QStringList& arguments) const;

    // Event titles and details are stored in the language that was active when they were
    // raised; these show the ones stored in Japanese in the current language.
    QString localizedEventTitle(const QString& title) const;
    QString localizedEventDetail(const QString& detail) const;

    // A text in a given language, for views that resolve fixed texts in their own language.
    static QString localized(const QString& key, TarvelLanguage language);
    static QString localizedFormat(const QString& key, const QStringList& arguments, TarvelLanguage language);

    // Fills the "%@" placeholders of an already looked-up format, in order. Texts put in are
    // not scanned again; placeholders without an argument stay as they are.
    static QString fillFormat(const QString& format, const QStringList& arguments);

    // The string table of a language (Japanese key → text), read once from the resources.
    static const QHash<QString, QString>& table(TarvelLanguage language);

private:
    const UserDefaults* m_defaults;
};

}  // namespace tarvel

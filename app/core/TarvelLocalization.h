#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace tarvel {
class TarvelLanguage;
}

namespace tarvel::TarvelLocalization {

// The text to show for a Japanese source text in the current display language: the stored
// setting is read again at every call, so a lookup follows a new choice at once. A key the
// language's table lacks is shown as itself.
QString localized(const QString& key);

// A format key looked up, then its "%@" placeholders filled with arguments in order.
QString localizedFormat(const QString& key, const QStringList& arguments);

// Fills the "%@" placeholders of an already looked-up format, in order. Texts put in are
// not scanned again; placeholders without an argument stay as they are.
QString fillFormat(const QString& format, const QStringList& arguments);

// Event titles and details are stored in the language that was active when they were
// raised; these show the ones stored in Japanese in the current language.
QString localizedEventTitle(const QString& title);
QString localizedEventDetail(const QString& detail);

// The string table of a language (Japanese key → text), read once from the resources.
const QHash<QString, QString>& table(TarvelLanguage language);

}  // namespace tarvel::TarvelLocalization

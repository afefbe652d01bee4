#pragma once

#include "app/core/texts/TarvelLanguage.h"
#include "app/core/Lifetime.h"

#include <QObject>

#include <QCoroTask>

namespace tarvel {

class UserDefaults;

// The display language that views and the tray item follow. It starts as the stored
// setting and changes only through applyLanguage(), so a view redraws once per choice.
class TarvelLanguageStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarvel::TarvelLanguage language READ language NOTIFY languageChanged)
public:
    explicit TarvelLanguageStore(UserDefaults& userDefaults, QObject* parent = nullptr);

    TarvelLanguage language() const { return m_language; }
    UserDefaults& userDefaults() const { return m_userDefaults; }

    // Publishes a language the settings view has just stored. It first lets the work already
    // queued on the main thread run, then publishes only if the setting still holds this
    // language: of quick successive choices only the last one stored is published.
    QCoro::Task<> applyLanguage(TarvelLanguage language);

signals:
    void languageChanged(tarvel::TarvelLanguage language);

private:
    UserDefaults& m_userDefaults;
    TarvelLanguage m_language;
    Lifetime m_lifetime;
};

}  // namespace tarvel

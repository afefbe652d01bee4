/*
 * Holds the last published display language and replaces it one timer turn after a request,
 * provided the setting still holds the requested language.
 */
#include "app/core/texts/TarvelLanguageStore.h"

#include "app/core/MonitorSettings.h"
#include "platform/UserDefaults.h"

#include <QTimer>

#include <QCoroTimer>

namespace tarvel {

TarvelLanguageStore::TarvelLanguageStore(UserDefaults& userDefaults, QObject* parent)
    : QObject(parent), m_userDefaults(userDefaults), m_language(TarvelLanguage::resolved(userDefaults))
{
}

QCoro::Task<> TarvelLanguageStore::applyLanguage(TarvelLanguage language)
{
    // Taken before the suspension, because the store may be destroyed during it; no member may be
    // touched afterwards until this is checked.
    const Lifetime::Watch alive = m_lifetime.watch();
    {
        QTimer yield;
        yield.setSingleShot(true);
        yield.start(0);
        co_await yield;
    }
    if (alive.expired())
        co_return;
    const auto stored = MonitorSettings::displayLanguageText(m_userDefaults);
    if (!stored || *stored != language.rawValue())
        co_return;  // a later call, for the value stored now, publishes that one
    m_language = language;
    emit languageChanged(language);
}

}  // namespace tarvel

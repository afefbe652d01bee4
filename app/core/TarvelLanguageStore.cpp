/*
 * Publishes a newly chosen display language after one pass through the event loop, provided it is
 * still the stored setting by then.
 */
#include "app/core/TarvelLanguageStore.h"

#include "platform/UserDefaults.h"

#include <QPointer>
#include <QTimer>

#include <QCoroTimer>

namespace tarvel {

TarvelLanguageStore::TarvelLanguageStore(UserDefaults& userDefaults, QObject* parent)
    : QObject(parent), m_userDefaults(userDefaults), m_language(TarvelLanguage::resolved(userDefaults))
{
}

QCoro::Task<> TarvelLanguageStore::applyLanguage(TarvelLanguage language)
{
    // The store may be destroyed during the wait, so afterwards its members are reached only
    // through this guard.
    QPointer<TarvelLanguageStore> self(this);
    {
        QTimer yield;
        yield.setSingleShot(true);
        yield.start(0);
        co_await yield;
    }
    if (!self)
        co_return;
    const auto stored = self->m_userDefaults.string(TarvelLanguage::settingKey());
    if (!stored || *stored != language.rawValue())
        co_return;  // a later call, for the value stored now, publishes that one
    self->m_language = language;
    emit self->languageChanged(language);
}

}  // namespace tarvel

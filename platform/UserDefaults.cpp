#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace tarvel {

UserDefaults::UserDefaults(const QString& filePath, QObject* parent, const OneShotTimerFactory& writeTimers)
    : QObject(parent),
      m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)),
      m_writeTimer(writeTimers ? writeTimers() : OneShotTimer::create())
{
    m_writeTimer->onTimeout = [this] { flush(); };
    // The application's own store is never destroyed; it writes when the program quits.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &UserDefaults::flush);
}

UserDefaults::~UserDefaults() { flush(); }

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* defaults = [] {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return new UserDefaults(folder + QStringLiteral("/Tarvel Monitor/tarvel-monitor.conf"));
    }();
    return *defaults;
}

bool UserDefaults::contains(const QString& key) const
{
    if (const auto unwritten = m_unwritten.find(key); unwritten != m_unwritten.end())
        return unwritten->second.has_value();
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    if (const auto unwritten = m_unwritten.find(key); unwritten != m_unwritten.end())
        return unwritten->second.value_or(QVariant());
    return m_settings->value(key);
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid() || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

std::optional<bool> UserDefaults::boolean(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    // INI files hold text; accept the spellings QSettings itself writes.
    const QString text = v.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integer(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional(n) : std::nullopt;
}

std::optional<QDateTime> UserDefaults::date(const QString& key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QDateTime parsed = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

void UserDefaults::store(const QString& key, std::optional<QVariant> value)
{
    // QSettings would write its file on the next pass of the event loop, once per change;
    // the change is held here instead until the batch is written.
    // Counted from the batch's first change, not restarted by the next: a steady typist's
    // text still reaches the disk every second.
    const bool startsABatch = m_unwritten.empty();
    m_unwritten[key] = std::move(value);
    if (startsABatch)
        m_writeTimer->start(std::chrono::milliseconds(writeDelayMilliseconds));
    emit changed(key);
}

void UserDefaults::flush()
{
    m_writeTimer->stop();
    if (m_unwritten.empty())
        return;
    for (const auto& [key, value] : m_unwritten) {
        if (value)
            m_settings->setValue(key, *value);
        else
            m_settings->remove(key);
    }
    m_unwritten.clear();
    m_settings->sync();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) { store(key, value); }

void UserDefaults::setDate(const QString& key, const QDateTime& date)
{
    // Stored as text so the file stays readable and portable.
    setValue(key, date.toUTC().toString(Qt::ISODateWithMs));
}

void UserDefaults::remove(const QString& key) { store(key, std::nullopt); }

}  // namespace tarvel

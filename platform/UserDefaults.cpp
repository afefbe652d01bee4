#include "platform/UserDefaults.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace tarvel {

UserDefaults::UserDefaults(const QString& filePath, QObject* parent, const OneShotTimerFactory& writeTimers)
    : QObject(parent),
      m_settings(openSettings(filePath)),
      m_writeTimer(writeTimers ? writeTimers() : OneShotTimer::create())
{
    m_writeTimer->onTimeout = [this] { flush(); };
    // The application's own store is never destroyed; it writes when the program quits.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &UserDefaults::flush);
}

UserDefaults::~UserDefaults() { flush(); }

namespace {

// Why the file at `info` cannot be the store, judged by its metadata alone; empty when it can.
QString unusable(const QFileInfo& info)
{
    if (!info.exists())
        return {};
    // A pipe or a device would block or never end a read.
    if (!info.isFile())
        return QStringLiteral("not a plain file");
    if (info.size() > UserDefaults::maximumFileBytes)
        return QStringLiteral("%1 bytes, more than the %2 a settings file may hold")
            .arg(info.size())
            .arg(UserDefaults::maximumFileBytes);
    if (!info.isReadable())
        return QStringLiteral("not readable");
    return {};
}

// Why the small file at `path` is not the text QSettings writes (UTF-8 without NULs); empty
// when it is. QSettings itself takes any bytes for keys and would write them back as such.
QString notText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: %1").arg(file.errorString());
    const QByteArray bytes = file.read(UserDefaults::maximumFileBytes + 1);
    if (bytes.size() > UserDefaults::maximumFileBytes)
        return QStringLiteral("grew past %1 bytes while it was read").arg(UserDefaults::maximumFileBytes);
    if (bytes.contains('\0'))
        return QStringLiteral("binary, not a settings file");
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    if (utf8.hasError())
        return QStringLiteral("not UTF-8 text, not a settings file");
    return {};
}

// A free name beside `path` that says when the file was set aside.
QString setAsideName(const QString& path)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = QStringLiteral("%1.set-aside-%2").arg(path, stamp);
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = QStringLiteral("%1-%2").arg(base).arg(n);
    return name;
}

}  // namespace

std::unique_ptr<QSettings> UserDefaults::openSettings(const QString& filePath)
{
    // Only the file's metadata is looked at before it is known to be small.
    const QFileInfo info(filePath);
    QString why = unusable(info);
    if (why.isEmpty() && info.exists())
        why = notText(filePath);
    if (why.isEmpty()) {
        auto settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
        if (settings->status() == QSettings::NoError)
            return settings;
        why = settings->status() == QSettings::FormatError ? QStringLiteral("not a settings file")
                                                           : QStringLiteral("cannot be read");
    }
    const QString aside = setAsideName(filePath);
    if (!QFile::rename(filePath, aside)) {
        qCWarning(lcApp).noquote() << "settings file" << filePath << "is unusable (" + why +
                                          "), and could not be moved aside: the defaults hold and no change is saved";
        return nullptr;
    }
    m_setAsidePath = aside;
    qCWarning(lcApp).noquote() << "settings file" << filePath << "is unusable (" + why + "); moved to" << aside
                               << "and the defaults hold";
    return std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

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
    return m_settings && m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    if (const auto unwritten = m_unwritten.find(key); unwritten != m_unwritten.end())
        return unwritten->second.value_or(QVariant());
    return m_settings ? m_settings->value(key) : QVariant();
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
    if (m_unwritten.empty() || !m_settings)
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

#pragma once

#include "platform/OneShotTimer.h"

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <optional>

namespace tarvel {

// The user's settings: a key-value store in the user's config folder that tells
// its observers about every change made through it. A change is seen by readers at once and
// reaches the disk a moment later, together with the changes made meanwhile: a field that
// stores its text on every keystroke writes the file once.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // A store backed by the INI file at filePath.
    // The batch's countdown runs on `writeTimers` (a QTimer when empty).
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr, const OneShotTimerFactory& writeTimers = {});
    ~UserDefaults() override;

    // The store the application uses: "Tarvel Monitor/tarvel-monitor.conf" in the
    // user's config folder ($XDG_CONFIG_HOME).
    static UserDefaults& standard();
    QString filePath() const { return m_settings->fileName(); }

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;

    // Typed reads; absent or unconvertible values give no value.
    std::optional<QString> string(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<QDateTime> date(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void setDate(const QString& key, const QDateTime& date);
    void remove(const QString& key);

    // Writes the changes not yet on disk now; the store does so by itself after
    // writeDelayMilliseconds, when the application quits and when it is destroyed.
    void flush();
    bool hasUnwrittenChanges() const { return !m_unwritten.empty(); }

    static constexpr int writeDelayMilliseconds = 1000;

signals:
    void changed(const QString& key);

private:
    void store(const QString& key, std::optional<QVariant> value);

    std::unique_ptr<QSettings> m_settings;
    // Changes not yet handed to the file, by key; none: removed.
    std::map<QString, std::optional<QVariant>> m_unwritten;
    std::unique_ptr<OneShotTimer> m_writeTimer;
};

}  // namespace tarvel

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
    // The file holds a handful of short keys, a few hundred bytes. 64 KiB is a hundred times
    // that and still parsed in well under a millisecond; a larger file is not ours (or has
    // been filled by something else), and reading it would hold the main thread for seconds
    // and hundreds of MB.
    static constexpr qint64 maximumFileBytes = 64 * 1024;

    // A store backed by the INI file at filePath. A file larger than maximumFileBytes, one
    // that is not a plain file, or one that cannot be read is set aside under a dated name
    // beside it (logged) and the store starts empty: the defaults hold, and nothing of the
    // file is ever written back.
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

    // Where the unusable file was moved, when it was; empty otherwise.
    const QString& setAsidePath() const { return m_setAsidePath; }

signals:
    void changed(const QString& key);

private:
    void store(const QString& key, std::optional<QVariant> value);
    // Opens the file, or sets it aside when it is unusable; none when it could not be moved.
    std::unique_ptr<QSettings> openSettings(const QString& filePath);

    QString m_setAsidePath;
    // None when an unusable file could not be moved away: changes then live in memory only.
    std::unique_ptr<QSettings> m_settings;
    // Changes not yet handed to the file, by key; none: removed.
    std::map<QString, std::optional<QVariant>> m_unwritten;
    std::unique_ptr<OneShotTimer> m_writeTimer;
};

}  // namespace tarvel

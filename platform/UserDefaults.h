#pragma once

#include <QDateTime>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace tarvel {

// The user's settings: a key-value store in the user's config folder that tells
// its observers about every change made through it.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    // A store backed by the INI file at filePath.
    explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The store the application uses: "Tarvel Monitor/tarvel-monitor.conf" in the
    // user's config folder ($XDG_CONFIG_HOME).
    static UserDefaults& standard();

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

signals:
    void changed(const QString& key);

private:
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace tarvel

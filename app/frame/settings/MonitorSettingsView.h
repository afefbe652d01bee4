#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QWidget;

namespace tarvel {

class MonitorSleepPrevention;
class TarvelLanguageStore;
class UserDefaults;

// The settings sheet of both dashboards: display language, this machine's role, the child
// sessions a parent admits and sleep prevention. Every control writes its setting at once;
// the role takes effect through the application's own watch of the defaults, sleep
// prevention and the display language are told here. Always dark, never below 420 × 280.
class MonitorSettingsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 420;
    static constexpr int minimumHeight = 280;

    // Window-modal over parentWindow. The three objects must outlive the sheet.
    MonitorSettingsView(UserDefaults& defaults, TarvelLanguageStore& languageStore,
                        MonitorSleepPrevention& sleepPrevention, QWidget* parentWindow = nullptr);
    ~MonitorSettingsView() override;

    // "en" while the store publishes English, "ja" otherwise: the language the sheet is built in.
    QString languageCode() const;

    // The settings as the sheet reads them, defaults included.
    QString roleRawValue() const;
    int sessionLimit() const;
    bool allowsLongSession() const;
    bool preventsSystemSleep() const;

    // Stores "ja" or "en" and has the language store publish it once the current event is
    // done; any other text does nothing. Of quick successive choices the last one wins.
    void selectLanguage(const QString& text);

    // The restart alert while it is shown; it never blocks, a click on its button closes it.
    QMessageBox* restartAlert() const { return m_restartAlert; }

private:
    QString localized(const QString& key) const;
    void rebuild();
    QWidget* buildContent();
    QWidget* buildLanguageSection();
    QWidget* buildRoleSection();
    QWidget* buildSessionSection();
    QWidget* buildParentSection();
    QWidget* buildNetworkSection();
    void showStoredValues();
    void settingChanged(const QString& key);
    void showRestartAlert();
    void showSleepRefusal();

    UserDefaults& m_defaults;
    TarvelLanguageStore& m_languageStore;
    MonitorSleepPrevention& m_sleepPrevention;

    // The values the change handlers compare with, so they react to changes only.
    bool m_shownLongSession;
    bool m_shownPreventsSleep;

    QWidget* m_content = nullptr;
    QButtonGroup* m_languagePicker = nullptr;
    QButtonGroup* m_rolePicker = nullptr;
    QLabel* m_roleDescription = nullptr;
    QWidget* m_sessionSection = nullptr;
    QWidget* m_parentSection = nullptr;
    QComboBox* m_sessionPicker = nullptr;
    QCheckBox* m_longSessionToggle = nullptr;
    QCheckBox* m_preventSleepToggle = nullptr;
    QLabel* m_sleepRefusal = nullptr;
    QPointer<QMessageBox> m_restartAlert;
};

}  // namespace tarvel

#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace tarvel {

class ChildStyledButton;
class DashboardLabel;
class SymbolView;

// The child's connection controls: heading, a prompt, the parent address field, the
// disconnect and connect buttons and, when the last attempt failed, its message. The panel
// only reports what the user asks for; the view decides what to do with it.
class ChildConnectionPanel : public QWidget {
    Q_OBJECT
public:
    // What the panel shows besides the address.
    struct State {
        bool hasSnapshot = false;
        bool isLoading = false;
        std::optional<QString> errorMessage;
    };

    explicit ChildConnectionPanel(TarvelLocalization text, QWidget* parent = nullptr);

    void setState(const State& state);
    // Shows a stored address; does nothing while the field already holds it.
    void setAddress(const QString& address);
    QString address() const;
    void retranslate();

    QLineEdit& addressField() const { return *m_field; }
    ChildStyledButton& connectButton() const { return *m_connect; }
    ChildStyledButton& disconnectButton() const { return *m_disconnect; }
    // The failure message shown, or none when the message line is hidden.
    std::optional<QString> shownError() const;

signals:
    // The user changed the address text (each edit).
    void addressEdited(const QString& address);
    void connectRequested();
    void disconnectRequested();

private:
    void updateButtons();
    void shareButtonRow();

    TarvelLocalization m_text;
    State m_state;
    DashboardLabel* m_heading;
    DashboardLabel* m_subheading;
    DashboardLabel* m_prompt;
    QLineEdit* m_field;
    ChildStyledButton* m_disconnect;
    ChildStyledButton* m_connect;
    QHBoxLayout* m_buttons = nullptr;
    QWidget* m_errorLine;
    DashboardLabel* m_error;
};

}  // namespace tarvel

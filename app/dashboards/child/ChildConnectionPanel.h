#pragma once

#include "app/core/texts/TarvelLocalization.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace tarvel {

class Announcer;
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
        QString parentName;  // the host name of the snapshot shown
    };

    explicit ChildConnectionPanel(TarvelLocalization text, QWidget* parent = nullptr);

    // Tells assistive technology the outcome of a connection when it changes: connected, or
    // the failure's message; and the outcome of each attempt the person asked for, the same
    // as the last one or not.
    void setState(const State& state);
    // An attempt starts now: its outcome is news even when it repeats the last one.
    void awaitOutcome() { m_awaitsOutcome = true; }
    // Shows a stored address; does nothing while the field already holds it.
    void setAddress(const QString& address);
    QString address() const;
    void retranslate();

    QLineEdit& addressField() const { return *m_field; }
    ChildStyledButton& connectButton() const { return *m_connect; }
    ChildStyledButton& disconnectButton() const { return *m_disconnect; }
    // The failure message shown, or none when the message line is hidden.
    std::optional<QString> shownError() const;
    // The node that announces the outcomes.
    Announcer& announcer() const { return *m_announcer; }

signals:
    // The user changed the address text (each edit).
    void addressEdited(const QString& address);
    void connectRequested();
    void disconnectRequested();

private:
    // What an attempt came to, in words that do not depend on the display language.
    struct Outcome {
        bool connected = false;
        QString detail;  // the parent's name, or the failure's message

        bool operator==(const Outcome&) const = default;
    };
    static std::optional<Outcome> outcomeOf(const State& state);
    void updateButtons();
    void shareButtonRow();
    void announceOutcome(const State& state);
    QString outcomeText(const Outcome& outcome) const;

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
    Announcer* m_announcer;
    std::optional<Outcome> m_outcome;
    std::optional<Outcome> m_announced;
    bool m_knowsOutcome = false;
    bool m_awaitsOutcome = false;
};

}  // namespace tarvel

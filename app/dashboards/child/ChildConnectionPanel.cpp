#include "app/dashboards/child/ChildConnectionPanel.h"

#include "app/dashboards/child/ChildButtonStyles.h"
#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/kit/Announcer.h"
#include "app/dashboards/kit/EmbossedSurfaceWidget.h"
#include "app/dashboards/kit/FocusRing.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/RaisedActionIcon.h"
#include "app/dashboards/kit/SymbolView.h"

#include <QBoxLayout>
#include <QLineEdit>

namespace tarvel {

ChildConnectionPanel::ChildConnectionPanel(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_heading(childLabel(15, QFont::DemiBold, MonitorPalette::primaryText())),
      m_subheading(childLabel(10, QFont::Medium, MonitorPalette::secondaryText())),
      m_prompt(childLabel(11, QFont::Medium, MonitorPalette::secondaryText())),
      m_field(new QLineEdit),
      // The primary text colour: in the secondary colour on the subtle fill the enabled button
      // looked like a disabled one; dimmed to 0.42 it still reads as disabled.
      m_disconnect(new ChildStyledButton(ChildStyledButton::Style::secondary, MonitorPalette::primaryText())),
      m_connect(new ChildStyledButton(ChildStyledButton::Style::primary, MonitorPalette::primaryText())),
      m_errorLine(new QWidget),
      m_error(childLabel(10, QFont::Medium, MonitorPalette::warning())),
      m_announcer(new Announcer(this))
{
    // Not laid out: it shows nothing, and says only what the panel's lines show or what the
    // cards that come show.
    m_announcer->move(0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(10);
    headingRow->addWidget(RaisedActionIcon::inFrame(QStringLiteral("antenna.radiowaves.left.and.right"), 42));
    auto* headings = new QVBoxLayout;
    headings->setSpacing(3);
    headings->addWidget(m_heading);
    headings->addWidget(m_subheading);
    headingRow->addLayout(headings, 1);
    layout->addLayout(headingRow);

    m_prompt->setMaximumLines(0);
    layout->addWidget(m_prompt);

    auto* fieldSurface = new EmbossedSurfaceWidget(16, MonitorPalette::controlFill());
    fieldSurface->setFixedHeight(40);
    auto* fieldLayout = new QHBoxLayout(fieldSurface);
    fieldLayout->setContentsMargins(12, 0, 12, 0);
    m_field->setFrame(false);
    m_field->setFont(MonitorText::font(13));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, MonitorPalette::primaryText());
    fieldPalette.setColor(QPalette::PlaceholderText, MonitorPalette::tertiaryText());
    m_field->setPalette(fieldPalette);
    m_field->setAutoFillBackground(false);
    fieldLayout->addWidget(m_field);
    layout->addWidget(fieldSurface);
    // Every edit is stored; Return does nothing more.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& address) {
        updateButtons();
        emit addressEdited(address);
    });

    auto* buttons = new QHBoxLayout;
    m_buttons = buttons;
    buttons->setSpacing(8);
    buttons->addWidget(m_disconnect, 1);
    buttons->addWidget(m_connect, 1);
    layout->addLayout(buttons);
    connect(m_disconnect, &QAbstractButton::clicked, this, &ChildConnectionPanel::disconnectRequested);
    // A button that keeps the focus while it cannot act is still pressed by a reader's action.
    connect(m_connect, &QAbstractButton::clicked, this, [this] {
        if (m_connect->isAvailable())
            emit connectRequested();
    });

    auto* errorLayout = new QHBoxLayout(m_errorLine);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle"), 10, QFont::Medium, MonitorPalette::warning()), 0,
        Qt::AlignTop);
    m_error->setMaximumLines(0);
    errorLayout->addWidget(m_error, 1);
    m_errorLine->hide();
    layout->addWidget(m_errorLine);

    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    retranslate();
}

void ChildConnectionPanel::retranslate()
{
    m_heading->setText(windowText(m_text, QStringLiteral("親機へ接続")));
    m_subheading->setText(windowText(m_text, QStringLiteral("検証済みVPN接続")));
    m_prompt->setText(windowText(m_text, QStringLiteral("親機のIPアドレスを入力してください。")));
    m_field->setPlaceholderText(windowText(m_text, QStringLiteral("例: 100.x.x.x")));
    // Named by what it holds: the placeholder is only an example of it.
    m_field->setAccessibleName(windowText(m_text, QStringLiteral("親機のIPアドレス")));
    m_field->setAccessibleDescription(m_prompt->text());
    m_disconnect->setText(windowText(m_text, QStringLiteral("接続解除")));
    // What was said last reads in the new language, unsaid: it is no news.
    if (m_announced)
        m_announcer->reword(outcomeText(*m_announced));
    updateButtons();
    shareButtonRow();
}

void ChildConnectionPanel::shareButtonRow()
{
    // The buttons share the row by the length of their labels ("Connect and read" against
    // "Disconnect"), so that neither wraps while the other has room to spare.
    m_buttons->setStretch(0, m_disconnect->sizeHint().width());
    m_buttons->setStretch(1, m_connect->sizeHint().width());
}

void ChildConnectionPanel::setState(const State& state)
{
    m_state = state;
    if (state.errorMessage)
        m_error->setText(*state.errorMessage);
    m_errorLine->setVisible(state.errorMessage.has_value());
    updateButtons();
    announceOutcome(state);
}

std::optional<ChildConnectionPanel::Outcome> ChildConnectionPanel::outcomeOf(const State& state)
{
    if (state.errorMessage)
        return Outcome{false, *state.errorMessage};
    if (state.hasSnapshot)
        return Outcome{true, state.parentName};
    return std::nullopt;
}

void ChildConnectionPanel::announceOutcome(const State& state)
{
    // A poll that runs has no outcome yet; the one before it stands until it ends.
    if (state.isLoading)
        return;
    const std::optional<Outcome> outcome = outcomeOf(state);
    // What the panel showed as it was made is no news.
    const bool news = m_knowsOutcome && outcome && (m_awaitsOutcome || outcome != m_outcome);
    m_knowsOutcome = true;
    m_awaitsOutcome = false;
    m_outcome = outcome;
    if (!news)
        return;
    m_announced = outcome;
    m_announcer->announce(outcomeText(*outcome));
}

QString ChildConnectionPanel::outcomeText(const Outcome& outcome) const
{
    // A failure's message is looked up where it happened.
    return outcome.connected ? m_text.localizedFormat(QStringLiteral("%@に接続しました"), {outcome.detail})
                             : outcome.detail;
}

void ChildConnectionPanel::setAddress(const QString& address)
{
    if (m_field->text() == address)
        return;
    m_field->setText(address);
    updateButtons();
}

QString ChildConnectionPanel::address() const { return m_field->text(); }

std::optional<QString> ChildConnectionPanel::shownError() const
{
    if (m_errorLine->isHidden())
        return std::nullopt;
    return m_error->text();
}

void ChildConnectionPanel::updateButtons()
{
    m_connect->setText(m_text.localized(m_state.isLoading ? QStringLiteral("接続中…")
                                                          : QStringLiteral("接続して読み取る")));
    m_connect->setShowsProgress(m_state.isLoading);
    const bool connectEnabled = !m_state.isLoading && !m_field->text().trimmed().isEmpty();
    const bool disconnectEnabled = m_state.hasSnapshot || m_state.isLoading;
    // The connect button keeps the focus through the poll it started, so that its outcome is
    // heard where it was asked for. A disconnect that has nothing left to end hands the focus
    // on before Qt would (to whatever its own focus chain holds next): to the connect button,
    // the next step, or the field, with the ring as it was. Enabled first, so that the focus
    // can land.
    m_connect->setAvailable(connectEnabled);
    if (disconnectEnabled)
        m_disconnect->setAvailable(true);
    if (!disconnectEnabled && m_disconnect->hasFocus())
        (connectEnabled ? static_cast<QWidget*>(m_connect) : m_field)
            ->setFocus(FocusRing::ringedWidget() == m_disconnect ? Qt::TabFocusReason : Qt::MouseFocusReason);
    if (!disconnectEnabled)
        m_disconnect->setAvailable(false);
}

}  // namespace tarvel

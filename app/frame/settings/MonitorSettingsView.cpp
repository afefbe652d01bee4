/*
 * Shows the settings as a window-modal sheet and keeps its controls in step with the stored
 * defaults. Apart from the language, a handler just writes its value; the change notice for that
 * key then comes back through settingChanged, which runs side effects and has showStoredValues
 * refill the controls. A language change replaces the whole content instead, so the pointers to
 * pickers, toggles and sections hold until the next rebuild. The last shown sleep and long-session
 * values are remembered, so that a repeated notice with the same value neither updates the sleep
 * prevention nor raises the restart alert.
 */
#include "app/frame/settings/MonitorSettingsView.h"

#include "app/core/MonitorAppRole.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguageStore.h"
#include "app/core/texts/TarvelLocalization.h"
#include "app/dashboards/kit/FocusRing.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/frame/MonitorSleepPrevention.h"
#include "platform/UserDefaults.h"

#include <QButtonGroup>
#include <QScreen>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tarvel {

namespace {

// The system's dark appearance: the sheet follows no palette of the dashboards.
const QColor& groupBackground = MonitorPalette::systemGroupedFill();
const QColor& primaryText = MonitorPalette::systemLabel();
const QColor& secondaryText = MonitorPalette::systemSecondaryLabel();

// The rounded background of a section's rows. Painted rather than styled: a style sheet
// would reach the controls inside and drop them back to the application's palette.
class GroupBackground final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The default pen would add an outline centred on the widget's edge, half of it clipped
        // away.
        painter.setPen(Qt::NoPen);
        painter.setBrush(groupBackground);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// Segments carry their own style sheet: they have no children it could reach. They are
// radio buttons drawn as segments, without the round mark: one choice of two or more.
QString segmentStyle(const char* corners)
{
    // The multi-argument arg() fills the places in one pass: %1 the corner radii, %2 the resting
    // background, %3 the text, %4 the checked and %5 the hovered background. name() writes colours
    // as #rrggbb, so an alpha value would be dropped. Hover excludes the checked segment, which
    // keeps its selected colour under the pointer.
    return QStringLiteral("QRadioButton { background: %2; color: %3; border: none; spacing: 0px;"
                          " padding: 5px 14px; min-height: 18px; %1 }"
                          "QRadioButton::indicator { width: 0px; height: 0px; }"
                          "QRadioButton:checked { background: %4; }"
                          "QRadioButton:hover:!checked { background: %5; }")
        .arg(QLatin1String(corners), MonitorPalette::systemControl().name(), primaryText.name(),
             MonitorPalette::systemControlSelected().name(), MonitorPalette::systemControlHover().name());
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Changing one role in a copy leaves the others unset on the widget, so they still follow the
    // palette of the parent it gets later. The colour applies to the active, inactive and disabled
    // states alike.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// The role picker's symbols, drawn from the Material Icons font when it is installed.
QIcon symbolIcon(QChar glyph)
{
    // The font families are listed once per process, on the first call, which needs the
    // application object to exist. A font installed later is not noticed.
    static const bool haveFont = QFontDatabase::families().contains(QStringLiteral("Material Icons"));
    // A null icon leaves the segment with its text alone.
    if (!haveFont)
        return {};
    const int size = 16;
    const qreal scale = 2;
    // 16 logical pixels at a scale of 2 make a 32 by 32 pixmap. With the ratio set before
    // painting, the painter works in logical units, so the 16 by 16 rectangle below covers the
    // whole image.
    QPixmap pixmap(QSize(size, size) * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap has undefined content, so it must be cleared before the glyph is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(size);
    painter.setFont(font);
    painter.setPen(primaryText);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString(glyph));
    return QIcon(pixmap);
}

QIcon roleIcon(MonitorAppRole role)
{
    // "computer" and "phone_iphone" stand in for the desktop and the phone symbol.
    return symbolIcon(role == MonitorAppRole::parent ? QChar(0xE30A) : QChar(0xE325));
}

QLabel* descriptionLabel(const QString& text)
{
    // Made without a parent; the layout that takes the label in gives it one, and with it an
    // owner.
    auto* label = new QLabel(text);
    setTextColor(label, secondaryText);
    label->setWordWrap(true);
    QFont font = label->font();
    // A 10 point font becomes 9.2 points. This relies on a font sized in points: for one sized in
    // pixels, pointSizeF() returns -1.
    font.setPointSizeF(font.pointSizeF() * 0.92);
    label->setFont(font);
    return label;
}

// A titled group of rows; the whole section carries the header as its accessible name.
struct Section {
    // Owns the layout in rows through the inner background widget, so both pointers are good for
    // as long as this widget lives. It has no parent until the caller puts it into a layout.
    QWidget* widget;
    QVBoxLayout* rows;
};

Section makeSection(const QString& header)
{
    auto* section = new QWidget;
    section->setAccessibleName(header);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* title = new QLabel(header);
    setTextColor(title, secondaryText);
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setContentsMargins(12, 0, 0, 0);
    layout->addWidget(title);
    // The caller's rows go inside this painted widget, while the title stays above it, outside the
    // rounded area.
    auto* group = new GroupBackground;
    auto* rows = new QVBoxLayout(group);
    rows->setContentsMargins(14, 10, 14, 12);
    rows->setSpacing(8);
    layout->addWidget(group);
    return {section, rows};
}

// A segmented picker: one radio button per option, exactly one checked (or none, when the
// stored value matches no option). Read as a group named by what it sets; one Tab stop,
// the arrow keys choose within it. Button ids are the option indices.
QButtonGroup* addSegmentedPicker(QVBoxLayout* rows, const QString& title,
                                 const std::vector<std::pair<QString, QIcon>>& options, QWidget* owner)
{
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(title);
    row->addWidget(label);
    row->addStretch(1);
    // The group is not a widget and no layout adopts it, so the owner must free it. The buttons
    // belong to the picker widget instead.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    // The segments read as one control named by what they set, each by its choice.
    auto* picker = new QWidget;
    picker->setAccessibleName(title);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    // The one-pixel gap separates neighbouring segments, which have no borders.
    segments->setSpacing(1);
    for (size_t i = 0; i < options.size(); ++i) {
        auto* button = new QRadioButton(options[i].first);
        button->setIcon(options[i].second);
        button->setAccessibleName(options[i].first);
        // Only the outer corners are rounded. Of three options, index 0 gets the left corners, 1
        // none and 2 the right ones, as 2 + 1 equals the size; of two, index 1 is already the
        // last.
        button->setStyleSheet(segmentStyle(i == 0 ? "border-top-left-radius: 6px; border-bottom-left-radius: 6px;"
                                           : i + 1 == options.size()
                                               ? "border-top-right-radius: 6px; border-bottom-right-radius: 6px;"
                                               : ""));
        // The id is given explicitly because handlers use it as an index into the option lists and
        // checkSegment looks buttons up by it. Left to itself, QButtonGroup would hand out
        // negative ids.
        group->addButton(button, int(i));
        segments->addWidget(button);
    }
    row->addWidget(picker);
    rows->addLayout(row);
    label->setAccessibleName(title);
    return group;
}

// Checks the option at index, or none when index is -1.
void checkSegment(QButtonGroup* picker, int index)
{
    // The index must be an id of this picker, as button() returns null for others. Checking from
    // code does not emit idClicked, so showing a stored choice does not write it again.
    if (index >= 0) {
        picker->button(index)->setChecked(true);
        return;
    }
    if (QAbstractButton* checked = picker->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that one step and put back at once.
        picker->setExclusive(false);
        checked->setChecked(false);
        picker->setExclusive(true);
    }
}

QCheckBox* makeToggle(const QString& text)
{
    auto* toggle = new QCheckBox(text);
    toggle->setAccessibleName(text);
    return toggle;
}

// The positions in these two lists are the button ids. showStoredValues counts on them: Japanese
// and parent are 0, English and child are 1, so reordering a list means changing it there too.
const std::vector<TarvelLanguage> languageOptions{TarvelLanguage::japanese, TarvelLanguage::english};
const std::vector<MonitorAppRole> roleOptions{MonitorAppRole::parent, MonitorAppRole::child};

}  // namespace

// Keeps references to the defaults, the language store and the sleep prevention, so they must
// outlive the sheet. The two remembered values start from what is stored, so the first notice that
// repeats it counts as no change. They are read through m_defaults, which must be initialised
// before them.
MonitorSettingsView::MonitorSettingsView(UserDefaults& defaults, TarvelLanguageStore& languageStore,
                                         MonitorSleepPrevention& sleepPrevention, QWidget* parentWindow)
    : QDialog(parentWindow),
      m_defaults(defaults),
      m_languageStore(languageStore),
      m_sleepPrevention(sleepPrevention),
      m_shownLongSession(allowsLongSession()),
      m_shownPreventsSleep(preventsSystemSleep())
{
    setObjectName(QStringLiteral("settings"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(minimumWidth, minimumHeight);
    // Tall enough to show every section at once where the screen allows it.
    const int available = parentWindow ? parentWindow->screen()->availableGeometry().height() : 1000;
    // 80 pixels of the screen's available height stay free, within the limits. An available height
    // of 1000 gives 920, cut to 800; 700 gives 620, unless the minimum is larger. std::clamp needs
    // the minimum to be no more than 800.
    resize(540, std::clamp(available - 80, minimumHeight, 800));
    setAutoFillBackground(true);
    setPalette(MonitorPalette::systemPalette());
    // Must exist before rebuild(), which puts each new content into it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();

    // Connected after the first rebuild, because the slots use controls that rebuild creates. With
    // the sheet as receiver, the connections end when it is destroyed.
    connect(&m_defaults, &UserDefaults::changed, this, &MonitorSettingsView::settingChanged);
    connect(&m_languageStore, &TarvelLanguageStore::languageChanged, this, &MonitorSettingsView::rebuild);
    connect(&m_sleepPrevention, &MonitorSleepPrevention::refusalChanged, this, &MonitorSettingsView::showSleepRefusal);
}

MonitorSettingsView::~MonitorSettingsView() = default;

QString MonitorSettingsView::languageCode() const
{
    // Any language other than English counts as Japanese.
    return m_languageStore.language() == TarvelLanguage::english ? QStringLiteral("en") : QStringLiteral("ja");
}

QString MonitorSettingsView::roleRawValue() const
{
    return MonitorSettings::appRoleText(m_defaults);
}

int MonitorSettingsView::sessionLimit() const
{
    return MonitorSettings::sessionLimit(m_defaults);
}

bool MonitorSettingsView::allowsLongSession() const { return MonitorSettings::allowsLongSession(m_defaults); }

bool MonitorSettingsView::preventsSystemSleep() const { return MonitorSettings::preventsSystemSleep(m_defaults); }

void MonitorSettingsView::selectLanguage(const QString& text)
{
    // A text that names no language ends here, before anything is stored or applied.
    const std::optional<TarvelLanguage> language = TarvelLanguage::fromRawValue(text);
    if (!language)
        return;
    MonitorSettings::setDisplayLanguageText(m_languageStore.userDefaults(), text);
    // Not awaited: the store publishes after the current event, and only what is stored then.
    m_languageStore.applyLanguage(*language);
}

QString MonitorSettingsView::localized(const QString& key) const
{
    // The keys are the Japanese texts themselves. The lookup object is made anew for each call, so
    // none is carried across a language change.
    return TarvelLocalization(m_defaults).localized(key);
}

// A new language gives the sheet a new content, so every text is looked up again.
void MonitorSettingsView::rebuild()
{
    // The language is chosen here, by keyboard as often as not: the control in the same
    // place of the new content takes the focus over.
    const FocusRing::Memo focus = m_content ? FocusRing::remember(m_content) : FocusRing::Memo{};
    // Deletion waits for the event loop, so a handler of an old control that is still on the stack
    // can finish. Until then both contents sit in the same layout; hiding the old one keeps it
    // from taking space.
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    // Child widgets inherit the locale, so the new content picks it up when it is added.
    setLocale(QLocale(languageCode()));
    setWindowTitle(localized(QStringLiteral("設定")));
    m_content = buildContent();
    layout()->addWidget(m_content);
    // Must follow buildContent(), which points the members at the new controls. It also hides the
    // sections the role does not use, before the focus is put back.
    showStoredValues();
    FocusRing::restore(m_content, focus);
}

// Creates a tree without a parent and resets the control members to it; rebuild() then adopts it.
// The title and the close button stay fixed while the sections below them scroll.
QWidget* MonitorSettingsView::buildContent()
{
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 14, 14, 8);
    auto* title = new QLabel(localized(QStringLiteral("設定")));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setAccessibleName(title->text());
    bar->addWidget(title);
    bar->addStretch(1);
    auto* close = new QPushButton(localized(QStringLiteral("閉じる")));
    close->setAccessibleName(close->text());
    // Enter presses this button when no other push button has the focus.
    close->setDefault(true);
    // Closing has nothing left to save, as each control writes its value when it is used.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(close);
    layout->addLayout(bar);

    auto* form = new QWidget;
    form->setAutoFillBackground(false);
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(20, 8, 20, 20);
    sections->setSpacing(18);
    sections->addWidget(buildLanguageSection());
    sections->addWidget(buildRoleSection());
    // This section and the next are kept in members because showStoredValues shows or hides them
    // by role.
    sections->addWidget(m_sessionSection = buildSessionSection());
    sections->addWidget(m_parentSection = buildParentSection());
    sections->addWidget(buildNetworkSection());
    // Takes up spare height, so the sections stay together at the top of a tall sheet.
    sections->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(form);
    // The form follows the width of the viewport, so long descriptions wrap there instead of
    // running past the edge, where no horizontal bar could reach them.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll, 1);
    return content;
}

QWidget* MonitorSettingsView::buildLanguageSection()
{
    const Section section = makeSection(localized(QStringLiteral("表示言語")));
    std::vector<std::pair<QString, QIcon>> options;
    for (const TarvelLanguage language : languageOptions)
        options.emplace_back(localized(language == TarvelLanguage::japanese ? QStringLiteral("日本語")
                                                                              : QStringLiteral("英語")),
                             QIcon());
    m_languagePicker = addSegmentedPicker(section.rows, localized(QStringLiteral("言語")), options, section.widget);
    // The id is an index into languageOptions, the list the buttons were made from.
    connect(m_languagePicker, &QButtonGroup::idClicked, this,
            [this](int id) { selectLanguage(languageOptions[size_t(id)].rawValue()); });
    section.rows->addWidget(descriptionLabel(localized(QStringLiteral("アプリ内の表示言語を選択します。"))));
    return section.widget;
}

QWidget* MonitorSettingsView::buildRoleSection()
{
    const Section section = makeSection(localized(QStringLiteral("このMacの役割")));
    std::vector<std::pair<QString, QIcon>> options;
    for (const MonitorAppRole role : roleOptions)
        options.emplace_back(localized(role == MonitorAppRole::parent ? QStringLiteral("親機") : QStringLiteral("子機")),
                             roleIcon(role));
    m_rolePicker = addSegmentedPicker(section.rows, localized(QStringLiteral("役割")), options, section.widget);
    // Just stores the role. The description and the visible sections follow when the change notice
    // reaches settingChanged.
    connect(m_rolePicker, &QButtonGroup::idClicked, this,
            [this](int id) { MonitorSettings::setAppRole(m_defaults, roleOptions[size_t(id)]); });
    // Left empty here, since its text depends on the stored role; showStoredValues fills it in.
    m_roleDescription = descriptionLabel(QString());
    section.rows->addWidget(m_roleDescription);
    return section.widget;
}

QWidget* MonitorSettingsView::buildSessionSection()
{
    const Section section = makeSection(localized(QStringLiteral("子機の利用台数")));
    auto* row = new QHBoxLayout;
    const QString title = localized(QStringLiteral("同時利用台数"));
    row->addWidget(new QLabel(title));
    row->addStretch(1);
    m_sessionPicker = new QComboBox;
    m_sessionPicker->setAccessibleName(title);
    // Both ends are included, and each entry carries its limit as item data, so nothing has to
    // convert between positions and limits. If the limits ran from 2 to 4, index 0 would carry 2.
    for (int limit = MonitorSettings::minimumSessionLimit; limit <= MonitorSettings::maximumSessionLimit; ++limit)
        m_sessionPicker->addItem(
            TarvelLocalization(m_defaults).localizedFormat(QStringLiteral("最大%@台"), {QString::number(limit)}), limit);
    // activated comes from a user's choice alone. currentIndexChanged also fires when the first
    // item is added, and would overwrite the stored limit while the sheet is being built.
    connect(m_sessionPicker, &QComboBox::activated, this,
            [this](int index) { MonitorSettings::setSessionLimit(m_defaults, m_sessionPicker->itemData(index).toInt()); });
    row->addWidget(m_sessionPicker);
    section.rows->addLayout(row);
    section.rows->addWidget(descriptionLabel(localized(QStringLiteral("90秒間通信がない子機は、利用枠を自動解放します。"))));
    section.rows->addWidget(descriptionLabel(localized(QStringLiteral(
        "接続台数を変更した後は、本アプリを終了して起動し直してください。接続中に変更すると、接続に失敗することがあります。"))));
    m_longSessionToggle = makeToggle(localized(QStringLiteral("15分以上の接続を許可")));
    // toggled also fires on changes made by code, which is why showStoredValues blocks this box. A
    // changed value leads through settingChanged to the restart alert.
    connect(m_longSessionToggle, &QCheckBox::toggled, this,
            [this](bool on) { MonitorSettings::setAllowsLongSession(m_defaults, on); });
    section.rows->addWidget(m_longSessionToggle);
    section.rows->addWidget(descriptionLabel(localized(QStringLiteral(
        "デフォルトでは安全上の理由から、15分を超えるモニタリングを許可していません。長時間使用する場合はオンにしてください。"))));
    return section.widget;
}

QWidget* MonitorSettingsView::buildParentSection()
{
    const Section section = makeSection(localized(QStringLiteral("親機の動作")));
    m_preventSleepToggle = makeToggle(localized(QStringLiteral("システムスリープを防止")));
    // Stores the wish only. settingChanged then updates the sleep prevention, and a change in its
    // refusal comes back through showSleepRefusal.
    connect(m_preventSleepToggle, &QCheckBox::toggled, this,
            [this](bool on) { MonitorSettings::setPreventsSystemSleep(m_defaults, on); });
    section.rows->addWidget(m_preventSleepToggle);
    // Right under the toggle, so the box is never seen ticked without it while nothing is held.
    m_sleepRefusal = new QLabel;
    // Starts without a text; showSleepRefusal sets it and hides the label while there is no
    // refusal.
    m_sleepRefusal->setObjectName(QStringLiteral("sleepRefusal"));
    m_sleepRefusal->setWordWrap(true);
    setTextColor(m_sleepRefusal, MonitorPalette::systemYellow());
    section.rows->addWidget(m_sleepRefusal);
    section.rows->addWidget(descriptionLabel(localized(QStringLiteral(
        "親機の監視中はMacの自動スリープを防ぎます。画面の消灯、手動スリープ、蓋を閉じる操作は防ぎません。"))));
    return section.widget;
}

QWidget* MonitorSettingsView::buildNetworkSection()
{
    const Section section = makeSection(localized(QStringLiteral("通信")));
    auto* statement = new QLabel(localized(QStringLiteral("親機・子機の通信は、検証済みVPNを前提にします。")));
    statement->setWordWrap(true);
    section.rows->addWidget(statement);
    section.rows->addWidget(
        descriptionLabel(localized(QStringLiteral("接続できない場合は、VPN接続または利用可能台数を確認してください。"))));
    return section.widget;
}

// Puts the stored values into the controls without firing their handlers.
void MonitorSettingsView::showStoredValues()
{
    // Without the blockers, setting a toggle would write the value straight back to the defaults.
    // They release at the end of this method. The two segmented pickers need none, as idClicked
    // answers to clicks and not to setChecked.
    const QSignalBlocker blockSession(m_sessionPicker);
    const QSignalBlocker blockLongSession(m_longSessionToggle);
    const QSignalBlocker blockSleep(m_preventSleepToggle);

    checkSegment(m_languagePicker, m_languageStore.language() == TarvelLanguage::english ? 1 : 0);

    const QString role = roleRawValue();
    // Empty when the stored text names no role. The text for parent gives index 0 below, the one
    // for child gives 1, and an unknown one gives -1, which clears both segments.
    const std::optional<MonitorAppRole> knownRole = monitorAppRoleFromRawValue(role);
    // A role text written elsewhere selects no segment until the user picks one.
    checkSegment(m_rolePicker, knownRole ? int(*knownRole == MonitorAppRole::child) : -1);
    // Unlike the picker, the description and the sections need a definite role even for an unknown
    // text, so this call settles on one.
    const bool child = monitorAppRoleDeciding(role) == MonitorAppRole::child;
    m_roleDescription->setText(localized(child ? QStringLiteral("親機の状態を読み取り専用で表示します。")
                                               : QStringLiteral("このMacの実測値を収集し、親機として表示します。")));
    m_sessionSection->setVisible(!child);
    m_parentSection->setVisible(!child);

    // findData returns -1 for a limit outside the offered range; the box then shows no choice and
    // the stored value stays as it is.
    m_sessionPicker->setCurrentIndex(m_sessionPicker->findData(sessionLimit()));
    m_longSessionToggle->setChecked(allowsLongSession());
    m_preventSleepToggle->setChecked(preventsSystemSleep());
    showSleepRefusal();
}

void MonitorSettingsView::showSleepRefusal()
{
    // Stays empty when nothing was refused, which below hides the label and clears the toggle's
    // description.
    QString text;
    switch (m_sleepPrevention.refusal()) {
    case IdleSleepActivity::Refusal::none: break;
    case IdleSleepActivity::Refusal::noSystemBus:
        text = localized(QStringLiteral("システムバスに接続できないため、スリープを防止できません。"));
        break;
    case IdleSleepActivity::Refusal::refused:
        text = localized(QStringLiteral("システムがスリープの防止を拒否したため、スリープを防止できません。"));
        break;
    }
    m_sleepRefusal->setText(text);
    m_sleepRefusal->setAccessibleName(text);
    // Hidden rather than just emptied, so it leaves no gap between the toggle and its description.
    m_sleepRefusal->setVisible(!text.isEmpty());
    // Heard on the toggle as well: a reader on the box learns at once that it holds nothing.
    m_preventSleepToggle->setAccessibleDescription(text);
}

// Hears of changes from this sheet and from elsewhere alike. Ticking the sleep box, for example,
// stores true; the notice finds true against a shown false, updates the sleep prevention once, and
// the refill then changes nothing more.
void MonitorSettingsView::settingChanged(const QString& key)
{
    if (key == MonitorSettings::preventSystemSleepKey) {
        const bool on = preventsSystemSleep();
        if (on != m_shownPreventsSleep) {
            m_shownPreventsSleep = on;
            m_sleepPrevention.update();
        }
    } else if (key == MonitorSettings::longSessionAllowedKey) {
        const bool on = allowsLongSession();
        if (on != m_shownLongSession) {
            // Remembered before the alert, so a second notice with the same value passes without
            // one. Turning the permission off again is a new change and does ask for an alert.
            m_shownLongSession = on;
            showRestartAlert();
        }
    } else if (key != MonitorSettings::appRoleKey && key != MonitorSettings::sessionLimitKey) {
        // Other keys have no control to refill here. The display language arrives through
        // languageChanged, which rebuilds the content.
        return;
    }
    showStoredValues();
}

// The server reads the long-session permission only when the program starts.
void MonitorSettingsView::showRestartAlert()
{
    // One alert is enough while it is open: a further change does not stack another on top.
    if (m_restartAlert)
        return;
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("restartAlert"));
    // open() returns while the alert is still showing, so the alert has to free itself when it is
    // closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setPalette(MonitorPalette::systemPalette());
    alert->setIcon(QMessageBox::NoIcon);
    alert->setWindowTitle(localized(QStringLiteral("再起動が必要です")));
    alert->setTextFormat(Qt::RichText);
    // The text is read as rich text to get the bold title, so the translation is escaped: an
    // ampersand or angle bracket in it appears as written instead of acting as markup.
    alert->setText(QStringLiteral("<b>%1</b>").arg(localized(QStringLiteral("再起動が必要です")).toHtmlEscaped()));
    alert->setInformativeText(
        localized(QStringLiteral("設定を変更しました。本アプリを再起動してください。再起動するまで変更は反映されません。")));
    QPushButton* close = alert->addButton(localized(QStringLiteral("閉じる")), QMessageBox::RejectRole);
    close->setAccessibleName(close->text());
    // A message box sizes itself by its texts, never by its window title, which the window
    // manager then cuts short: a strut under the texts makes room for the whole title.
    if (auto* grid = qobject_cast<QGridLayout*>(alert->layout())) {
        QFont titleFont = alert->font();
        titleFont.setBold(true);
        // The window manager's buttons and margins beside the title.
        constexpr int titleBarControls = 140;
        // A title 160 pixels wide asks for 300 in all.
        const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(alert->windowTitle()) + titleBarControls;
        // rowCount() is the first free row, so the strut goes below the existing items and spans
        // all columns. With a height of 0 it serves to widen the box. If the layout is no grid,
        // the alert opens without it.
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    m_restartAlert = alert;
    // Shows the alert modally over the sheet without waiting for an answer, so settingChanged goes
    // straight on to refill the controls.
    alert->open();
}

}  // namespace tarvel

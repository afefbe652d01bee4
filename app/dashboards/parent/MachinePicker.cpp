/*
 * Offers the machines in a drop-down that paints itself as text and a chevron, and reports the
 * user's choice by machine id. setValues fills the menu, with each id stored as its entry's item
 * data, and marks the selected one. A choice goes out through machineSelected, and the next
 * setValues call confirms or reverts what the menu then shows.
 */
#include "app/dashboards/parent/MachinePicker.h"

#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/Symbols.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>

namespace tarvel {
namespace {

// The menu button drawn as plain text with a chevron, on the picker's own surface.
class PickerMenu : public QComboBox {
public:
    using QComboBox::QComboBox;

    QSize sizeHint() const override
    {
        const int text = fontMetrics().horizontalAdvance(currentText());
        return QSize(text + chevronGap + int(Symbols::symbolBox(chevronSize).width()), 32);
    }
    QSize minimumSizeHint() const override { return QSize(60, 32); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QSizeF chevron = Symbols::symbolBox(chevronSize);
        const int textWidth = width() - chevronGap - int(chevron.width());
        painter.setPen(MonitorPalette::primaryText());
        painter.drawText(QRect(0, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(currentText(), Qt::ElideRight, textWidth));
        // The chevron follows the end of the name but stops where the text area ends. With a width
        // of 100 and a chevron 10 wide the text area is 82: a name of 50 puts the chevron at 58, a
        // name of 120 is elided and puts it at 90.
        const double x = std::min<double>(fontMetrics().horizontalAdvance(currentText()), textWidth) + chevronGap;
        Symbols::paint(painter, QRectF(QPointF(x, (height() - chevron.height()) / 2), chevron),
                       QStringLiteral("chevron.down"), chevronSize, QFont::Bold, MonitorPalette::secondaryText());
    }

private:
    static constexpr int chevronGap = 8;
    static constexpr double chevronSize = 10;
};

}  // namespace

MachinePicker::MachinePicker(TarvelLocalization text, QWidget* parent)
    : EmbossedSurfaceWidget(16, MonitorPalette::controlFill(), parent), m_text(text)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 4, 14, 4);
    layout->setSpacing(12);
    m_label = MonitorText::label(QString(), 13, QFont::Medium, MonitorPalette::primaryText(), this);
    layout->addWidget(m_label);
    m_menu = new PickerMenu(this);
    m_menu->setCursor(Qt::PointingHandCursor);
    m_menu->setFont(MonitorText::font(13, QFont::Medium));
    layout->addWidget(m_menu);
    layout->addStretch();
    setMinimumHeight(40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // activated comes from a user's choice, not from setCurrentIndex, so marking the selection in
    // setValues sends no id back.
    connect(m_menu, &QComboBox::activated, this, [this](int index) {
        emit machineSelected(m_menu->itemData(index).toString());
    });
}

void MachinePicker::setValues(const std::vector<Machine>& machines, const QString& selectedMachineID)
{
    m_label->setText(m_text.localized(QStringLiteral("監視対象")));
    // The menu is named by what it sets; the label beside it says the same.
    m_menu->setAccessibleName(m_label->text());
    const QSignalBlocker blocker(m_menu);
    // Only names and ids, in order, decide on a rebuild; a change of state or address leaves the
    // entries alone. The count is compared first, which keeps machines[i] in range.
    bool same = m_menu->count() == int(machines.size());
    for (int i = 0; same && i < m_menu->count(); ++i)
        same = m_menu->itemText(i) == machines[size_t(i)].name && m_menu->itemData(i).toString() == machines[size_t(i)].id;
    if (!same) {
        m_menu->clear();
        for (const Machine& machine : machines)
            m_menu->addItem(machine.name, machine.id);
    }
    // For an id that is not in the list findData gives -1, which leaves the menu without a current
    // entry.
    m_menu->setCurrentIndex(m_menu->findData(selectedMachineID));
}

}  // namespace tarvel

/*
 * Turns a memory reading into a symbol, a colour and texts, and shows them in whichever of two
 * arrangements the layout picks. values takes the needed fields from a snapshot, presentation
 * makes everything shown out of them without touching a widget, and setValues hands the result to
 * both views and to the panel's accessible name. As both views are filled each time, a switch
 * between them on resizing needs no new data.
 */
#include "app/dashboards/parent/MemoryPressurePanel.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/parent/ContentViewFormatters.h"
#include "app/dashboards/kit/DashboardLabel.h"
#include "app/dashboards/kit/FirstFittingLayout.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/kit/Symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// The state symbol on a faint disc of the state colour.
class PressureMark : public QWidget {
public:
    PressureMark()
    {
        setFixedSize(44, 44);
        setAttribute(Qt::WA_TranslucentBackground);
        // The state it shows is said in the description beside it.
        DashboardAccessibility::setDecorative(*this);
    }

    void setMark(const QString& symbol, const QColor& color)
    {
        // Values may arrive often with the same state; the mark repaints only when its symbol or
        // colour differs.
        if (symbol == m_symbol && color == m_color)
            return;
        m_symbol = symbol;
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(MonitorPalette::withOpacity(m_color, 0.16));
        painter.drawEllipse(QRectF(rect()));
        Symbols::paint(painter, QRectF(rect()), m_symbol, 18, QFont::DemiBold, m_color);
    }

private:
    QString m_symbol;
    QColor m_color;
};

// A label and a figure on one line.
class PressureValueLine : public QWidget {
public:
    PressureValueLine()
        : m_label(new DashboardLabel(QString(), MonitorText::font(10, QFont::Medium), MonitorPalette::secondaryText())),
          m_value(new DashboardLabel(QString(), MonitorText::font(11, QFont::DemiBold, MonitorText::Design::Monospaced),
                                     MonitorPalette::primaryText()))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        m_value->setMinimumScaleFactor(0.72);
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // The label and the figure stay at least 12 apart: this spacing of 8 plus the fixed 4
        // after the stretch, which takes the rest and pushes the figure to the right edge.
        row->setSpacing(8);
        row->addWidget(m_label, 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addSpacing(4);
        row->addWidget(m_value, 0, Qt::AlignVCenter);
    }

    void setLine(const QString& label, const QString& value)
    {
        m_label->setText(label);
        m_value->setText(value);
    }

private:
    DashboardLabel* m_label;
    DashboardLabel* m_value;
};

}  // namespace

// One arrangement of the panel's content: wide (heading and figures side by side) or narrow.
class MemoryPressureView : public QWidget {
public:
    // Builds the same parts for both arrangements and lets `wide` decide only how the heading and
    // the figures are joined. The texts that depend on a reading stay empty until setShown.
    MemoryPressureView(bool wide, const TarvelLocalization& text)
        : m_mark(new PressureMark),
          m_title(new DashboardLabel(text.localized(QStringLiteral("メモリプレッシャー")),
                                     MonitorText::font(14, QFont::DemiBold), QColor())),
          m_description(new DashboardLabel(QString(), MonitorText::font(11, QFont::Medium),
                                           MonitorPalette::primaryText())),
          m_memory(new PressureValueLine),
          m_swap(new PressureValueLine)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // Zero sets no limit on the lines, so a long description wraps.
        m_description->setMaximumLines(0);

        auto* heading = new QHBoxLayout;
        heading->setSpacing(12);
        // Held at the top, the mark stays beside the title when the description wraps to more
        // lines.
        heading->addWidget(m_mark, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(5);
        words->addWidget(m_title);
        words->addWidget(m_description);
        heading->addLayout(words, 1);

        // The figures sit in a widget of their own rather than a bare layout, as the wide
        // arrangement needs to fix their width.
        auto* figures = new QWidget;
        auto* lines = new QVBoxLayout(figures);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(6);
        lines->addWidget(m_memory);
        lines->addWidget(m_swap);

        if (wide) {
            auto* row = new QHBoxLayout(this);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(16);
            row->addLayout(heading, 1);
            row->addSpacing(12);  // the flexible gap before the figures is at least this wide
            // A fixed width keeps the figures in place while the heading takes up every change in
            // width. With the gap of 12 + 16 this arrangement needs 248 beyond the heading.
            figures->setFixedWidth(220);
            row->addWidget(figures, 0, Qt::AlignVCenter);
        } else {
            auto* column = new QVBoxLayout(this);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            column->addLayout(heading);
            column->addWidget(figures);
            // Takes the spare height when the panel is stretched, so that the heading and the
            // figures stay together at the top.
            column->addStretch(1);
        }
    }

    void setShown(const MemoryPressurePanel::Presentation& shown, const TarvelLocalization& text)
    {
        m_mark->setMark(shown.symbol, shown.color);
        // Looked up again with every reading, not just in the constructor, and coloured here
        // because the title is built with an empty colour.
        m_title->setText(text.localized(QStringLiteral("メモリプレッシャー")));
        m_title->setColor(shown.color);
        m_description->setText(shown.description);
        m_memory->setLine(text.localized(QStringLiteral("メモリ使用量")), shown.memoryText);
        m_swap->setLine(text.localized(QStringLiteral("スワップ使用量")), shown.swapText);
    }

private:
    PressureMark* m_mark;
    DashboardLabel* m_title;
    DashboardLabel* m_description;
    PressureValueLine* m_memory;
    PressureValueLine* m_swap;
};

// Works in three steps whose order matters: the pressure picks a symbol, colour and description, a
// missing reading then overrides part of that, and the spoken label is put together last from the
// outcome.
MemoryPressurePanel::Presentation MemoryPressurePanel::presentation(const Values& v, const TarvelLocalization& text)
{
    using F = ContentViewFormatters;
    Presentation shown;
    shown.color = MonitorPalette::forMemoryPressure(v.pressure);
    // There is no default case: a state added to the enum needs its own case here, or its symbol
    // and description stay empty.
    switch (v.pressure) {
    case MemoryPressureState::normal:
        shown.symbol = QStringLiteral("checkmark.circle.fill");
        shown.description = text.localized(QStringLiteral("停止リスクは低い状態です。"));
        break;
    case MemoryPressureState::warning:
        shown.symbol = QStringLiteral("exclamationmark.triangle.fill");
        shown.description = text.localized(QStringLiteral("アプリやAIが重くなる可能性があります。"));
        break;
    case MemoryPressureState::critical:
        shown.symbol = QStringLiteral("xmark.octagon.fill");
        shown.description = text.localized(QStringLiteral("アプリやAIが停止する可能性があります。"));
        break;
    }
    if (v.isAvailable) {
        shown.memoryText = F::formatBinaryBytes(v.memoryUsedBytes) + QStringLiteral(" / ")
                           + F::formatBinaryBytes(v.memoryTotalBytes);
        shown.swapText = F::formatBinaryBytes(v.swapUsedBytes);
    } else {
        // Without a reading the colour and description chosen above are replaced and both figures
        // become the placeholder text. The symbol remains the one picked for v.pressure, drawn in
        // the secondary colour.
        shown.color = MonitorPalette::secondaryText();
        shown.description = text.localized(QStringLiteral("メモリプレッシャーを確認中です。"));
        shown.memoryText = unavailableValueText();
        shown.swapText = unavailableValueText();
    }
    // Built after the branch above, so it speaks the same texts that are shown, placeholders
    // included. The three arguments fill the %@ marks in order. The descriptions end in a full
    // stop and the format sets its own after the first mark, which is why the description goes
    // through clause.
    shown.accessibleLabel = text.localizedFormat(QStringLiteral("メモリプレッシャー。%@。メモリ使用量 %@。スワップ使用量 %@"),
                                                 {DashboardAccessibility::clause(shown.description), shown.memoryText,
                                                  shown.swapText});
    return shown;
}

MemoryPressurePanel::Values MemoryPressurePanel::values(const LocalMonitorSnapshot& s)
{
    // Fills Values by position, so a change in the order of its fields must be made here as well.
    return {s.memoryPressure, s.memoryUsedBytes, s.memoryTotalBytes, s.swapUsedBytes, s.isAvailable};
}

MemoryPressurePanel::MemoryPressurePanel(const Values& values, bool expandsVertically, TarvelLocalization text,
                                         QWidget* parent)
    : EmbossedPanel(14, 18, expandsVertically, new QWidget, parent),
      m_text(text),
      m_wide(new MemoryPressureView(true, text)),
      m_narrow(new MemoryPressureView(false, text))
{
    // The wide view is added first and the narrow one second; the order matters to a layout that
    // looks for the first fit.
    auto* fitting = new FirstFittingLayout(content());
    fitting->addAlternative(m_wide);
    fitting->addAlternative(m_narrow);
    DashboardAccessibility::setReadingStop(*this);
    // Comes last because it writes to both views, and it leaves the panel complete before its
    // first showing.
    setValues(values);
}

void MemoryPressurePanel::setValues(const Values& values)
{
    m_values = values;
    m_shown = presentation(values, m_text);
    m_wide->setShown(m_shown, m_text);
    m_narrow->setShown(m_shown, m_text);
    setAccessibleName(m_shown.accessibleLabel);
}

// isHidden tells whether the view itself was hidden. isVisible would also be false for a view that
// is merely inside a window not yet on screen.
bool MemoryPressurePanel::showsWideArrangement() const { return !m_wide->isHidden(); }

}  // namespace tarvel

/*
 * Shows the running models as a column of rows and changes as little as possible when a new list
 * arrives. The panel first drops a list equal to the last one, then offers each row its new model,
 * and rebuilds all rows if one refuses. Rows take their wording from the same static helpers when
 * built and when updated, so both paths give the same text.
 */
#include "app/dashboards/child/ChildModelsPanel.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/child/ChildDashboardText.h"
#include "app/dashboards/child/ChildMonitorViewFormatters.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/kit/EmbossedSurface.h"
#include "app/dashboards/kit/MonitorPalette.h"
#include "app/dashboards/kit/RaisedActionIcon.h"

#include <QBoxLayout>
#include <QPainter>

namespace tarvel {
namespace {

constexpr double rowRadius = 15;

}  // namespace

ChildModelRow::ChildModelRow(const MonitorAPIModel& model, TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_runtime(childLabel(10, QFont::DemiBold, MonitorPalette::secondaryText())),
      m_name(childLabel(13, QFont::DemiBold, MonitorPalette::primaryText()))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(new RaisedActionIcon(QStringLiteral("cpu")));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    m_runtime->setText(text.localizedFormat(QStringLiteral("基盤: %@"), {model.runtime}));
    m_name->setText(displayName(model, text));
    // No member keeps this label, so setModel cannot reword it. That is one reason the panel
    // builds new rows when the language changes.
    auto* state = childLabel(10, QFont::DemiBold, MonitorPalette::normal());
    state->setText(text.localized(QStringLiteral("稼働中")));
    lines->addWidget(m_runtime);
    lines->addWidget(m_name);
    lines->addWidget(state);
    layout->addLayout(lines, 1);
    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(4);
    // The number of labels is settled here for the life of the row; setModel can rewrite them but
    // not add or remove any.
    for (const QString& figure : figures(model, text)) {
        auto* label = childLabel(10, QFont::Normal, MonitorPalette::secondaryText(), MonitorText::Design::Monospaced);
        label->setText(figure);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        trailing->addWidget(label, 0, Qt::AlignRight);
        m_figures.append(label);
    }
    layout->addLayout(trailing);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Read as one, in the order a person takes it in: the name, its base, each figure named.
    DashboardAccessibility::setCombined(*this);
    DashboardAccessibility::setReadingStop(*this);
    setAccessibleName(spokenText(model, text));
}

QString ChildModelRow::spokenText(const MonitorAPIModel& model, const TarvelLocalization& text)
{
    QStringList parts{displayName(model, text), text.localizedFormat(QStringLiteral("基盤: %@"), {model.runtime})};
    // The size is the one figure that figures() gives without a label, so it is spoken with its
    // own here and skipped below. With size, CPU and memory present, mid(1) leaves CPU and memory;
    // without a size, mid(0) keeps the whole list.
    if (model.sizeBytes)
        parts << text.localizedFormat(QStringLiteral("読み込みサイズ: %@"),
                                      {ChildMonitorViewFormatters::formatDecimalBytes(*model.sizeBytes)});
    // The other figures carry their labels as shown.
    parts << figures(model, text).mid(model.sizeBytes ? 1 : 0);
    parts << text.localized(QStringLiteral("稼働中"));
    return DashboardAccessibility::joined(parts, text);
}

bool ChildModelRow::setModel(const MonitorAPIModel& model, const TarvelLocalization& text)
{
    const QStringList lines = figures(model, text);
    // Checked before anything is written, so a refusal leaves the row as it was. Only the count
    // matters: going from size and CPU to size and memory is still two lines, and both are
    // rewritten.
    if (lines.size() != m_figures.size())
        return false;
    m_model = model;
    m_runtime->setText(text.localizedFormat(QStringLiteral("基盤: %@"), {model.runtime}));
    m_name->setText(displayName(model, text));
    for (qsizetype i = 0; i < lines.size(); ++i)
        m_figures[i]->setText(lines[i]);
    setAccessibleName(spokenText(model, text));
    return true;
}

QString ChildModelRow::displayName(const MonitorAPIModel& model, const TarvelLocalization& text)
{
    QString name = text.localized(model.name);
    if (model.applicationVersion)
        name += QStringLiteral(" (") + *model.applicationVersion + u')';
    return name;
}

QStringList ChildModelRow::figures(const MonitorAPIModel& model, const TarvelLocalization& text)
{
    QStringList lines;
    // An absent value gives no line at all, while a present zero still gets one. The size has to
    // stay first, because spokenText skips it by position.
    if (model.sizeBytes)
        lines << ChildMonitorViewFormatters::formatDecimalBytes(*model.sizeBytes);
    if (model.cpuUsage)
        lines << text.localizedFormat(QStringLiteral("CPU %@"), {formatPercent(*model.cpuUsage)});
    if (model.memoryBytes)
        lines << text.localizedFormat(QStringLiteral("メモリ %@"),
                                      {ChildMonitorViewFormatters::formatBinaryBytes(*model.memoryBytes)});
    return lines;
}

void ChildModelRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    EmbossedSurface(rowRadius, MonitorPalette::subtleFill()).paint(painter, QRectF(rect()));
}

QString ChildModelRow::runtimeText() const { return m_runtime->text(); }
QString ChildModelRow::nameText() const { return m_name->text(); }

QStringList ChildModelRow::figureTexts() const
{
    QStringList texts;
    for (const DashboardLabel* label : m_figures)
        texts << label->text();
    return texts;
}

ChildModelsPanel::ChildModelsPanel(TarvelLocalization text, QWidget* parent)
    : QWidget(parent),
      m_text(text),
      m_rowsLanguage(text.language()),
      m_heading(childLabel(15, QFont::DemiBold, MonitorPalette::primaryText())),
      m_empty(childLabel(11, QFont::Medium, MonitorPalette::secondaryText())),
      m_rowsLayout(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* headingRow = new QHBoxLayout;
    headingRow->setSpacing(10);
    headingRow->addWidget(RaisedActionIcon::inFrame(QStringLiteral("cpu"), 42));
    headingRow->addWidget(m_heading, 1);
    layout->addLayout(headingRow);
    layout->addWidget(m_empty);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    // Ties the rows' layout to the panel, so rows added to it later become the panel's children.
    layout->addLayout(m_rowsLayout);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    retranslate();
}

// Covers the fixed lines only. Rows follow a language change at the next setModels, which compares
// against m_rowsLanguage.
void ChildModelsPanel::retranslate()
{
    m_heading->setText(windowText(m_text, QStringLiteral("実行中モデル")));
    m_empty->setText(windowText(m_text, QStringLiteral("現在動作中のモデルはありません")));
}

void ChildModelsPanel::setModels(const std::vector<MonitorAPIModel>& models)
{
    // Most polls bring the same models with new figures: the rows show them in place, and are
    // made again only when the list's length, a row's lines or the language changed.
    const TarvelLanguage language = m_text.language();
    // Set ahead of the early return: a first list that is empty equals the initial m_models and
    // would otherwise leave before the line's visibility is decided.
    m_empty->setVisible(models.empty());
    if (models == m_models && language == m_rowsLanguage && m_rows.size() == qsizetype(models.size()))
        return;
    bool inPlace = language == m_rowsLanguage && m_rows.size() == qsizetype(models.size());
    // Rows are matched by position, and the first refusal ends the loop. If the second of three
    // models loses its CPU figure, the first row is already updated and the third is never asked;
    // that does no harm, as all three are then replaced.
    for (qsizetype i = 0; inPlace && i < m_rows.size(); ++i)
        inPlace = m_rows[i]->setModel(models[std::size_t(i)], m_text);
    // Stored on both paths. If in-place updates skipped it, a list going from A to B and back to A
    // would match the old A and leave B's figures on screen.
    m_models = models;
    if (inPlace)
        return;
    m_rowsLanguage = language;
    // Deletes the rows at once, which also takes them out of the layout; pointers obtained earlier
    // from rows() are invalid after this.
    qDeleteAll(m_rows);
    m_rows.clear();
    for (const MonitorAPIModel& model : models) {
        auto* row = new ChildModelRow(model, m_text);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
    }
}

// Asks for the label's own hidden flag rather than isVisible(), so the answer also holds while the
// panel or a widget above it is hidden.
bool ChildModelsPanel::showsEmptyLine() const { return !m_empty->isHidden(); }

}  // namespace tarvel

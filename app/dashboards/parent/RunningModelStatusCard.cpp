/*
 * Turns one row of the running-AI list into the texts of a status panel and a matching spoken
 * label. contents and accessibleLabel are static and keep no state; the constructor and setModel
 * both run the row through them in that order, so what is shown and what is read aloud come from
 * the same strings.
 */
#include "app/dashboards/parent/RunningModelStatusCard.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/kit/DashboardAccessibility.h"
#include "app/dashboards/parent/ContentViewFormatters.h"

namespace tarvel {

// Each optional field is tested for presence, not for its value, so a size of zero that is present
// still gets a line. A version shows up twice: name "X" with version "1.2" gives the heading "X
// (1.2)" and a version line at the end.
AIApplicationStatusPanel::Contents RunningModelStatusCard::contents(const RunningAIModel& model,
                                                                   const TarvelLocalization& text)
{
    Contents result;
    result.icon = QStringLiteral("cpu");
    result.foundationName = model.runtime;
    result.displayName = model.name;
    if (model.applicationVersion)
        result.displayName += QStringLiteral(" (") + *model.applicationVersion + u')';
    if (model.sizeBytes) {
        result.details << text.localizedFormat(QStringLiteral("読み込みサイズ: %@"),
                                               {ContentViewFormatters::formatDecimalBytes(*model.sizeBytes)});
    }
    if (model.cpuUsage) {
        // Not held to 100: an application busy on several cores reads above it.
        result.details << text.localizedFormat(QStringLiteral("CPU: %@"), {formatPercent(*model.cpuUsage)});
    }
    if (model.memoryBytes) {
        result.details << text.localizedFormat(QStringLiteral("メモリ: %@"),
                                               {ContentViewFormatters::formatBinaryBytes(*model.memoryBytes)});
    }
    if (model.applicationVersion)
        result.details << text.localizedFormat(QStringLiteral("バージョン: %@"), {*model.applicationVersion});
    return result;
}

QString RunningModelStatusCard::accessibleLabel(const Contents& shown, const TarvelLocalization& text)
{
    // Its name heads the card, its figures follow, as the child reads a model row.
    return DashboardAccessibility::joined(QStringList{shown.displayName,
                                                      text.localizedFormat(QStringLiteral("基盤: %@"),
                                                                           {shown.foundationName})}
                                              + shown.details + QStringList{text.localized(QStringLiteral("稼働中"))},
                                          text);
}

// The base class is built before m_text, so the contents are made from the parameter here, and
// once more for the spoken name.
RunningModelStatusCard::RunningModelStatusCard(const RunningAIModel& model, TarvelLocalization text, QWidget* parent)
    : AIApplicationStatusPanel(contents(model, text), text, parent), m_text(text)
{
    setAccessibleName(accessibleLabel(contents(model, text), text));
}

void RunningModelStatusCard::setModel(const RunningAIModel& model)
{
    const Contents shown = contents(model, m_text);
    setContents(shown);
    // Set only when the wording differs, so unchanged figures cause no new announcement.
    if (const QString name = accessibleLabel(shown, m_text); name != accessibleName())
        setAccessibleName(name);
}

}  // namespace tarvel

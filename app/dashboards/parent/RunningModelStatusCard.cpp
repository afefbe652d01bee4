#include "app/dashboards/parent/RunningModelStatusCard.h"

#include "app/core/texts/ValueFormatters.h"
#include "app/dashboards/parent/ContentViewFormatters.h"

namespace tarvel {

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

RunningModelStatusCard::RunningModelStatusCard(const RunningAIModel& model, TarvelLocalization text, QWidget* parent)
    : AIApplicationStatusPanel(contents(model, text), text, parent), m_text(text)
{
    setAccessibleName(contents(model, text).displayName);
}

void RunningModelStatusCard::setModel(const RunningAIModel& model)
{
    const Contents shown = contents(model, m_text);
    setContents(shown);
    setAccessibleName(shown.displayName);
}

}  // namespace tarvel

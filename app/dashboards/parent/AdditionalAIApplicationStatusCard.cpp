#include "app/dashboards/parent/AdditionalAIApplicationStatusCard.h"

namespace tarvel {

AIApplicationStatusPanel::Contents AdditionalAIApplicationStatusCard::contents(
    const AdditionalAIApplicationStatus& application, const TarvelLocalization& text)
{
    return {QStringLiteral("sparkles"),
            application.displayName,
            application.displayName,
            {text.localized(QStringLiteral("CPU: 未サポート")), text.localized(QStringLiteral("メモリ: 未サポート"))},
            text.localized(QStringLiteral("監視：未サポート"))};
}

QString AdditionalAIApplicationStatusCard::accessibleLabel(const AdditionalAIApplicationStatus& application,
                                                           const TarvelLocalization& text)
{
    return text.localizedFormat(QStringLiteral("%@、%@、%@"),
                                {application.displayName, text.localized(QStringLiteral("稼働中")),
                                 text.localized(QStringLiteral("監視未サポート"))});
}

AdditionalAIApplicationStatusCard::AdditionalAIApplicationStatusCard(const AdditionalAIApplicationStatus& application,
                                                                     TarvelLocalization text, QWidget* parent)
    : AIApplicationStatusPanel(contents(application, text), text, parent), m_text(text)
{
    setAccessibleName(accessibleLabel(application, text));
}

void AdditionalAIApplicationStatusCard::setApplication(const AdditionalAIApplicationStatus& application)
{
    setContents(contents(application, m_text));
    setAccessibleName(accessibleLabel(application, m_text));
}

}  // namespace tarvel

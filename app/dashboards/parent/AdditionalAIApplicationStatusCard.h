#pragma once

#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/dashboards/parent/AIApplicationStatusPanel.h"

namespace tarvel {

// The card of a running application of the catalog: only its presence is known, so CPU and
// memory read as not supported. Shown by both dashboards, from the status record alone.
class AdditionalAIApplicationStatusCard : public AIApplicationStatusPanel {
    Q_OBJECT
public:
    static Contents contents(const AdditionalAIApplicationStatus& application, const TarvelLocalization& text);
    static QString accessibleLabel(const AdditionalAIApplicationStatus& application, const TarvelLocalization& text);

    AdditionalAIApplicationStatusCard(const AdditionalAIApplicationStatus& application, TarvelLocalization text,
                                      QWidget* parent = nullptr);

    void setApplication(const AdditionalAIApplicationStatus& application);

private:
    TarvelLocalization m_text;
};

}  // namespace tarvel

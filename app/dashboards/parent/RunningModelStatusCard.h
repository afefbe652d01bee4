#pragma once

#include "app/core/applications/RunningAIModel.h"
#include "app/dashboards/parent/AIApplicationStatusPanel.h"

namespace tarvel {

// The card of one row of the running-AI list: a desktop application or a loaded model.
class RunningModelStatusCard : public AIApplicationStatusPanel {
    Q_OBJECT
public:
    // Detail lines only for the fields the row has: size, CPU, memory, version.
    static Contents contents(const RunningAIModel& model, const TarvelLocalization& text);
    // What a reader says of the card: the name, then its foundation, figures and state.
    static QString accessibleLabel(const Contents& shown, const TarvelLocalization& text);

    RunningModelStatusCard(const RunningAIModel& model, TarvelLocalization text, QWidget* parent = nullptr);

    void setModel(const RunningAIModel& model);

private:
    TarvelLocalization m_text;
};

}  // namespace tarvel

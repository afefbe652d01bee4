#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tarvel {

// One row of the running-AI list: a desktop application or a loaded local model.
struct RunningAIModel {
    QString id;  // "app:<key>", "Ollama:<model>", ...; two rows may share one
    QString name;
    QString runtime;
    std::optional<quint64> sizeBytes;
    std::optional<int> contextLength;
    std::optional<QString> processor;
    std::optional<QString> applicationVersion;
    std::optional<double> cpuUsage;
    std::optional<quint64> memoryBytes;

    bool operator==(const RunningAIModel&) const = default;
};

}  // namespace tarvel

#pragma once

#include <QString>

// The names both sides of the two sampling services agree on.
namespace tarvel::sampling_services {

inline const QString aiProcessServiceName = QStringLiteral("com.vesk.Tarvel-Monitor.AIProcessSamplerService");
inline const QString aiProcessProtocol = QStringLiteral("AIProcessSamplerServiceProtocol");
inline const QString aiProcessMethod = QStringLiteral("readSnapshotFor");

inline const QString ollamaServiceName = QStringLiteral("com.vesk.Tarvel-Monitor.OllamaSamplerService");
inline const QString ollamaProtocol = QStringLiteral("OllamaSamplerServiceProtocol");
inline const QString ollamaMethod = QStringLiteral("readSnapshot");

// The request name of the AI-process service that the CPU status reader answers.
inline const QString cpuStatusRequest = QStringLiteral("_CPUStatus");

}  // namespace tarvel::sampling_services

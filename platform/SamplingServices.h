#pragma once

#include "platform/HistoryWindow.h"

#include <QString>

// The names both sides of the two sampling services agree on: bus names, methods and the keys
// of their reply dictionaries. The services write these keys and the clients read them; a key
// spelt anywhere else would be a protocol of its own.
namespace tarvel::sampling_services {

inline const QString aiProcessServiceName = QStringLiteral("com.vesk.Tarvel-Monitor.AIProcessSamplerService");
inline const QString aiProcessProtocol = QStringLiteral("AIProcessSamplerServiceProtocol");
inline const QString aiProcessMethod = QStringLiteral("readSnapshotFor");

inline const QString ollamaServiceName = QStringLiteral("com.vesk.Tarvel-Monitor.OllamaSamplerService");
inline const QString ollamaProtocol = QStringLiteral("OllamaSamplerServiceProtocol");
inline const QString ollamaMethod = QStringLiteral("readSnapshot");

// Both services also answer the method "End" of this protocol, with no arguments and an empty
// dictionary, and then end: the program asks this as it quits. It is sent without starting
// the service, so a service that is not running stays so.
inline const QString lifetimeProtocol = QStringLiteral("SamplerServiceLifetime");
inline const QString endMethod = QStringLiteral("End");

// The request name of the AI-process service that the CPU status reader answers.
inline const QString cpuStatusRequest = QStringLiteral("_CPUStatus");

// An application's figures, from either service.
namespace reply {
inline const QString isRunning = QStringLiteral("isRunning");
inline const QString isAvailable = QStringLiteral("isAvailable");
inline const QString applicationVersion = QStringLiteral("applicationVersion");
inline const QString cpuUsage = QStringLiteral("cpuUsage");
inline const QString memoryBytes = QStringLiteral("memoryBytes");

// The CPU status: the thermal level 0…4 (absent when unknown), whether the kernel's failure
// records could be read, and the list of recent failure reports.
inline const QString thermalPressure = QStringLiteral("thermalPressure");
inline const QString diagnosticsAvailable = QStringLiteral("diagnosticsAvailable");
inline const QString cpuFailureReports = QStringLiteral("cpuFailureReports");
}  // namespace reply

// One entry of the failure-report list: a UUID text, seconds since 1970 and a reason.
namespace report {
inline const QString id = QStringLiteral("id");
inline const QString timestamp = QStringLiteral("timestamp");
inline const QString reason = QStringLiteral("reason");
inline const QString watchdogReason = QStringLiteral("watchdog");
inline const QString machineCheckReason = QStringLiteral("machineCheck");
// Reports older than 12 hours are neither sent nor shown: their history is already cleared.
constexpr qint64 maximumAgeSeconds = historyWindowSeconds;
// The service sends at most this many, newest first; the program reads no more than that.
constexpr int mostSent = 32;
}  // namespace report

}  // namespace tarvel::sampling_services

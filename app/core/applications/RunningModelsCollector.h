#pragma once

#include "app/core/applications/AIApplicationProcessSample.h"
#include "app/core/clients/AIProcessMonitorClient.h"
#include "app/core/Lifetime.h"
#include "app/core/LocalMonitorSnapshot.h"
#include "app/core/clients/OllamaMonitorClient.h"
#include "app/core/applications/OllamaRunningModels.h"
#include "app/core/applications/RunningAIModel.h"
#include "app/core/texts/TarvelLocalization.h"
#include "platform/Clock.h"
#include "platform/ProcessUsage.h"
#include "platform/RunningApplications.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarvel {

// What the collector reads the world through. Missing parts read as nothing running
// (applications), no answer (services) or a failed sample (process usage).
struct RunningModelsEnvironment {
    std::shared_ptr<AIProcessMonitorClient> aiProcessClient;
    std::shared_ptr<OllamaMonitorClient> ollamaClient;
    std::shared_ptr<RunningApplications> runningApplications;
    std::shared_ptr<ProcessUsage> processUsage;
    const Clock* clock = nullptr;  // required; the owner's clock
    int processorCount = 1;
    // The snapshot published now; the ChatGPT row shows its "Codex (Service)" slot.
    std::function<const LocalMonitorSnapshot&()> publishedSnapshot;
    // The local Ollama server; /api/ps is asked below it.
    QUrl ollamaBaseURL = QUrl(QStringLiteral("http://127.0.0.1:11434"));
    // How the server's answer is read, on a worker thread: when not given, decoded keeping
    // the rows shown.
    std::function<std::optional<OllamaRunningModelsResponse>(const QByteArray&)> decodeOllamaAnswer;
};

// The snapshot's two application slots and the list of running AI applications and loaded
// Ollama models. Lives on the main thread, owned by the local monitor; only the decoding of
// the Ollama server's answers runs on a thread of its own.
//
// Each run asks the AI-process service for its applications one after another, builds one
// row per recognised running application, reports the "Claude" answer for the presence
// events, asks the Ollama server while the Ollama slot runs, and ends by emitting the whole
// list. Runs are independent: several may wait at once and each publishes when it ends. A run
// or query whose collector is destroyed while it waits ends without publishing.
class RunningModelsCollector : public QObject {
    Q_OBJECT
public:
    // The service's answers of a run by application key; an application without one was not
    // answered (the request failed or was not made).
    using Replies = std::map<QString, AIProcessMonitorSnapshot>;

    // The whole query, queued, connected, answered and read: an answer that drips past it
    // counts as none.
    static constexpr int ollamaTimeoutMs = 2000;
    // A larger answer is not a list of loaded models; the download stops there, and no
    // more than this is ever held.
    static constexpr qint64 ollamaBodyLimit = 4 * 1024 * 1024;
    // Rows taken from one answer. A machine holds a handful of models in memory at once;
    // every row is a card on the dashboard.
    static constexpr std::size_t maximumOllamaRows = 64;
    // Characters shown of a model's name, cleaned of control and direction characters: the
    // longest real names (a repository path and a tag) take well under half of it.
    static constexpr qsizetype maximumOllamaNameLength = 128;

    RunningModelsCollector(RunningModelsEnvironment environment, TarvelLocalization text, QObject* parent = nullptr);
    ~RunningModelsCollector() override;

    // The "Codex (Service)" slot: the first running ChatGPT or Codex application, with the
    // service's figures for "Codex"; no request when none runs.
    QCoro::Task<AIApplicationSnapshot> readCodexServiceSnapshot();
    // The "Ollama" slot: the first running Ollama application, with the Ollama service's figures.
    QCoro::Task<AIApplicationSnapshot> readOllamaApplicationSnapshot();
    static bool isChatGPTApplication(const RunningApplication& application);
    static bool isOllamaApplication(const RunningApplication& application);

    // Starts one run on the main thread and returns at once, never waiting for it.
    void startRunningModelsRefresh(const AIApplicationSnapshot& ollama);
    // Every run and query under way ends at once or at its next wait, without publishing
    // or asking anything more.
    void abandonRuns();
    // Takes the Ollama server's rows out of a list: a server that is gone has no models loaded.
    static void removeOllamaRows(std::vector<RunningAIModel>& rows);
    // One run with the Ollama slot of the snapshot it was started after.
    QCoro::Task<> refreshRunningModels(AIApplicationSnapshot ollama);

    // The desktop application rows of the running applications, in their order, then the
    // Claude Code row. Takes a process sample of the applications that need one.
    std::vector<RunningAIModel> runningApplicationModels(const Replies& replies);

    std::optional<ProcessUsageReading> readProcessUsage(qint64 processIdentifier);

    // The completion of the Ollama query: the decoded answer, none when the transfer failed,
    // the server answered with a status outside 2xx or the body did not decode. Emits the
    // application rows followed by the Ollama rows.
    void applyOllamaRunningModels(const std::optional<OllamaRunningModelsResponse>& response,
                                  std::vector<RunningAIModel> appModels, const AIApplicationSnapshot& ollama);

    // The last process sample of each application key; never cleared.
    const std::map<QString, AIApplicationProcessSample>& previousAIApplicationSamples() const
    {
        return m_previousAIApplicationSamples;
    }

signals:
    // The "Claude" answer of a run (none when the request failed), once its rows are built
    // and before they are published: the presence events are recorded from it.
    void aiApplicationsSampled(const std::optional<tarvel::AIProcessMonitorSnapshot>& claude);
    // A run's whole list, desktop applications first, then the Ollama rows. While the
    // Ollama query of a run is open, its application rows are published at once with the
    // Ollama rows of the last answer, and the whole list again when the query ends.
    void runningModelsPublished(const std::vector<tarvel::RunningAIModel>& models);

private:
    QCoro::Task<> queryOllama(std::vector<RunningAIModel> appModels, AIApplicationSnapshot ollama);
    std::optional<RunningAIModel> applicationRow(const RunningApplication& application, const Replies& replies);
    // CPU share and resident size of an application's main process, or none.
    std::optional<std::pair<double, quint64>> sampleProcess(const QString& key, const RunningApplication& application);
    std::vector<RunningApplication> runningApplications() const;

    RunningModelsEnvironment m_env;
    TarvelLocalization m_text;
    std::map<QString, AIApplicationProcessSample> m_previousAIApplicationSamples;
    QNetworkAccessManager m_network;
    // The Ollama rows of the last query that ended, shown beside the application rows of
    // a run while its own query is open.
    std::vector<RunningAIModel> m_lastOllamaRows;
    // Counts the runs that found the Ollama server gone: a query begun before one of them
    // ends without publishing, so that the rows of a stopped server never come back.
    quint64 m_ollamaStops = 0;
    // The runs' lifetime, replaced when they are abandoned.
    std::unique_ptr<Lifetime> m_runs = std::make_unique<Lifetime>();
    // One thread: answers are decoded one after another, and one still being decoded when the
    // collector goes is waited for (it holds nothing of the collector's).
    QThreadPool m_decoding;
};

}  // namespace tarvel

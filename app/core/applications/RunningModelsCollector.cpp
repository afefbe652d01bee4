/*
 * Builds the rows of the running-AI list and the snapshots of the Codex service and of Ollama. A
 * refresh asks the process service about one application after another, makes rows of the
 * applications found running, publishes them with the Ollama rows of the last answer, then queries
 * the Ollama server and publishes again with fresh ones. Runs are coroutines that may overlap or
 * outlast the collector: after each wait they check a watch on m_runs, and Ollama queries also
 * compare m_ollamaStops. Between runs the collector keeps the last Ollama rows and one CPU sample
 * per application key.
 */
#include "app/core/applications/RunningModelsCollector.h"

#include "app/core/OffThread.h"
#include "app/core/applications/AIApplicationMatching.h"
#include "app/core/http/BoundedReply.h"
#include "app/core/http/DirectHTTPReply.h"
#include "app/core/applications/OllamaRunningModels.h"
#include "platform/DisplayText.h"
#include "platform/WatchedAIApplications.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <limits>
#include <span>

namespace tarvel {

namespace {

const QString& codexServiceName() { return WatchedAIApplications::codexService().displayName; }
const QString& ollamaName() { return WatchedAIApplications::ollama().displayName; }

// The answer for one application, if the service gave one.
std::optional<AIProcessMonitorSnapshot> answer(const RunningModelsCollector::Replies& replies, const QString& key)
{
    const auto found = replies.find(key);
    return found == replies.end() ? std::nullopt : std::optional<AIProcessMonitorSnapshot>(found->second);
}

// Lets a missing version show as absent rather than as an empty text.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A slot from the service's answer for an application that was found running.
AIApplicationSnapshot slotFromReply(const QString& appName, const std::optional<AIProcessMonitorSnapshot>& reply)
{
    AIApplicationSnapshot slot;
    slot.appName = appName;
    if (!reply) {
        slot.isRunning = true;  // found, but the service did not answer
        return slot;
    }
    // From here the reply decides, even about running: an application seen in the list still
    // becomes not running when the service says so.
    slot.isRunning = reply->isRunning;
    slot.isAvailable = reply->isAvailable;
    slot.applicationVersion = reply->applicationVersion;
    slot.cpuUsage = reply->cpuUsage;
    slot.memoryBytes = reply->memoryBytes;
    return slot;
}

// The slot of an application that is not running: nothing to measure, nothing missing.
AIApplicationSnapshot notRunningSlot(const QString& appName)
{
    AIApplicationSnapshot slot = AIApplicationSnapshot::notRunning(appName);
    slot.isAvailable = true;
    return slot;
}

// Whether a running application is the watched one of that key.
bool isApplication(const RunningApplication& application, const QString& key)
{
    // A key that find() does not know matches no application.
    const WatchedAIApplication* watched = WatchedAIApplications::find(key);
    return watched && matchesWatchedApplication(application, watched->desktopIds(), watched->applicationNames);
}

// Whether the transfer itself went through, whatever status the server answered with.
bool bodyArrived(QNetworkReply::NetworkError error)
{
    // 1–199: connection and proxy failures (including the time-out); 300–399: the reply
    // was not usable HTTP. Content (2xx) and server (4xx) errors carry a whole answer.
    return error == QNetworkReply::NoError || (error >= 200 && error < 300) || error >= 400;
}

}  // namespace

RunningModelsCollector::RunningModelsCollector(RunningModelsEnvironment environment, TarvelLocalization text,
                                               QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_text(text)
{
    // The server is on this machine; no proxy may stand between.
    m_network.setProxy(QNetworkProxy::NoProxy);
    // One thread, so answers of overlapping runs are decoded one at a time.
    m_decoding.setMaxThreadCount(1);
    // A decoder given by the environment is kept; the default keeps no more models than there will
    // be rows.
    if (!m_env.decodeOllamaAnswer)
        m_env.decodeOllamaAnswer = [](const QByteArray& body) {
            return OllamaRunningModelsResponse::decode(body, maximumOllamaRows);
        };
}

RunningModelsCollector::~RunningModelsCollector() { abandonRuns(); }

// abort() emits finished() within the call, so a waiting query can resume inside the loop; that is
// why the lifetime is renewed first. The collector stays usable, as later runs watch the new
// lifetime.
void RunningModelsCollector::abandonRuns()
{
    // Open queries resume now and find their watch expired before touching the collector.
    m_runs = std::make_unique<Lifetime>();
    for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>())
        reply->abort();
}

// Works because applyOllamaRunningModels() gives its model, idle and unavailable rows alike this
// runtime, while application rows carry their key there.
void RunningModelsCollector::removeOllamaRows(std::vector<RunningAIModel>& rows)
{
    std::erase_if(rows, [](const RunningAIModel& row) { return row.runtime == ollamaName(); });
}

// Without a source nothing counts as running.
std::vector<RunningApplication> RunningModelsCollector::runningApplications() const
{
    return m_env.runningApplications ? m_env.runningApplications->runningApplications()
                                     : std::vector<RunningApplication>{};
}

bool RunningModelsCollector::isChatGPTApplication(const RunningApplication& application)
{
    return isApplication(application, WatchedAIApplications::codexService().key);
}

bool RunningModelsCollector::isOllamaApplication(const RunningApplication& application)
{
    const WatchedAIApplication& ollama = WatchedAIApplications::ollama();
    return matchesWatchedApplication(application, ollama.desktopIds(), ollama.applicationNames);
}

// The service is asked only when the application is in the running list. After the wait nothing of
// the collector is used, so this task needs no lifetime watch.
QCoro::Task<AIApplicationSnapshot> RunningModelsCollector::readCodexServiceSnapshot()
{
    const std::vector<RunningApplication> applications = runningApplications();
    if (std::none_of(applications.begin(), applications.end(), &isChatGPTApplication))
        co_return notRunningSlot(codexServiceName());
    // The client is held by the task, so it outlives the wait even if the collector does not.
    const std::shared_ptr<AIProcessMonitorClient> client = m_env.aiProcessClient;
    // Stays empty without a client too, which slotFromReply() reports as running without figures.
    std::optional<AIProcessMonitorSnapshot> reply;
    if (client)
        reply = co_await client->snapshot(WatchedAIApplications::codexService().serviceRequest);
    co_return slotFromReply(codexServiceName(), reply);
}

QCoro::Task<AIApplicationSnapshot> RunningModelsCollector::readOllamaApplicationSnapshot()
{
    const std::vector<RunningApplication> applications = runningApplications();
    if (std::none_of(applications.begin(), applications.end(), &isOllamaApplication))
        co_return notRunningSlot(ollamaName());
    // Held by the task for the same reason as the client above.
    const std::shared_ptr<OllamaMonitorClient> client = m_env.ollamaClient;
    std::optional<OllamaMonitorSnapshot> reply;
    if (client)
        reply = co_await client->readSnapshot();
    co_return slotFromReply(ollamaName(), reply);
}

void RunningModelsCollector::startRunningModelsRefresh(const AIApplicationSnapshot& ollama)
{
    // Left to run: the run watches the collector's lifetime across its waits.
    [](RunningModelsCollector* collector, AIApplicationSnapshot slot) -> QCoro::Task<> {
        // Collector and slot are parameters, not captures: parameters live in the coroutine's
        // frame, while captures would go with the temporary lambda as soon as the first wait
        // returns to the caller.
        co_await collector->refreshRunningModels(std::move(slot));
    }(this, ollama);
}

// Publishes once when Ollama is not running, otherwise twice: first with the remembered Ollama
// rows, then with the new answer. With 3 application rows, 2 remembered rows and 1 model in the
// answer, the lists have 5 and then 4 rows.
QCoro::Task<> RunningModelsCollector::refreshRunningModels(AIApplicationSnapshot ollama)
{
    // Taken before the first wait, since m_runs may be gone after it.
    const Lifetime::Watch alive = m_runs->watch();
    if (!ollama.isRunning) {
        m_lastOllamaRows.clear();
        // A count rather than a flag, so that a stop is noticed even if Ollama runs again by the
        // time an old answer arrives: a query begun at count 3 finds 4 and drops its result.
        ++m_ollamaStops;
    }
    const std::shared_ptr<AIProcessMonitorClient> client = m_env.aiProcessClient;
    Replies replies;
    // One after another: each request has its own connection and a failed one gives nothing.
    for (const QString& key : client ? WatchedAIApplications::runRequestOrder() : QStringList()) {
        // The result of find() is used unchecked, so each key in runRequestOrder() must be in the
        // table.
        const std::optional<AIProcessMonitorSnapshot> reply =
            co_await client->snapshot(WatchedAIApplications::find(key)->serviceRequest);
        if (alive.expired())
            co_return;
        // A key missing from the map means that the service gave no answer, which applicationRow()
        // treats differently from an answer saying "not running".
        if (reply)
            replies.insert_or_assign(key, *reply);
    }

    std::vector<RunningAIModel> rows = runningApplicationModels(replies);
    emit aiApplicationsSampled(answer(replies, WatchedAIApplications::claudeCode().answerOf));
    // A receiver of the signal may delete the collector or abandon its runs, so the watch is
    // checked after an emit before any member is used again.
    if (alive.expired())
        co_return;
    if (!ollama.isRunning) {
        emit runningModelsPublished(rows);
        co_return;
    }
    // The application rows never wait for a slow Ollama.
    std::vector<RunningAIModel> meanwhile = rows;
    // The old Ollama rows go into the copy only; rows itself stays free of them, so the new ones
    // replace them instead of joining them.
    meanwhile.insert(meanwhile.end(), m_lastOllamaRows.begin(), m_lastOllamaRows.end());
    emit runningModelsPublished(meanwhile);
    if (alive.expired())
        co_return;
    co_await queryOllama(std::move(rows), std::move(ollama));
}

// Ends in applyOllamaRunningModels() with or without a usable answer, unless the run was abandoned
// or Ollama was found stopped meanwhile; then it ends without publishing.
QCoro::Task<> RunningModelsCollector::queryOllama(std::vector<RunningAIModel> appModels, AIApplicationSnapshot ollama)
{
    const Lifetime::Watch alive = m_runs->watch();
    // Compared after both waits below; see refreshRunningModels() for the counting.
    const quint64 ollamaStops = m_ollamaStops;
    QUrl url = m_env.ollamaBaseURL;
    url.setPath(QStringLiteral("/api/ps"));
    QNetworkRequest request(url);
    // A redirect must not carry the query off this machine.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // Goes with the check of answer.encoded below: a body that comes encoded all the same is not
    // decoded but counts as no answer.
    askForUnencodedBody(request);

    // A QPointer because the reply belongs to m_network and is deleted with it if the collector
    // goes during the wait.
    QPointer<QNetworkReply> reply = sendDirectRequest(m_network, request, QByteArrayLiteral("GET"));
    BoundedBody answer =
        co_await receiveBounded(reply, ollamaBodyLimit, std::chrono::milliseconds(ollamaTimeoutMs));
    if (!reply)
        co_return;
    // Done before the exits below, so a dropped run gives up its reply too. Whatever is still
    // needed of the reply must be read before the next wait.
    disposeReply(reply);
    if (alive.expired() || m_ollamaStops != ollamaStops)
        co_return;

    // Invalid when no HTTP response came at all, for instance on a refused connection.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::optional<OllamaRunningModelsResponse> response;
    // If any of these conditions fails, response stays empty and the list shows the unavailable
    // row: a 404 does so even though its body arrived whole.
    if (status.isValid() && status.toInt() >= 200 && status.toInt() <= 299 && !answer.tooLarge && !answer.timedOut
        && !answer.encoded && bodyArrived(reply->error())) {
        // Off the main thread: a body within the size bound may still take hundreds of
        // milliseconds to read (millions of tokens, megabytes of escaped text), and the main
        // thread serves the API and the window meanwhile.
        auto decode = [body = std::move(answer.body), read = m_env.decodeOllamaAnswer] { return read(body); };
        // Started outside the co_await: GCC 12 destroys a lambda made within a co_await's
        // operand twice.
        auto decoding = runOffThread(m_decoding, std::move(decode));
        // The job owns the body and a copy of the decoder and holds nothing of the collector,
        // which may go while it runs. Hence the second check of watch and count afterwards.
        response = co_await std::move(decoding);
        if (alive.expired() || m_ollamaStops != ollamaStops)
            co_return;
    }
    applyOllamaRunningModels(response, std::move(appModels), ollama);
}

void RunningModelsCollector::applyOllamaRunningModels(const std::optional<OllamaRunningModelsResponse>& response,
                                                      std::vector<RunningAIModel> appModels,
                                                      const AIApplicationSnapshot& ollama)
{
    std::vector<RunningAIModel> rows = std::move(appModels);
    // Marks where the Ollama rows begin: with 3 application rows and 2 models, the rows from index
    // 3 on are the ones remembered below.
    const std::size_t applicationRows = rows.size();
    const QString runtime = ollamaName();
    if (!response) {
        // A failed query also replaces the remembered model rows, so the next run's first list
        // shows this row until a new answer comes.
        rows.push_back({QStringLiteral("Ollama:unavailable-model"), m_text.localized(QStringLiteral("モデル情報取得不可")),
                        runtime, {}, {}, {}, {}, {}, {}});
    } else if (response->models.empty()) {
        // The server answered but has no model loaded: size and CPU are a known 0, while the
        // memory is that of the application itself.
        rows.push_back({QStringLiteral("Ollama:idle"), m_text.localized(QStringLiteral("モデル未ロード")), runtime,
                        quint64(0), {}, {}, {}, 0.0, ollama.memoryBytes});
    } else {
        // The limit is applied here again because a decoder from the environment need not keep to
        // it; the smaller number also keeps first() within the list.
        const std::size_t count = std::min(response->models.size(), maximumOllamaRows);
        for (const OllamaRunningModel& model : std::span(response->models).first(count)) {
            std::optional<QString> processor;
            // No VRAM figure leaves the processor absent, 0 means CPU, and any other amount means
            // GPU/VRAM, even if it is just a part of the model's size.
            if (model.sizeVRAM)
                processor = *model.sizeVRAM == 0 ? QStringLiteral("CPU") : QStringLiteral("GPU/VRAM");
            // Whatever listens on the port names the rows shown here and sent to children.
            const QString name = displayText(model.name, maximumOllamaNameLength);
            // CPU and memory are those of Ollama as a whole, repeated in each model's row, so
            // adding up the rows would count them more than once. Names that are equal after
            // displayText() give equal ids.
            rows.push_back({QStringLiteral("Ollama:") + name, name, runtime, model.size, model.contextLength,
                            processor, {}, ollama.cpuUsage, ollama.memoryBytes});
        }
    }
    // Stored before the emit, after which no member is touched, as a receiver may delete the
    // collector.
    m_lastOllamaRows.assign(rows.begin() + std::ptrdiff_t(applicationRows), rows.end());
    emit runningModelsPublished(rows);
}

std::optional<ProcessUsageReading> RunningModelsCollector::readProcessUsage(qint64 processIdentifier)
{
    if (!m_env.processUsage)
        return std::nullopt;
    return m_env.processUsage->read(processIdentifier);
}

// Gives the CPU share since the last sample under this key, and the resident bytes. A first sample
// has nothing to compare with, so its share is 0 although its memory is real.
std::optional<std::pair<double, quint64>> RunningModelsCollector::sampleProcess(const QString& key,
                                                                               const RunningApplication& application)
{
    // The sample holds a qint32; a larger identifier would be changed by the cast and could pass
    // for another process.
    if (application.processIdentifier <= 0 || application.processIdentifier > std::numeric_limits<qint32>::max())
        return std::nullopt;
    const std::optional<ProcessUsageReading> reading = readProcessUsage(application.processIdentifier);
    if (!reading)
        return std::nullopt;  // the stored sample stays for the next try
    const AIApplicationProcessSample sample{qint32(application.processIdentifier), reading->cpuTime, m_env.clock->now()};
    // Filed by application key, not by process: after a restart the old sample is found, but its
    // process identifier differs and the share starts again at 0.
    const auto previous = m_previousAIApplicationSamples.find(key);
    const double share = sample.cpuUsage(previous == m_previousAIApplicationSamples.end()
                                             ? std::nullopt
                                             : std::optional<AIApplicationProcessSample>(previous->second),
                                         m_env.processorCount);
    // Replaced only after the share is computed, since previous points into this map.
    m_previousAIApplicationSamples.insert_or_assign(key, sample);
    return std::pair{share, reading->residentBytes};
}

// Finds the table entry of a running application and fills its row from the source that the
// entry's figures name. Gives nothing for an application without a name, one outside the table, or
// Ollama.
std::optional<RunningAIModel> RunningModelsCollector::applicationRow(const RunningApplication& application,
                                                                     const Replies& replies)
{
    if (application.localizedName.isEmpty())
        return std::nullopt;
    const auto& table = WatchedAIApplications::all();
    // The first entry that matches by desktop-file id or by name wins, so the table's order
    // decides when two would fit.
    const auto entry = std::find_if(table.begin(), table.end(), [&](const WatchedAIApplication& e) {
        return e.desktopIds().contains(application.bundleIdentifier)
               || e.applicationNames.contains(application.localizedName);
    });
    // The Ollama server's rows are its loaded models, not the application.
    if (entry == table.end() || entry->figures == AIApplicationFigures::ollama)
        return std::nullopt;

    const QString& key = entry->key;
    const std::optional<AIProcessMonitorSnapshot> reply = answer(replies, key);
    RunningAIModel row;
    row.id = QStringLiteral("app:") + key;
    row.name = entry->displayName;
    // runningApplicationModels() looks at this key to tell whether the desktop Claude has a row.
    row.runtime = key;
    const std::optional<QString> bundleVersion = nonEmpty(application.bundleVersion);

    // Figures from a reply are the service's (all processes, CPU-seconds per second and
    // footprint); figures from the process sample cover the main process only.
    const auto fromReply = [&](const AIProcessMonitorSnapshot& reply, std::optional<double> idleCPU,
                               std::optional<quint64> idleMemory) {
        row.applicationVersion = reply.applicationVersion ? reply.applicationVersion : bundleVersion;
        // An answer of "not running" gives the caller's idle values: 0 where figures are otherwise
        // sampled, absent where only the bundle's version stands in.
        row.cpuUsage = reply.isRunning ? std::optional<double>(reply.cpuUsage) : idleCPU;
        row.memoryBytes = reply.isRunning ? std::optional<quint64>(reply.memoryBytes) : idleMemory;
    };
    const auto fromSample = [&] {
        row.applicationVersion = bundleVersion;
        // When the process cannot be read, both figures stay absent rather than 0.
        if (const auto usage = sampleProcess(key, application)) {
            row.cpuUsage = usage->first;
            row.memoryBytes = usage->second;
        }
    };
    switch (entry->figures) {
    case AIApplicationFigures::serviceReply:
        // No substitute here: without an answer even the version stays absent, and the bundle's
        // version is not used.
        if (reply) {
            row.applicationVersion = reply->applicationVersion;
            if (reply->isRunning) {
                row.cpuUsage = reply->cpuUsage;
                row.memoryBytes = reply->memoryBytes;
            }
        }
        break;
    case AIApplicationFigures::serviceReplyElseSample:
        if (reply)
            fromReply(*reply, 0.0, quint64(0));
        else
            fromSample();
        break;
    case AIApplicationFigures::serviceReplyElseBundle:
        if (reply)
            fromReply(*reply, std::nullopt, std::nullopt);
        else
            row.applicationVersion = bundleVersion;
        break;
    case AIApplicationFigures::codexServiceSlot: {
        // These figures come from the published snapshot, not from this run's replies; without
        // such a source the row gets those of a service that is not running.
        static const AIApplicationSnapshot notRunning = AIApplicationSnapshot::notRunning(codexServiceName());
        const AIApplicationSnapshot& slot = m_env.publishedSnapshot ? m_env.publishedSnapshot().chatGPT : notRunning;
        row.applicationVersion = slot.applicationVersion;
        row.cpuUsage = slot.cpuUsage;
        row.memoryBytes = slot.memoryBytes;
        break;
    }
    case AIApplicationFigures::processSample:
    // Turned away before the switch, so this label is not reached; it keeps the switch covering
    // that value.
    case AIApplicationFigures::ollama:
        fromSample();
        break;
    }
    return row;
}

// Rows follow the order of the running applications, with Claude Code last if it gets one.
std::vector<RunningAIModel> RunningModelsCollector::runningApplicationModels(const Replies& replies)
{
    std::vector<RunningAIModel> rows;
    for (const RunningApplication& application : runningApplications()) {
        if (auto row = applicationRow(application, replies))
            rows.push_back(std::move(*row));
    }
    // Claude Code: the service sees Claude processes but no Claude desktop application runs.
    const WatchedAIApplication& claudeCode = WatchedAIApplications::claudeCode();
    // Claude Code has no request of its own here: its figures are those answered under the key in
    // answerOf.
    const std::optional<AIProcessMonitorSnapshot> claude = answer(replies, claudeCode.answerOf);
    const bool desktopClaude = std::any_of(rows.begin(), rows.end(),
                                           [&](const RunningAIModel& row) { return row.runtime == claudeCode.answerOf; });
    // With a desktop row present the same answer already belongs to that key, and a second row
    // would show it twice.
    if (claude && claude->isRunning && !desktopClaude) {
        rows.push_back({QStringLiteral("app:ClaudeCode"), claudeCode.displayName, claudeCode.key, {}, {}, {},
                        claude->applicationVersion, claude->cpuUsage, claude->memoryBytes});
    }
    return rows;
}

}  // namespace tarvel

/*
 * Collects what is known about running AI applications and the models loaded in Ollama, and
 * publishes it as rows. A refresh asks the process service about five applications in turn, builds
 * one row per recognised application, and publishes these with the Ollama rows of the last query
 * before it queries Ollama again and publishes the fresh result. The two snapshot readers fill the
 * Codex and Ollama slots separately, and the Ollama slot is an input of the refresh. Since the
 * collector can be destroyed during a wait or by a signal's receiver, the refresh tests a weak
 * lifetime token before it touches members again.
 */
#include "app/core/RunningModelsCollector.h"

#include "app/core/BoundedReply.h"
#include "app/core/OllamaRunningModels.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include <algorithm>
#include <array>
#include <limits>
#include <span>

namespace tarvel {

namespace {

const QString codexServiceName = QStringLiteral("Codex (Service)");
const QString ollamaName = QStringLiteral("Ollama");

// Keeps an empty version string from being shown as a version: it becomes an absent value.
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
    // Once the service has answered, its word on isRunning replaces the finding from the
    // application list.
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

// Whether the transfer itself went through, whatever status the server answered with.
bool bodyArrived(QNetworkReply::NetworkError error)
{
    // 1–199: connection and proxy failures (including the time-out); 300–399: the reply
    // was not usable HTTP. Content (2xx) and server (4xx) errors carry a whole answer.
    return error == QNetworkReply::NoError || (error >= 200 && error < 300) || error >= 400;
}

}  // namespace

// Recognises applications by bundle identifier or by name; either match is enough, and entries
// without identifiers go by name alone. The first text of an entry is its key, which becomes the
// row's runtime and part of its id, and applicationRow branches on it. A changed key must be
// changed there too. The last text is the name shown.
const std::vector<RunningModelsCollector::DesktopApplication>& RunningModelsCollector::desktopApplications()
{
    // Besides the macOS bundle identifiers, the desktop-file ids these applications install
    // under on Linux ("cursor.desktop" reports as "cursor").
    static const std::vector<DesktopApplication> table = {
        {QStringLiteral("ChatGPT"),
         {QStringLiteral("com.openai.chat"), QStringLiteral("com.openai.chat.desktop"), QStringLiteral("com.openai.codex")},
         {QStringLiteral("ChatGPT")},
         codexServiceName},
        {QStringLiteral("Claude"), {QStringLiteral("com.anthropic.claudefordesktop")}, {QStringLiteral("Claude")},
         QStringLiteral("Claude")},
        {QStringLiteral("Gemini"), {QStringLiteral("com.google.Gemini")}, {QStringLiteral("Gemini")},
         QStringLiteral("Gemini")},
        {QStringLiteral("Cursor"), {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("cursor")},
         {QStringLiteral("Cursor")}, QStringLiteral("Cursor")},
        {QStringLiteral("Antigravity"), {QStringLiteral("com.google.antigravity"), QStringLiteral("antigravity")},
         {QStringLiteral("Antigravity")}, QStringLiteral("Antigravity")},
        {QStringLiteral("Grok"), {}, {QStringLiteral("Grok")}, QStringLiteral("Grok")},
        {QStringLiteral("Grok Bot"), {}, {QStringLiteral("Grok Bot")}, QStringLiteral("Grok Bot")},
        {QStringLiteral("Perplexity"), {QStringLiteral("ai.perplexity.mac")}, {QStringLiteral("Perplexity")},
         QStringLiteral("Perplexity")},
        {QStringLiteral("Microsoft Copilot"), {QStringLiteral("com.microsoft.copilot")}, {QStringLiteral("Copilot")},
         QStringLiteral("Microsoft Copilot")},
    };
    return table;
}

RunningModelsCollector::RunningModelsCollector(RunningModelsEnvironment environment, TarvelLocalization text,
                                               QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_text(text)
{
    // The server is on this machine; no proxy may stand between.
    m_network.setProxy(QNetworkProxy::NoProxy);
}

RunningModelsCollector::~RunningModelsCollector()
{
    // Open queries resume now and see that the collector is gone before touching it.
    m_lifetime.reset();
    // abort() emits finished() during the call, so a waiting query may run on inside this loop;
    // the token has to be expired before it starts.
    for (QNetworkReply* reply : m_network.findChildren<QNetworkReply*>())
        reply->abort();
}

std::vector<RunningApplication> RunningModelsCollector::runningApplications() const
{
    // Without a source the list is empty, and every application then counts as not running.
    return m_env.runningApplications ? m_env.runningApplications->runningApplications()
                                     : std::vector<RunningApplication>{};
}

bool RunningModelsCollector::isChatGPTApplication(const RunningApplication& application)
{
    static const QStringList identifiers = {QStringLiteral("com.openai.chat"), QStringLiteral("com.openai.chat.desktop"),
                                            QStringLiteral("com.openai.codex")};
    return identifiers.contains(application.bundleIdentifier) || application.localizedName == u"ChatGPT";
}

bool RunningModelsCollector::isOllamaApplication(const RunningApplication& application)
{
    // "ollama" is how the running-applications layer presents the Ollama server on Linux.
    return application.bundleIdentifier == u"com.electron.ollama" || application.bundleIdentifier == u"ollama"
           || application.localizedName == ollamaName;
}

QCoro::Task<AIApplicationSnapshot> RunningModelsCollector::readCodexServiceSnapshot()
{
    const std::vector<RunningApplication> applications = runningApplications();
    // The service is asked only when the application is in the list, so an absent one costs no
    // request.
    if (std::none_of(applications.begin(), applications.end(), &isChatGPTApplication))
        co_return notRunningSlot(codexServiceName);
    // The client is held by the task, so it outlives the wait even if the collector does not.
    const std::shared_ptr<AIProcessMonitorClient> client = m_env.aiProcessClient;
    // Stays empty without a client or without an answer, and slotFromReply then reports the
    // application as running with no figures.
    std::optional<AIProcessMonitorSnapshot> reply;
    if (client)
        reply = co_await client->snapshot(QStringLiteral("Codex"));
    // Nothing of the collector is used after the wait, so this needs no lifetime check.
    co_return slotFromReply(codexServiceName, reply);
}

QCoro::Task<AIApplicationSnapshot> RunningModelsCollector::readOllamaApplicationSnapshot()
{
    const std::vector<RunningApplication> applications = runningApplications();
    if (std::none_of(applications.begin(), applications.end(), &isOllamaApplication))
        co_return notRunningSlot(ollamaName);
    // A shared copy for the length of the wait, as in readCodexServiceSnapshot.
    const std::shared_ptr<OllamaMonitorClient> client = m_env.ollamaClient;
    std::optional<OllamaMonitorSnapshot> reply;
    if (client)
        reply = co_await client->readSnapshot();
    co_return slotFromReply(ollamaName, reply);
}

// Returns without waiting for the refresh: the task is dropped and QCoro lets the coroutine run
// on. It starts at once, so without a process client the first signals are emitted before this
// returns.
void RunningModelsCollector::startRunningModelsRefresh(const AIApplicationSnapshot& ollama)
{
    // The run guards itself against the collector going away while it waits.
    [](QPointer<RunningModelsCollector> collector, AIApplicationSnapshot slot) -> QCoro::Task<> {
        // Collector and slot are parameters, not captures: parameters live in the coroutine's
        // frame, while captures would be gone with the temporary lambda once this statement ends.
        if (collector)
            co_await collector->refreshRunningModels(std::move(slot));
    }(this, ollama);
}

QCoro::Task<> RunningModelsCollector::refreshRunningModels(AIApplicationSnapshot ollama)
{
    // The order is fixed: replies[i] belongs to names[i], and the replies are passed on by
    // position below.
    static const std::array<QString, 5> names = {QStringLiteral("Claude"), QStringLiteral("Cursor"),
                                                 QStringLiteral("Antigravity"), QStringLiteral("Grok"),
                                                 QStringLiteral("Grok Bot")};
    // Held weakly, so the token expires with the collector while this frame, which can live
    // longer, still has something to test.
    const std::weak_ptr<bool> alive = m_lifetime;
    const std::shared_ptr<AIProcessMonitorClient> client = m_env.aiProcessClient;
    std::array<std::optional<AIProcessMonitorSnapshot>, 5> replies;
    // One after another: each request has its own connection and a failed one gives nothing.
    for (std::size_t i = 0; client && i < names.size(); ++i) {
        replies[i] = co_await client->snapshot(names[i]);
        // The collector may have been destroyed during the wait. Its members, the client list of
        // the next round and the signals are off limits then.
        if (alive.expired())
            co_return;
    }

    std::vector<RunningAIModel> rows = runningApplicationModels(replies[0], replies[1], replies[2], replies[3], replies[4]);
    emit aiApplicationsSampled(replies[0]);
    // A receiver connected directly runs inside the emit and may delete the collector, hence a
    // check after a signal as well as after a wait.
    if (alive.expired())
        co_return;
    // With Ollama not running the application rows are the whole result. The remembered Ollama
    // rows are not shown.
    if (!ollama.isRunning) {
        emit runningModelsPublished(rows);
        co_return;
    }
    // The application rows never wait for a slow Ollama.
    std::vector<RunningAIModel> meanwhile = rows;
    // Added to a copy, because queryOllama appends fresh Ollama rows to the plain application
    // rows. With 2 application rows and 3 remembered ones, 5 are published now, and later the 2
    // with whatever the query finds.
    meanwhile.insert(meanwhile.end(), m_lastOllamaRows.begin(), m_lastOllamaRows.end());
    emit runningModelsPublished(meanwhile);
    if (alive.expired())
        co_return;
    co_await queryOllama(std::move(rows), std::move(ollama));
}

QCoro::Task<> RunningModelsCollector::queryOllama(std::vector<RunningAIModel> appModels, AIApplicationSnapshot ollama)
{
    const std::weak_ptr<bool> alive = m_lifetime;
    QUrl url = m_env.ollamaBaseURL;
    // Replaces any path in the base address and keeps its scheme, host and port.
    url.setPath(QStringLiteral("/api/ps"));
    QNetworkRequest request(url);
    // A redirect must not carry the query off this machine.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    // The reply is a child of m_network and dies with it, so a guarded pointer is needed to notice
    // that after the wait.
    QPointer<QNetworkReply> reply = m_network.get(request);
    const BoundedBody answer =
        co_await receiveBounded(reply, ollamaBodyLimit, std::chrono::milliseconds(ollamaTimeoutMs));
    if (!reply)
        co_return;
    // Comes before the lifetime check, so the reply is disposed of on both ways out.
    disposeReply(reply);
    if (alive.expired())
        co_return;

    // The attribute is invalid when no HTTP answer came, for instance when the connection was
    // refused. The status then stays empty instead of becoming 0.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status = statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    std::optional<QByteArray> data;
    // A body cut off by the size limit or the time-out is not passed on. The body of a 404 does
    // pass here, and applyOllamaRunningModels turns it down by its status.
    if (status && !answer.tooLarge && !answer.timedOut && bodyArrived(reply->error()))
        data = answer.body;
    applyOllamaRunningModels(data, status, std::move(appModels), ollama);
}

void RunningModelsCollector::applyOllamaRunningModels(const std::optional<QByteArray>& data,
                                                      std::optional<int> httpStatus,
                                                      std::vector<RunningAIModel> appModels,
                                                      const AIApplicationSnapshot& ollama)
{
    // Stays empty for a missing body, a status outside 200 to 299 or a failed decode; all three
    // end in the same "unavailable" row.
    std::optional<OllamaRunningModelsResponse> response;
    if (data && httpStatus && *httpStatus >= 200 && *httpStatus <= 299)
        response = OllamaRunningModelsResponse::decode(*data);

    std::vector<RunningAIModel> rows = std::move(appModels);
    // Marks where the Ollama rows begin, so that only they are remembered below.
    const std::size_t applicationRows = rows.size();
    const QString runtime = ollamaName;
    if (!response) {
        // Rows are filled by position: id, name, runtime, model size, context length, processor,
        // application version, CPU use and memory. Empty braces leave a value unknown, which is
        // not the same as 0.
        rows.push_back({QStringLiteral("Ollama:unavailable-model"), m_text.localized(QStringLiteral("モデル情報取得不可")),
                        runtime, {}, {}, {}, {}, {}, {}});
    } else if (response->models.empty()) {
        // An answer without models is a known state: size and CPU use are a real 0, while the
        // memory is still that of the Ollama application.
        rows.push_back({QStringLiteral("Ollama:idle"), m_text.localized(QStringLiteral("モデル未ロード")), runtime,
                        quint64(0), {}, {}, {}, 0.0, ollama.memoryBytes});
    } else {
        // The answer decides how many models it lists, so the number of rows is capped.
        const std::size_t count = std::min(response->models.size(), maximumOllamaRows);
        for (const OllamaRunningModel& model : std::span(response->models).first(count)) {
            std::optional<QString> processor;
            // A missing sizeVRAM leaves the processor unknown and 0 means CPU. Any other amount
            // gives "GPU/VRAM", even for a model that is only partly in video memory.
            if (model.sizeVRAM)
                processor = *model.sizeVRAM == 0 ? QStringLiteral("CPU") : QStringLiteral("GPU/VRAM");
            // Size and context belong to the model, but CPU use and memory are those of the whole
            // application and repeat on each row; adding them up over the rows would count them
            // more than once.
            rows.push_back({QStringLiteral("Ollama:") + model.name, model.name, runtime, model.size, model.contextLength,
                            processor, {}, ollama.cpuUsage, ollama.memoryBytes});
        }
    }
    // Remembered before the signal, for the next refresh to show while it waits. The emit comes
    // last, because its receiver may delete the collector.
    m_lastOllamaRows.assign(rows.begin() + std::ptrdiff_t(applicationRows), rows.end());
    emit runningModelsPublished(rows);
}

std::optional<ProcessUsageReading> RunningModelsCollector::readProcessUsage(qint64 processIdentifier)
{
    if (!m_env.processUsage)
        return std::nullopt;
    return m_env.processUsage->read(processIdentifier);
}

std::optional<std::pair<double, quint64>> RunningModelsCollector::sampleProcess(const QString& key,
                                                                               const RunningApplication& application)
{
    // The identifier is cast to 32 bits below, so anything that does not fit is turned away first,
    // along with 0 and negative values, which name no single process.
    if (application.processIdentifier <= 0 || application.processIdentifier > std::numeric_limits<qint32>::max())
        return std::nullopt;
    const std::optional<ProcessUsageReading> reading = readProcessUsage(application.processIdentifier);
    if (!reading)
        return std::nullopt;  // the stored sample stays for the next try
    const AIApplicationProcessSample sample{qint32(application.processIdentifier), reading->cpuTime, m_env.clock->now()};
    const auto previous = m_previousAIApplicationSamples.find(key);
    // CPU use comes from two samples, so the earlier one is looked up and used before it is
    // replaced. On the first reading of a key there is none and nullopt is passed.
    const double share = sample.cpuUsage(previous == m_previousAIApplicationSamples.end()
                                             ? std::nullopt
                                             : std::optional<AIApplicationProcessSample>(previous->second),
                                         m_env.processorCount);
    m_previousAIApplicationSamples.insert_or_assign(key, sample);
    return std::pair{share, reading->residentBytes};
}

std::optional<RunningAIModel> RunningModelsCollector::applicationRow(
    const RunningApplication& application, const std::optional<AIProcessMonitorSnapshot>& claude,
    const std::optional<AIProcessMonitorSnapshot>& cursor, const std::optional<AIProcessMonitorSnapshot>& antigravity,
    const std::optional<AIProcessMonitorSnapshot>& grok, const std::optional<AIProcessMonitorSnapshot>& grokBot)
{
    // An application without a name gives no row, even if its bundle identifier is in the table.
    if (application.localizedName.isEmpty())
        return std::nullopt;
    const auto& table = desktopApplications();
    // The first entry that matches wins. An application named "Copilot" with an unknown identifier
    // still finds the Microsoft Copilot entry by its name.
    const auto entry = std::find_if(table.begin(), table.end(), [&](const DesktopApplication& e) {
        return e.bundleIdentifiers.contains(application.bundleIdentifier)
               || e.applicationNames.contains(application.localizedName);
    });
    if (entry == table.end())
        return std::nullopt;

    const QString& key = entry->key;
    RunningAIModel row;
    row.id = QStringLiteral("app:") + key;
    row.name = entry->rowName;
    row.runtime = key;
    const std::optional<QString> bundleVersion = nonEmpty(application.bundleVersion);

    // Figures from a reply are the service's (all processes, CPU-seconds per second and
    // footprint); figures from the process sample cover the main process only.
    const auto fromReply = [&](const AIProcessMonitorSnapshot& reply, std::optional<double> idleCPU,
                               std::optional<quint64> idleMemory) {
        // The service's version is preferred and the bundle's fills in. When the service says the
        // application is not running, its figures are ignored and the caller's idle values are
        // used.
        row.applicationVersion = reply.applicationVersion ? reply.applicationVersion : bundleVersion;
        row.cpuUsage = reply.isRunning ? std::optional<double>(reply.cpuUsage) : idleCPU;
        row.memoryBytes = reply.isRunning ? std::optional<quint64>(reply.memoryBytes) : idleMemory;
    };
    // Null for keys other than these two. It points at the parameter, so "no such key" and "key
    // without an answer" stay apart, and the test below needs both checks.
    const std::optional<AIProcessMonitorSnapshot>* sampled = key == u"Cursor"        ? &cursor
                                                             : key == u"Antigravity" ? &antigravity
                                                             : nullptr;
    // Claude takes its figures from the service alone: without an answer the row has a name but no
    // version or figures, and no process sample is tried.
    if (key == u"Claude") {
        if (claude) {
            row.applicationVersion = claude->applicationVersion;
            if (claude->isRunning) {
                row.cpuUsage = claude->cpuUsage;
                row.memoryBytes = claude->memoryBytes;
            }
        }
    } else if (sampled && *sampled) {
        // Only with an answer. Cursor and Antigravity without one fall through to the process
        // sample in the last branch; an answer of "not running" gives 0 for both figures.
        fromReply(**sampled, 0.0, quint64(0));
    } else if (key == u"Grok" || key == u"Grok Bot") {
        const std::optional<AIProcessMonitorSnapshot>& reply = key == u"Grok" ? grok : grokBot;
        // Grok and Grok Bot show no figures, rather than 0, when the service does not see them
        // running, and only the bundle version when it does not answer.
        if (reply)
            fromReply(*reply, std::nullopt, std::nullopt);
        else
            row.applicationVersion = bundleVersion;
    } else if (key == u"ChatGPT") {
        static const AIApplicationSnapshot notRunning = AIApplicationSnapshot::notRunning(QStringLiteral("Codex (Service)"));
        // The ChatGPT row repeats the slot of the published snapshot instead of asking the service
        // again, so both show the same figures. Without a snapshot source it shows those of an
        // application not running.
        const AIApplicationSnapshot& slot = m_env.publishedSnapshot ? m_env.publishedSnapshot().chatGPT : notRunning;
        row.applicationVersion = slot.applicationVersion;
        row.cpuUsage = slot.cpuUsage;
        row.memoryBytes = slot.memoryBytes;
    } else {
        row.applicationVersion = bundleVersion;
        // Reached by Gemini, Perplexity and Microsoft Copilot, and by Cursor and Antigravity
        // without an answer. A failed sample leaves both figures unknown.
        if (const auto usage = sampleProcess(key, application)) {
            row.cpuUsage = usage->first;
            row.memoryBytes = usage->second;
        }
    }
    return row;
}

std::vector<RunningAIModel> RunningModelsCollector::runningApplicationModels(
    const std::optional<AIProcessMonitorSnapshot>& claude, const std::optional<AIProcessMonitorSnapshot>& cursor,
    const std::optional<AIProcessMonitorSnapshot>& antigravity, const std::optional<AIProcessMonitorSnapshot>& grok,
    const std::optional<AIProcessMonitorSnapshot>& grokBot)
{
    std::vector<RunningAIModel> rows;
    for (const RunningApplication& application : runningApplications()) {
        // Rows keep the order of the running-applications list; applications not in the table are
        // left out.
        if (auto row = applicationRow(application, claude, cursor, antigravity, grok, grokBot))
            rows.push_back(std::move(*row));
    }
    // Claude Code: the service sees Claude processes but no Claude desktop application runs.
    const bool desktopClaude =
        std::any_of(rows.begin(), rows.end(), [](const RunningAIModel& row) { return row.runtime == u"Claude"; });
    // Added only without a desktop row, since that row already carries the same reply's figures
    // and they would otherwise appear twice. Its own id keeps it apart from "app:Claude".
    if (claude && claude->isRunning && !desktopClaude) {
        const QString name = QStringLiteral("Claude Code");
        rows.push_back({QStringLiteral("app:ClaudeCode"), name, name, {}, {}, {}, claude->applicationVersion,
                        claude->cpuUsage, claude->memoryBytes});
    }
    return rows;
}

}  // namespace tarvel

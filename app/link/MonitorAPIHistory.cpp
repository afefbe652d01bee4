/*
 * Converts a window of stored history into the body the parent's API sends: samples first, then
 * events, both in the window's order. The overload for a monitor only fetches the window and hands
 * it to the other, so both give the same shape. Figures are taken as stored, and their bounds are
 * applied when the body is written as JSON.
 */
#include "app/link/MonitorAPIHistory.h"

#include "app/core/LocalMonitor.h"

namespace tarvel {

namespace {

MonitorAPIAIApplication application(const PersistedAIApplicationSnapshot& stored)
{
    MonitorAPIAIApplication a;
    a.name = stored.appName;
    a.running = stored.isRunning;
    a.available = stored.isAvailable;
    a.applicationVersion = stored.applicationVersion;
    a.cpuUsage = stored.cpuUsage;
    a.memoryBytes = stored.memoryBytes;
    return a;
}

}  // namespace

MonitorAPIHistoryResponse historyResponse(const DailyMonitorHistoryWindow& window)
{
    MonitorAPIHistoryResponse response;
    response.dayKey = window.slotKey;
    response.recovered = window.recovered;
    response.samples.reserve(window.samples.size());
    for (const DailyMonitorSample& stored : window.samples) {
        MonitorAPIHistorySample sample;
        // Assigns only the shared base part of the sample, so its timestamp and the two
        // applications are filled in separately below.
        static_cast<ResourceFigures&>(sample) = stored;
        sample.timestamp = stored.timestamp;
        sample.chatGPT = application(stored.chatGPT);
        sample.ollama = application(stored.ollama);
        response.samples.push_back(std::move(sample));
    }
    response.events.reserve(window.events.size());
    for (const MonitorEvent& event : window.events)
        response.events.emplace_back(event);
    return response;
}

MonitorAPIHistoryResponse historyResponse(const LocalMonitor& monitor)
{
    return historyResponse(monitor.historyWindow());
}

}  // namespace tarvel

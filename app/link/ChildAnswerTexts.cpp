#include "app/link/ChildAnswerTexts.h"

#include "platform/DisplayText.h"

namespace tarvel {

namespace {

// Characters kept of each kind of text, each well past what a real parent sends.
constexpr qsizetype nameLength = 128;         // host, application, model, runtime names; identifiers
constexpr qsizetype descriptionLength = 256;  // operating system, processor, reasons, event titles
constexpr qsizetype shortLength = 64;         // versions, levels, times, processor kinds
constexpr qsizetype detailLength = 1024;      // an event's detail, a support message

void clean(QString& text, qsizetype length) { text = displayText(text, length); }

void clean(std::optional<QString>& text, qsizetype length)
{
    if (text)
        clean(*text, length);
}

}  // namespace

void makeShowable(MonitorAPISnapshotResponse& snapshot)
{
    MonitorAPIHost& host = snapshot.host;
    clean(host.name, nameLength);
    clean(host.operatingSystem, descriptionLength);
    clean(host.processorName, descriptionLength);
    clean(host.unavailableReason, descriptionLength);
    for (MonitorAPIAIApplication& application : snapshot.aiApplications) {
        clean(application.name, nameLength);
        clean(application.applicationVersion, shortLength);
    }
    for (MonitorAPIModel& model : snapshot.aiModels) {
        clean(model.id, nameLength);
        clean(model.name, nameLength);
        clean(model.runtime, nameLength);
        clean(model.processor, shortLength);
        clean(model.applicationVersion, shortLength);
    }
    clean(snapshot.health, shortLength);
}

void makeShowable(std::vector<MonitorAPIEvent>& events)
{
    for (MonitorAPIEvent& event : events) {
        clean(event.time, shortLength);
        clean(event.level, shortLength);
        clean(event.source, nameLength);
        clean(event.title, descriptionLength);
        clean(event.detail, detailLength);
    }
}

void makeShowable(std::vector<AdditionalAIApplicationStatus>& applications)
{
    for (AdditionalAIApplicationStatus& application : applications) {
        clean(application.id, nameLength);
        clean(application.displayName, nameLength);
        clean(application.supportMessage, detailLength);
    }
}

}  // namespace tarvel

#pragma once

// In-process stand-ins for the two sampling-service clients: scripted answers per name,
// and a record of what was asked, in order.

#include "app/core/clients/AIProcessMonitorClient.h"
#include "app/core/clients/OllamaMonitorClient.h"

#include <QStringList>
#include <QTimer>

#include <QCoroTimer>

#include <map>
#include <set>

namespace tarvel::test {

class FakeAIProcessClient final : public AIProcessMonitorClient {
public:
    // Names without an entry get no answer, as a failed request does.
    std::map<QString, AIProcessMonitorSnapshot> replies;
    // Names with an entry answer after this many milliseconds, as a slow service does.
    std::map<QString, int> delayMs;
    QStringList asked;
    // Delayed answers given so far, whether or not anyone still waited for them.
    int delayedAnswers = 0;
    // The CPU status dictionary; none answers as a failed request does.
    std::optional<QVariantMap> cpuStatus;
    int cpuStatusAsked = 0;
    // Requests for these names (the CPU status: "CPU status") get their answer only at
    // release(), as from a service that has not answered yet; answered counts them then.
    std::set<QString> held;
    int answeredHeld = 0;
    static inline const QString cpuStatusName = QStringLiteral("CPU status");

    FakeAIProcessClient() { m_gate.setSingleShot(true); }
    void release()
    {
        held.clear();
        m_gate.start(0);
    }

    QCoro::Task<std::optional<AIProcessMonitorSnapshot>> snapshot(QString name) override
    {
        asked.push_back(name);
        const auto it = replies.find(name);
        const std::optional<AIProcessMonitorSnapshot> answer =
            it == replies.end() ? std::nullopt : std::optional<AIProcessMonitorSnapshot>(it->second);
        if (held.contains(name))
            co_await heldAnswer();
        if (const auto delay = delayMs.find(name); delay != delayMs.end()) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(delay->second);
            co_await timer;
            ++delayedAnswers;
        }
        co_return answer;
    }
    QCoro::Task<std::optional<QVariantMap>> readCPUStatus() override
    {
        ++cpuStatusAsked;
        // A copy: co_return of a member would move the scripted answer out of it.
        std::optional<QVariantMap> answer = cpuStatus;
        if (held.contains(cpuStatusName))
            co_await heldAnswer();
        co_return answer;
    }

private:
    QCoro::Task<> heldAnswer()
    {
        if (!m_gate.isActive())
            m_gate.start(24 * 3600 * 1000);
        co_await m_gate;
        ++answeredHeld;
    }

    QTimer m_gate;
};

class FakeOllamaClient final : public OllamaMonitorClient {
public:
    std::optional<OllamaMonitorSnapshot> reply;
    int asked = 0;

    QCoro::Task<std::optional<OllamaMonitorSnapshot>> readSnapshot() override
    {
        ++asked;
        std::optional<OllamaMonitorSnapshot> answer = reply;
        co_return answer;
    }
};

}  // namespace tarvel::test

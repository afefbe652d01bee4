#pragma once

// Faults a test can put a file system into without root: a file-size limit that makes
// writes fail the way a full disk does, and a record of one logging category's warnings.

#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace tarvel::test {

// While alive, no file of this process may grow past `bytes`: a write beyond it fails
// with EFBIG (SIGXFSZ is ignored meanwhile), as a write to a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_savedSignal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_savedSignal)(int) = SIG_DFL;
};

// Collects the warnings (or the messages of another level) logged in one category while alive.
class LoggedWarnings {
public:
    explicit LoggedWarnings(const char* category, QtMsgType level = QtWarningMsg)
    {
        s_category = category;
        s_level = level;
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LoggedWarnings::handle);
    }
    ~LoggedWarnings() { qInstallMessageHandler(m_previous); }
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != s_level || !context.category || s_category != QLatin1String(context.category))
            return;
        QMutexLocker lock(&s_mutex);
        s_lines.append(message);
    }

    QtMessageHandler m_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QString s_category;
    static inline QtMsgType s_level = QtWarningMsg;
    static inline QStringList s_lines;
};

}  // namespace tarvel::test

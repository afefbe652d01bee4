#pragma once

// Journal files of kernel messages, written by systemd-journal-remote from the journal's
// export format, as the system's journal keeps them.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <optional>

namespace tarvel::test {

class KernelJournal {
public:
    // One entry of the export format; transport "kernel" is what the kernel's messages carry.
    static QByteArray entry(const QDateTime& time, const QByteArray& message, const char* transport = "kernel")
    {
        return "__REALTIME_TIMESTAMP=" + QByteArray::number(time.toMSecsSinceEpoch() * 1000) +
               "\n__MONOTONIC_TIMESTAMP=" + QByteArray::number(time.toSecsSinceEpoch() % 100000 * 1000000) +
               "\n_BOOT_ID=0123456789abcdef0123456789abcdef\n_TRANSPORT=" + transport + "\nMESSAGE=" + message +
               "\n\n";
    }

    // Writes the entries to the journal file `name` in folder, after those it holds already,
    // as a journal grows. Its path; none when the tool is missing or fails.
    static std::optional<QString> append(const QString& folder, const QString& name, const QByteArray& exportText)
    {
        const QString tool = QStringLiteral("/lib/systemd/systemd-journal-remote");
        if (!QFile::exists(tool))
            return std::nullopt;
        const QString input = QDir(folder).filePath(name + QStringLiteral(".export"));
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(exportText) != exportText.size())
            return std::nullopt;
        file.close();
        const QString output = QDir(folder).filePath(name + QStringLiteral(".journal"));
        QProcess process;
        process.start(tool, {QStringLiteral("--output=") + output, input});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return output;
    }
};

}  // namespace tarvel::test

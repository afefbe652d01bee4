#pragma once

#include "platform/KernelLog.h"

#include <QStringList>

namespace tarvel {

// The kernel's messages in the systemd journal (transport "kernel"), read with sd-journal.
// Reading the system journal needs membership of the "systemd-journal" group (or "adm" on
// Debian); without it, or without a journal, the log cannot be read.
class JournalKernelLog final : public KernelLog {
public:
    // files: journal files to read instead of the local system journal (tests).
    explicit JournalKernelLog(QStringList files = {});

    bool readSince(const QDateTime& since, const std::function<void(const KernelLogMessage&)>& visit) override;

private:
    QStringList m_files;
};

}  // namespace tarvel

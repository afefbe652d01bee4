#pragma once

// A /proc tree the samplers read through the Linux process table, written per case.

#include "tests/platform/FileTree.h"

#include <QString>

#include <unistd.h>

namespace tarvel::test {

struct FakeProcess {
    qint64 pid;
    QByteArray comm;     // as the kernel keeps it, at most 15 bytes
    QByteArray cmdline;  // NUL-separated arguments
    quint64 cpuTicks;    // utime + stime, in clock ticks
    quint64 footprintKiB;
};

class ProcessTree {
public:
    QString root() const { return m_tree.root(); }

    void write(const FakeProcess& process) { write(process, QStringLiteral("proc/%1/").arg(process.pid)); }

    // A new process under the id of one that ended: its folder is a new one, which the
    // listing numbers anew, as the kernel does.
    void replace(const FakeProcess& process)
    {
        const QString next = QStringLiteral("proc/next-%1/").arg(process.pid);
        write(process, next);
        remove(process.pid);
        QDir(m_tree.root()).rename(next, QStringLiteral("proc/%1").arg(process.pid));
    }

    void file(const QString& relative, const QByteArray& contents) { m_tree.write(relative, contents); }

    void remove(qint64 pid) { QDir(m_tree.root() + QStringLiteral("/proc/%1").arg(pid)).removeRecursively(); }

    // Nanoseconds of CPU time for a number of clock ticks on this machine.
    static quint64 nanoseconds(quint64 ticks) { return ticks * 1'000'000'000ull / quint64(::sysconf(_SC_CLK_TCK)); }

private:
    void write(const FakeProcess& process, const QString& folder)
    {
        m_tree.write(folder + QStringLiteral("comm"), process.comm + '\n');
        m_tree.write(folder + QStringLiteral("cmdline"), process.cmdline);
        // utime takes all the ticks; the name holds a blank and a parenthesis on purpose.
        m_tree.write(folder + QStringLiteral("stat"),
                     QByteArray::number(process.pid) + " (" + process.comm + ") S 1 1 1 0 -1 4194560 100 0 0 0 " +
                         QByteArray::number(process.cpuTicks) + " 0 0 0 20 0 1 0 100 1000 10\n");
        const quint64 anon = process.footprintKiB / 2;
        m_tree.write(folder + QStringLiteral("status"),
                     "Name:\t" + process.comm + "\nVmRSS:\t999999 kB\nRssAnon:\t" + QByteArray::number(anon) +
                         " kB\nRssFile:\t777 kB\nRssShmem:\t" + QByteArray::number(process.footprintKiB - anon) +
                         " kB\nVmSwap:\t0 kB\n");
    }

    FileTree m_tree;
};

}  // namespace tarvel::test

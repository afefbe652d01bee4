/*
 * Checks the host facts that LinuxHostInfo reads from text files below a root folder: names,
 * system version, processor, memory and uptime. Most tests pass a fixture or a throw-away FileTree
 * as that root, so the files decide what is expected, with fallbacks where they are missing or
 * unusable. The last test uses the default root and can only compare with gethostname() and loose
 * bounds.
 */
#include "platform/linux/LinuxHostInfo.h"

#include "tests/platform/FileTree.h"
#include "tests/support/TestSupport.h"

#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace tarvel {
namespace {

using test::fixture;
using test::FileTree;

TEST(LinuxHostInfo, ReadsTheFactsOfAFixtureTree)
{
    LinuxHostInfo host(fixture("proc-basic"));
    EXPECT_EQ(host.localizedHostName(), std::optional<QString>(QStringLiteral("Aiko's \"Studio\" Workstation")));
    EXPECT_EQ(host.processHostName(), QStringLiteral("studio-01"));
    EXPECT_EQ(host.operatingSystemVersion(), QStringLiteral("Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)"));
    EXPECT_EQ(host.processorName(), QStringLiteral("12th Gen Intel(R) Core(TM) i7-1260P"));
    EXPECT_EQ(host.processorCount(), 3);
    // The answer is in bytes: 16318480 KiB * 1024 = 16710123520, too large for 32 bits, hence the
    // ull.
    EXPECT_EQ(host.physicalMemory(), 16318480ull * 1024);
    EXPECT_DOUBLE_EQ(host.systemUptime(), 351234.56);
}

TEST(LinuxHostInfo, UptimeAndPrettyNameAreReadAtEveryCall)
{
    FileTree tree;
    tree.write("proc/uptime", "10.5 20.0\n");
    LinuxHostInfo host(tree.root());
    EXPECT_DOUBLE_EQ(host.systemUptime(), 10.5);
    EXPECT_FALSE(host.localizedHostName().has_value());
    // The same object must see the new contents, so neither value may be cached, nor may the
    // earlier absence of etc/machine-info.
    tree.write("proc/uptime", "12.5 24.0\n");
    tree.write("etc/machine-info", "PRETTY_HOSTNAME=Kitchen\n");
    EXPECT_DOUBLE_EQ(host.systemUptime(), 12.5);
    EXPECT_EQ(host.localizedHostName(), std::optional<QString>(QStringLiteral("Kitchen")));
}

TEST(LinuxHostInfo, FallsBackWhenFilesAreMissingOrEmpty)
{
    FileTree tree;
    // A name that is present but empty counts as no name.
    tree.write("etc/machine-info", "PRETTY_HOSTNAME=\"\"\n");
    tree.write("proc/cpuinfo", "processor\t: 0\nHardware\t: BCM2835\n");  // no model name (ARM)
    tree.write("proc/uptime", "garbage\n");
    LinuxHostInfo host(tree.root());
    EXPECT_FALSE(host.localizedHostName().has_value());
    EXPECT_EQ(host.operatingSystemVersion(), QStringLiteral("Linux"));
    EXPECT_EQ(host.processorName(), QSysInfo::currentCpuArchitecture());
    // The lone processor line above doesn't set the count; the thread count Qt reports for the
    // real machine is expected, and at least 1.
    EXPECT_EQ(host.processorCount(), std::max(1, QThread::idealThreadCount()));
    EXPECT_EQ(host.physicalMemory(), 0u);
    EXPECT_EQ(host.systemUptime(), 0.0);
    EXPECT_EQ(host.processHostName(), QString());
}

TEST(LinuxHostInfo, OperatingSystemTextTable)
{
    // The vendor file serves when etc/os-release is missing, and "Linux" stands in for a missing
    // PRETTY_NAME. The kernel part is left out when its file is missing or blank. Of repeated keys
    // the last one wins, so the final row gives Second.
    struct Case {
        const char* osRelease;      // etc/os-release, or null for none
        const char* vendorRelease;  // usr/lib/os-release, or null
        const char* kernel;         // proc/sys/kernel/osrelease, or null
        const char* expected;
    } cases[] = {
        {"PRETTY_NAME='Fedora Linux 40 (Workstation Edition)'\n", nullptr, "6.8.5\n",
         "Fedora Linux 40 (Workstation Edition) (kernel 6.8.5)"},
        {nullptr, "PRETTY_NAME=\"Arch Linux\"\n", "6.9.1-arch1-1\n", "Arch Linux (kernel 6.9.1-arch1-1)"},
        {"NAME=Gentoo\n", nullptr, "6.6.30\n", "Linux (kernel 6.6.30)"},
        {"PRETTY_NAME=Plain # a comment\n", nullptr, nullptr, "Plain"},
        {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", nullptr, nullptr, "Say \"hi\" $HOME"},
        {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"\n", nullptr, "\n", "Second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A fresh tree for each case, so that no file of an earlier row answers for one that is
        // null here.
        FileTree tree;
        if (c.osRelease)
            tree.write("etc/os-release", c.osRelease);
        if (c.vendorRelease)
            tree.write("usr/lib/os-release", c.vendorRelease);
        if (c.kernel)
            tree.write("proc/sys/kernel/osrelease", c.kernel);
        EXPECT_EQ(LinuxHostInfo(tree.root()).operatingSystemVersion(), QString::fromUtf8(c.expected));
    }
}

TEST(LinuxHostInfo, ReadsThisMachine)
{
    LinuxHostInfo host;
    char name[256] = {};
    // One byte is held back so that the zeroed array stays terminated even if the name is cut
    // short.
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(host.processHostName(), QString::fromLocal8Bit(name));
    EXPECT_TRUE(host.operatingSystemVersion().contains(QStringLiteral("(kernel ")));
    EXPECT_GE(host.processorCount(), 1);
    EXPECT_GT(host.physicalMemory(), 0u);
    EXPECT_GT(host.systemUptime(), 0.0);
}

}  // namespace
}  // namespace tarvel

#include "platform/linux/SystemFiles.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::string_view_literals;

TEST(SystemFiles, OnlyAWholePositiveNumberNamesAProcessFolder)
{
    const struct {
        std::string_view name;
        std::optional<qint64> pid;
    } cases[] = {
        {"1", 1},           {"4194304", 4194304}, {"self", std::nullopt}, {"", std::nullopt},
        {"0", std::nullopt}, {"-5", std::nullopt}, {"12a", std::nullopt},  {" 12", std::nullopt},
        {"+12", std::nullopt}, {"99999999999999999999", std::nullopt},  // past 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_files::processIdOf(c.name), c.pid) << c.name;
}

TEST(SystemFiles, CommandLineFieldsAreCutAtTheirZeros)
{
    const std::string_view cmdline = "/usr/bin/ollama\0serve\0\0--x\0"sv;
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 0), "/usr/bin/ollama");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 1), "serve");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 2), "");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 3), "--x");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 4), "");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 5), "");
    // A process that rewrote its command line into one blank-separated text.
    EXPECT_EQ(linux_files::nulSeparatedField("nginx: worker process"sv, 0), "nginx: worker process");
    EXPECT_EQ(linux_files::nulSeparatedField("nginx: worker process"sv, 1), "");
}

}  // namespace
}  // namespace tarvel

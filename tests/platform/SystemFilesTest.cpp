/*
 * Pins down the small parsers for text from /proc: folder names, command lines and stat lines.
 * They work on string views, so the tests need no files and no processes. Much of the weight is on
 * malformed or short input, which has to give an empty result instead of a wrong number.
 */
#include "platform/linux/SystemFiles.h"

#include <gtest/gtest.h>

namespace tarvel {
namespace {

using namespace std::string_view_literals;

// Signs, blanks and trailing letters are refused even though common number parsers accept some of
// them: "+12" and " 12" are not 12 here.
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
    // The sv suffix keeps the zeros in the view; built from a plain literal, it would end after
    // "ollama".
    const std::string_view cmdline = "/usr/bin/ollama\0serve\0\0--x\0"sv;
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 0), "/usr/bin/ollama");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 1), "serve");
    // Two zeros in a row enclose an empty field, which still counts, so "--x" is field 3.
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 2), "");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 3), "--x");
    // The final zero ends field 3 and opens no further one. A field past the end reads as empty,
    // just like field 2.
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 4), "");
    EXPECT_EQ(linux_files::nulSeparatedField(cmdline, 5), "");
    // A process that rewrote its command line into one blank-separated text.
    EXPECT_EQ(linux_files::nulSeparatedField("nginx: worker process"sv, 0), "nginx: worker process");
    EXPECT_EQ(linux_files::nulSeparatedField("nginx: worker process"sv, 1), "");
}

TEST(SystemFiles, StatFieldsAreCountedFromTheNamesLastParenthesis)
{
    // The name may hold blanks and parentheses; field 3 is the state.
    const std::string_view stat = "42 (a) b (c)) S 1 7 7 0 -1 4194560 100 0 0 0 250 30 0 0 20 0 1 0 900 1000 10\n"sv;
    auto state = linux_files::processStatFrom(stat, 3);
    ASSERT_TRUE(state);
    EXPECT_EQ(*state, " S 1 7 7 0 -1 4194560 100 0 0 0 250 30 0 0 20 0 1 0 900 1000 10\n");
    // Counting from S as field 3, the 250 is field 14, the 30 is field 15 and the 900 is field 22.
    auto times = linux_files::processStatFrom(stat, 14);
    ASSERT_TRUE(times);
    EXPECT_EQ(linux_files::takeUnsigned(*times), 250u);
    // takeUnsigned() moves the view past the number it read, so the second call gives the next
    // field.
    EXPECT_EQ(linux_files::takeUnsigned(*times), 30u);
    auto start = linux_files::processStatFrom(stat, 22);
    ASSERT_TRUE(start);
    EXPECT_EQ(linux_files::takeUnsigned(*start), 900u);

    // In the first row the last field is number 5, the 7, so field 22 does not exist.
    const struct {
        std::string_view stat;
        int number;
    } missing[] = {
        {"42 (cut short) S 1 7"sv, 22},  // fewer fields than asked for
        {"42 (no close S 1 7 7 0 -1 4194560 100"sv, 5},
        {"42 (a) S 1   "sv, 6},  // trailing blanks are no fields
        {""sv, 3},
        {"42 (a) S"sv, 2},  // the fields before the state are not counted this way
    };
    for (const auto& c : missing)
        EXPECT_FALSE(linux_files::processStatFrom(c.stat, c.number)) << c.stat << " field " << c.number;
}

}  // namespace
}  // namespace tarvel

/*
 * Checks the JSON helpers on tables of cases: dates written and read in a single ISO form, UUID
 * members read from an object, and long texts cut while parsing. Most failures print the text or
 * name of their case, so one run shows each case that broke.
 */
#include "app/core/texts/JsonSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tarvel;

namespace {

TEST(IsoDates, WrittenInUTCWithWholeSeconds)
{
    // Fractions are dropped, not rounded: 23.999 seconds gives 23. Zones are turned to UTC, which
    // can change the day: 00:30 on 1 March in Tokyo, less 9 hours, is 15:30 on 28 February. Berlin
    // in July is 2 hours ahead.
    struct Case {
        QDateTime date;
        const char* text;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 17), QTime(4, 49, 23, 999), QTimeZone::utc()), "2026-12-17T04:49:23Z"},
        {QDateTime(QDate(2026, 3, 1), QTime(0, 30), QTimeZone("Asia/Tokyo")), "2026-02-28T15:30:00Z"},
        {QDateTime(QDate(2026, 7, 1), QTime(2, 30), QTimeZone("Europe/Berlin")), "2026-07-01T00:30:00Z"},
        {distantPast(), "0001-01-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isoDateText(c.date).toStdString(), c.text);
        const auto back = parseIsoDate(QString::fromLatin1(c.text));
        ASSERT_TRUE(back) << c.text;
        // Compared in whole seconds, since the first case loses its 999 milliseconds in the text.
        EXPECT_EQ(back->toSecsSinceEpoch(), c.date.toSecsSinceEpoch()) << c.text;
    }
}

TEST(IsoDates, OnlyTheOneFormIsRead)
{
    // Refused are other spellings of a valid instant (a fraction, an offset, a blank for the T),
    // times without a zone, impossible values such as 30 February, hour 24 or minute 60, and a
    // full-width digit, for which the text is read as UTF-8.
    for (const char* text : {"2026-12-17T04:49:23.000Z", "2026-12-17T04:49:23+00:00", "2026-12-17 04:49:23Z",
                             "2026-12-17T04:49:23", "2026-02-30T00:00:00Z", "2026-12-17T24:00:00Z",
                             "2026-12-17T04:60:00Z", "２026-12-17T04:49:23Z", "", "garbage"})
        EXPECT_FALSE(parseIsoDate(QString::fromUtf8(text))) << text;
}

TEST(JsonMembers, UUIDsOnlyInTheirPlainForm)
{
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", false},
        {"6F9619FF8B86D011B42D00C04FC964FF", false},
        {"00000000-0000-0000-0000-000000000000", true},
        {"6F9619FF-8B86-D011-B42D-00C04FC964FG", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const Json object = {{"id", c.text}};
        // Either case of the hex digits is read, but uuidText writes capitals, so the expected
        // text is raised to capitals too. Braces, missing hyphens or a letter past F throw.
        if (c.valid)
            EXPECT_EQ(uuidText(json::uuidMember(object, "id")), QString::fromLatin1(c.text).toUpper()) << c.text;
        else
            EXPECT_THROW(json::uuidMember(object, "id"), DecodingError) << c.text;
    }
}

// A text from outside is kept to its first 64 KiB, cut where a character starts, as a value
// and as a key: a body of one huge text is never built whole. Shorter texts are kept as they are.
TEST(BoundedJson, LongTextsAreCutToTheirFirst64KiBOnACharacterBoundary)
{
    const struct Case {
        const char* name;
        std::string character;  // repeated well past 64 KiB
        // 64 KiB is 65536 bytes, which characters of 1, 2 or 4 bytes fill exactly. With 3 bytes,
        // 21845 characters make 65535 and the next would not fit whole.
        std::size_t keptBytes;
    } cases[] = {
        {"one byte", "x", 65536},
        {"two bytes", "\u00e9", 65536},
        {"three bytes", "\u20ac", 65535},
        {"four bytes", "\U0001F600", 65536},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        while (text.size() < 200000)
            text += c.character;
        // The same long text is both key and value, and a short one follows to show that parsing
        // goes on unharmed after a cut.
        const std::string body = "{\"" + text + "\":[\"" + text + "\",\"short\"]}";
        const Json value = parseBoundedJson(body.data(), body.data() + body.size());
        ASSERT_EQ(value.size(), 1u);
        const std::string& key = value.begin().key();
        const std::string& kept = value.begin().value().at(0).get_ref<const std::string&>();
        EXPECT_EQ(key.size(), c.keptBytes);
        EXPECT_EQ(kept.size(), c.keptBytes);
        EXPECT_EQ(kept, text.substr(0, c.keptBytes));
        // Half a character would come back from QString as a replacement character, and the texts
        // would differ.
        EXPECT_EQ(QString::fromStdString(kept).toStdString(), kept);  // whole characters only
        EXPECT_EQ(value.begin().value().at(1), "short");
    }
}

}  // namespace

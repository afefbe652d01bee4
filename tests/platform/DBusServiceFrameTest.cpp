// The D-Bus frame of the sampling services: a dictionary written into a message reads back
// with the kinds it was written with, and over a real bus each caller gets the answer worked
// out for it, however often the same question is asked.
#include "platform/linux/DBusServiceConnection.h"
#include "platform/linux/DBusServiceListener.h"
#include "platform/linux/DBusVariants.h"
#include "platform/linux/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QPointF>
#include <QStandardPaths>

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace tarvel {
namespace {

using dbus_variants::appendDictionary;
using dbus_variants::messageDictionary;

struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageRelease>;

Message blankReply()
{
    return Message(dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN));
}

TEST(DBusVariants, ADictionaryReadsBackWithTheKindsItWasWrittenWith)
{
    const QVariantMap report{{QStringLiteral("id"), QStringLiteral("a1")}, {QStringLiteral("timestamp"), 1.5}};
    const QVariantMap written{
        {QStringLiteral("bool"), true},
        {QStringLiteral("int"), -7},
        {QStringLiteral("uint"), 7u},
        {QStringLiteral("int64"), qlonglong(-1) << 40},
        {QStringLiteral("uint64"), qulonglong(1) << 63},
        {QStringLiteral("double"), 0.25},
        {QStringLiteral("text"), QStringLiteral("Grüße 日本")},
        {QStringLiteral("empty"), QString()},
        {QStringLiteral("reports"), QVariantList{report, report}},
        {QStringLiteral("none"), QVariantList{}},
        {QStringLiteral("map"), report},
    };
    const Message message = blankReply();
    ASSERT_TRUE(appendDictionary(message.get(), written));
    const auto read = messageDictionary(message.get());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, written);
    for (auto it = written.begin(); it != written.end(); ++it)
        EXPECT_EQ(read->value(it.key()).typeId(), it->typeId()) << it.key().toStdString();

    // Only one a{sv} is a dictionary.
    const Message text = blankReply();
    const char* hello = "hello";
    ASSERT_TRUE(dbus_message_append_args(text.get(), DBUS_TYPE_STRING, &hello, DBUS_TYPE_INVALID));
    EXPECT_FALSE(messageDictionary(text.get()).has_value());
    EXPECT_FALSE(messageDictionary(blankReply().get()).has_value());
}

TEST(DBusVariants, WhatCannotBeSentIsRefusedOrLeftOutAndNestingIsCutOff)
{
    // libdbus takes C strings: text with a NUL inside is refused rather than cut short.
    EXPECT_FALSE(appendDictionary(blankReply().get(), {{QStringLiteral("text"), QStringLiteral("a\u0000b")}}));

    // A kind no reply holds is left out; the rest goes.
    const Message mixed = blankReply();
    ASSERT_TRUE(appendDictionary(mixed.get(), {{QStringLiteral("kept"), 1}, {QStringLiteral("gone"), QPointF(1, 2)}}));
    EXPECT_EQ(messageDictionary(mixed.get()), (QVariantMap{{QStringLiteral("kept"), 1}}));

    // Forty dictionaries deep: what is written and read back stops well short.
    QVariant deep = 1;
    for (int level = 0; level < 40; ++level)
        deep = QVariantMap{{QStringLiteral("inner"), deep}};
    const Message nested = blankReply();
    ASSERT_TRUE(appendDictionary(nested.get(), deep.toMap()));
    const auto read = messageDictionary(nested.get());
    ASSERT_TRUE(read.has_value());
    int depth = 0;
    for (QVariant level = *read; level.typeId() == QMetaType::QVariantMap; level = level.toMap().value(QStringLiteral("inner")))
        ++depth;
    EXPECT_GE(depth, 4);
    EXPECT_LE(depth, 16);
}

// A service of the test's own on a bus of the test's own, asked through the program's side.
class DBusServiceFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = PrivateSessionBus::start({});
        ASSERT_TRUE(bus) << "cannot start a dbus-daemon";
    }

    std::optional<QVariantMap> ask(DBusServiceConnector& connector, const QString& name)
    {
        const auto connection = connector.open(service, protocol);
        connection->resume();
        std::optional<QVariantMap> answer;
        bool done = false;
        connection->send(
            QStringLiteral("ask"), {name},
            [&](const QVariantMap& reply) {
                answer = reply;
                done = true;
            },
            [&](const QString&) { done = true; });
        EXPECT_TRUE(test::spinUntil([&] { return done; }));
        return answer;
    }

    const QString service = QStringLiteral("com.vesk.Tarvel-Monitor.FrameTest");
    const QString protocol = QStringLiteral("FrameTestProtocol");
    std::unique_ptr<PrivateSessionBus> bus;
};

TEST_F(DBusServiceFrame, EachCallerGetsTheAnswerWorkedOutForItHoweverOftenItIsAsked)
{
    std::atomic<int> round = 0;
    DBusServiceListener listener(DBusBusLink::connectTo(bus->address()), service, protocol,
                                 {{QStringLiteral("ask"), QStringLiteral("s"), [&](const QVariantList& arguments) {
                                       return QVariantMap{{QStringLiteral("name"), arguments.value(0)},
                                                          {QStringLiteral("round"), round.load()}};
                                   }}});
    ASSERT_TRUE(listener.listen());
    DBusServiceConnector first(DBusBusLink::connectTo(bus->address()));
    DBusServiceConnector second(DBusBusLink::connectTo(bus->address()));
    const auto expected = [](const char* name, int round) {
        return QVariantMap{{QStringLiteral("name"), QString::fromUtf8(name)}, {QStringLiteral("round"), round}};
    };

    // The same question from two callers, and the same caller twice: each gets its answer.
    EXPECT_EQ(ask(first, QStringLiteral("a")), expected("a", 0));
    EXPECT_EQ(ask(second, QStringLiteral("a")), expected("a", 0));
    EXPECT_EQ(ask(first, QStringLiteral("a")), expected("a", 0));
    EXPECT_EQ(ask(first, QStringLiteral("b")), expected("b", 0));
    // An answer that has changed is sent as it is now.
    round = 1;
    EXPECT_EQ(ask(second, QStringLiteral("a")), expected("a", 1));
    EXPECT_EQ(ask(first, QStringLiteral("b")), expected("b", 1));
    round = 0;
    EXPECT_EQ(ask(first, QStringLiteral("a")), expected("a", 0));
}

}  // namespace
}  // namespace tarvel

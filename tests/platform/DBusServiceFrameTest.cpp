// The D-Bus frame of the sampling services over a real bus: a service of the test's own, in
// this process on a connection of its own, asked through the program's side. Answers read
// back with the kinds they were written with; what is too large or too deep is refused; a
// dropped connection ends the calls on it and is opened again; the service describes itself.
#include "platform/linux/DBusServiceConnection.h"
#include "platform/linux/DBusServiceListener.h"
#include "platform/linux/DBusVariants.h"
#include "platform/linux/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tarvel {
namespace {

using namespace std::chrono_literals;

struct Asked {
    bool done = false;
    std::optional<QVariantMap> reply;
    bool interrupted = false;
};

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

    void TearDown() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        listener.reset();
        if (bus)
            QDBusConnection::disconnectFromBus(QStringLiteral("frame-test-service"));
    }

    // The service answers "ask" with what `answer` gives for the name asked, and "hang"
    // only once the test ends.
    void serve(std::function<QVariantMap(const QString&)> answer)
    {
        listener = std::make_unique<DBusServiceListener>(
            QDBusConnection::connectToBus(bus->address(), QStringLiteral("frame-test-service")), service, protocol,
            std::vector<DBusServiceListener::Method>{
                {QStringLiteral("ask"), QStringLiteral("s"),
                 [answer](const QVariantList& arguments) { return answer(arguments.value(0).toString()); }},
                {QStringLiteral("hang"), QString(), [this](const QVariantList&) {
                     std::unique_lock lock(m_mutex);
                     m_changed.wait(lock, [this] { return m_released; });
                     return QVariantMap();
                 }}});
        ASSERT_TRUE(listener->listen());
    }

    std::shared_ptr<Asked> send(DBusServiceConnector& connector, const QString& method, const QVariantList& arguments)
    {
        auto asked = std::make_shared<Asked>();
        const auto connection = connector.open(service, protocol);
        connection->setInterruptionHandler([asked] {
            asked->interrupted = true;
            asked->done = true;
        });
        connection->setInvalidationHandler([asked] { asked->done = true; });
        connection->resume();
        connection->send(
            method, arguments,
            [asked](const QVariantMap& reply) {
                asked->reply = reply;
                asked->done = true;
            },
            [asked](const QString&) { asked->done = true; });
        return asked;
    }

    std::optional<QVariantMap> ask(DBusServiceConnector& connector, const QString& name)
    {
        const auto asked = send(connector, QStringLiteral("ask"), {name});
        EXPECT_TRUE(test::spinUntil([&] { return asked->done; }));
        return asked->reply;
    }

    const QString service = QStringLiteral("com.vesk.Tarvel-Monitor.FrameTest");
    const QString protocol = QStringLiteral("FrameTestProtocol");
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<DBusServiceListener> listener;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

QVariantMap nestedDictionary(int levels)
{
    QVariant inner = 1;
    for (int level = 1; level < levels; ++level)
        inner = QVariantMap{{QStringLiteral("inner"), inner}};
    return QVariantMap{{QStringLiteral("inner"), inner}};
}

// How many dictionaries deep a reply reads back, the reply itself counted.
int depthOf(const QVariantMap& reply)
{
    int depth = 1;
    for (QVariant level = reply.value(QStringLiteral("inner")); level.typeId() == QMetaType::QVariantMap;
         level = level.toMap().value(QStringLiteral("inner")))
        ++depth;
    return depth;
}

TEST_F(DBusServiceFrame, AnswersReadBackWithTheKindsTheyWereWrittenWithHoweverOftenAsked)
{
    const QVariantMap report{{QStringLiteral("id"), QStringLiteral("a1")}, {QStringLiteral("timestamp"), 1.5}};
    // Answers that differ only in the kind of a value, asked one after the other under one
    // question: each must come back as it was written, never as the one before it.
    const std::vector<QVariantMap> answers{
        {{QStringLiteral("bool"), true},
         {QStringLiteral("int"), -7},
         {QStringLiteral("uint"), 7u},
         {QStringLiteral("int64"), qlonglong(-1) << 40},
         {QStringLiteral("uint64"), qulonglong(1) << 63},
         {QStringLiteral("double"), 0.25},
         {QStringLiteral("text"), QStringLiteral("Grüße 日本")},
         {QStringLiteral("empty"), QString()},
         {QStringLiteral("reports"), QVariantList{report, report}},
         {QStringLiteral("none"), QVariantList{}},
         {QStringLiteral("map"), report}},
        {{QStringLiteral("s"), QStringLiteral("1")}},
        {{QStringLiteral("s"), 1}},
        {{QStringLiteral("s"), QStringLiteral("1")}},
        {{QStringLiteral("s"), true}},
        {{QStringLiteral("s"), 1}},
        {{QStringLiteral("s"), 1.0}},
        {{QStringLiteral("s"), 1u}},
    };
    std::atomic<size_t> round = 0;
    ASSERT_NO_FATAL_FAILURE(serve([&](const QString&) { return answers[round.load()]; }));
    DBusServiceConnector first(ServiceCallBus::at(bus->address()));
    DBusServiceConnector second(ServiceCallBus::at(bus->address()));
    for (size_t index = 0; index < answers.size(); ++index) {
        round = index;
        for (DBusServiceConnector* connector : {&first, &second, &first}) {
            SCOPED_TRACE(index);
            const auto read = ask(*connector, QStringLiteral("same"));
            ASSERT_TRUE(read.has_value());
            ASSERT_EQ(read->keys(), answers[index].keys());
            for (auto it = answers[index].begin(); it != answers[index].end(); ++it) {
                EXPECT_EQ(read->value(it.key()), *it) << it.key().toStdString();
                EXPECT_EQ(read->value(it.key()).typeId(), it->typeId()) << it.key().toStdString();
            }
        }
    }
}

// A reply is followed eight dictionaries deep, itself counted; deeper ones are cut off.
TEST_F(DBusServiceFrame, AReplyNestedToTheLimitReadsBackWholeAndOneDeeperIsCut)
{
    ASSERT_NO_FATAL_FAILURE(serve([](const QString& name) { return nestedDictionary(name.toInt()); }));
    DBusServiceConnector connector(ServiceCallBus::at(bus->address()));

    const auto atLimit = ask(connector, QStringLiteral("8"));
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(*atLimit, nestedDictionary(8));
    EXPECT_EQ(depthOf(*atLimit), 8);

    const auto deeper = ask(connector, QStringLiteral("9"));
    ASSERT_TRUE(deeper.has_value());
    EXPECT_EQ(depthOf(*deeper), 8);
    QVariant innermost = *deeper;
    for (int level = 1; level < 8; ++level)
        innermost = innermost.toMap().value(QStringLiteral("inner"));
    EXPECT_TRUE(innermost.toMap().contains(QStringLiteral("inner")));
    EXPECT_FALSE(innermost.toMap().value(QStringLiteral("inner")).isValid()) << "the ninth level is cut";
}

// A process that has taken a service's name may answer anything. An answer over the cap is
// refused before it is read: the call gives nothing, soon, and the next call is answered.
TEST_F(DBusServiceFrame, AnAnswerOverTheCapGivesNothingAndTheNextCallIsAnswered)
{
    const auto manyKeys = [](int count) {
        QVariantMap answer;
        for (int key = 0; key < count; ++key)
            answer.insert(QStringLiteral("key%1").arg(key), key);
        return answer;
    };
    const auto manyReports = [](int count) {
        const QVariantMap report{{QStringLiteral("id"), QStringLiteral("0E2C9D1B-7A6F-4E3D-9C8B-1A2B3C4D5E6F")},
                                 {QStringLiteral("timestamp"), 1.7e9},
                                 {QStringLiteral("reason"), QStringLiteral("watchdog")}};
        return QVariantMap{{QStringLiteral("cpuFailureReports"), QVariantList(count, report)},
                           {QStringLiteral("diagnosticsAvailable"), true}};
    };
    struct Case {
        QString name;
        QVariantMap answer;
        bool read;
    };
    const std::vector<Case> cases{
        {QStringLiteral("a real answer"), manyKeys(5), true},
        {QStringLiteral("32 reports"), manyReports(32), true},
        {QStringLiteral("100,000 keys"), manyKeys(100'000), false},
        {QStringLiteral("20,000 reports"), manyReports(20'000), false},
    };
    ASSERT_NO_FATAL_FAILURE(serve([&](const QString& name) {
        for (const Case& entry : cases) {
            if (entry.name == name)
                return entry.answer;
        }
        return QVariantMap{{QStringLiteral("fine"), true}};
    }));
    DBusServiceConnector connector(ServiceCallBus::at(bus->address()));
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name.toStdString());
        const auto read = ask(connector, entry.name);
        EXPECT_EQ(read.has_value(), entry.read);
        if (read) {
            EXPECT_EQ(*read, entry.answer);
        }
        EXPECT_EQ(ask(connector, QStringLiteral("next")), (QVariantMap{{QStringLiteral("fine"), true}}));
    }
}

// A call waiting when its connection drops (here: another answer on it was over the cap)
// is ended at once as an interruption, not left to its time limit.
TEST_F(DBusServiceFrame, ACallWaitingWhenItsConnectionDropsEndsAtOnceWithNothing)
{
    ASSERT_NO_FATAL_FAILURE(serve([](const QString&) {
        QVariantMap answer;
        answer.insert(QStringLiteral("blob"), QByteArray(1 << 20, 'x'));
        return answer;
    }));
    DBusServiceConnector connector(ServiceCallBus::at(bus->address()));
    const auto waiting = send(connector, QStringLiteral("hang"), {});
    test::settle();
    EXPECT_FALSE(waiting->done);

    EXPECT_FALSE(ask(connector, QStringLiteral("huge")).has_value());
    ASSERT_TRUE(test::spinUntil([&] { return waiting->done; }, 10s));
    EXPECT_TRUE(waiting->interrupted);
    EXPECT_FALSE(waiting->reply.has_value());
}

// A plain call of the test's own, as tools make them. Asked without blocking: the service is
// in this process and its thread answers.
QDBusMessage call(const QString& address, QDBusMessage message)
{
    QDBusConnection caller = QDBusConnection::connectToBus(address, QStringLiteral("frame-test-caller"));
    QDBusPendingCall pending = caller.asyncCall(message);
    EXPECT_TRUE(test::spinUntil([&] { return pending.isFinished(); }));
    QDBusMessage reply = pending.reply();
    QDBusConnection::disconnectFromBus(QStringLiteral("frame-test-caller"));
    return reply;
}

// The interface field of a call is optional: a call without it is answered as one with it.
TEST_F(DBusServiceFrame, ACallThatNamesNoInterfaceIsAnswered)
{
    ASSERT_NO_FATAL_FAILURE(serve([](const QString& name) { return QVariantMap{{QStringLiteral("name"), name}}; }));
    for (const QString& interface : {QStringLiteral("com.vesk.TarvelMonitor.FrameTestProtocol"), QString()}) {
        SCOPED_TRACE(interface.toStdString());
        QDBusMessage message = QDBusMessage::createMethodCall(service, QStringLiteral("/"), interface, QStringLiteral("ask"));
        message << QStringLiteral("x");
        const QDBusMessage reply = call(bus->address(), message);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(dbus_variants::plainDictionary(reply.arguments().value(0)),
                  (QVariantMap{{QStringLiteral("name"), QStringLiteral("x")}}));
    }
}

// Tools (busctl introspect, gdbus introspect) and people learn what a service offers from it.
TEST_F(DBusServiceFrame, TheServiceDescribesItsMethodsWhenIntrospected)
{
    ASSERT_NO_FATAL_FAILURE(serve([](const QString&) { return QVariantMap(); }));
    const QDBusMessage reply =
        call(bus->address(), QDBusMessage::createMethodCall(service, QStringLiteral("/"),
                                                            QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                            QStringLiteral("Introspect")));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments().value(0).toString();
    for (const char* expected :
         {"<interface name=\"org.freedesktop.DBus.Introspectable\">",
          "<interface name=\"com.vesk.TarvelMonitor.FrameTestProtocol\">", "<method name=\"ask\">",
          "<arg type=\"s\" direction=\"in\"/>", "<arg type=\"a{sv}\" direction=\"out\"/>",
          "<interface name=\"com.vesk.TarvelMonitor.SamplerServiceLifetime\">", "<method name=\"End\">"})
        EXPECT_TRUE(xml.contains(QLatin1String(expected))) << expected << "\n" << xml.toStdString();
}

}  // namespace
}  // namespace tarvel

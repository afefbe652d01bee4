/*
 * Checks how texts are looked up, filled and translated into the stored display language, and how
 * a change of that language is published. The lookup helpers build a new TarvelLocalization at
 * each call over one settings file shared by the whole program, so what a test stores counts for
 * its next lookup. The Localization fixture clears the stored language around its tests. The last
 * part compares the bundled string tables with each other and with the keys found in the program's
 * sources, which it scans as text.
 */
#include "app/core/applications/AdditionalAIApplicationCatalog.h"
#include "app/core/BundledResources.h"
#include "app/core/events/MonitorEventTexts.h"
#include "app/core/MonitorSettings.h"
#include "app/core/texts/TarvelLanguage.h"
#include "app/core/texts/TarvelLanguageStore.h"
#include "app/core/texts/TarvelLocalization.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvel {
namespace {

// This program's own settings, in a folder of its own: a display language stored by a test
// must never reach the user's settings or the lookups of another test program.
UserDefaults& testDefaults()
{
    // Both live until the program ends. The folder is built first and so goes last, after the
    // settings whose file it holds.
    static QTemporaryDir folder;
    static UserDefaults defaults(folder.filePath(QStringLiteral("defaults.conf")));
    return defaults;
}

QString localized(const QString& key) { return TarvelLocalization(testDefaults()).localized(key); }
QString localizedFormat(const QString& key, const QStringList& arguments)
{
    return TarvelLocalization(testDefaults()).localizedFormat(key, arguments);
}
QString localizedEventTitle(const QString& title)
{
    return TarvelLocalization(testDefaults()).localizedEventTitle(title);
}
QString localizedEventDetail(const QString& detail)
{
    return TarvelLocalization(testDefaults()).localizedEventDetail(detail);
}

// Every test starts and ends without a stored display language.
class Localization : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::application();
        defaults().remove(MonitorSettings::displayLanguageKey);
    }
    // Runs even when an ASSERT ended the test early, so the next test does not inherit its
    // language.
    void TearDown() override { defaults().remove(MonitorSettings::displayLanguageKey); }

    static UserDefaults& defaults() { return testDefaults(); }
    static void store(const char* value) { defaults().setValue(MonitorSettings::displayLanguageKey, QString::fromLatin1(value)); }
};

TEST(TarvelLanguage, SystemDefaultFollowsTheLocaleLanguage)
{
    // Japanese locales give Japanese and other languages English, as French does here. A locale
    // without a language code gives Japanese, not English.
    const struct {
        QLocale locale;
        TarvelLanguage expected;
    } cases[] = {
        {QLocale(QLocale::Japanese, QLocale::Japan), TarvelLanguage::japanese},
        {QLocale(QLocale::French, QLocale::France), TarvelLanguage::english},
        {QLocale(QLocale::English, QLocale::UnitedStates), TarvelLanguage::english},
        {QLocale::c(), TarvelLanguage::japanese},  // no language code
    };
    for (const auto& c : cases)
        EXPECT_EQ(TarvelLanguage::systemDefault(c.locale), c.expected) << c.locale.name().toStdString();
}

TEST(TarvelLanguage, RawValuesRoundTripAndOtherTextsAreNoLanguage)
{
    // Goes through allCases, so a language added there is checked as well.
    for (const TarvelLanguage language : TarvelLanguage::allCases())
        EXPECT_EQ(TarvelLanguage::fromRawValue(language.rawValue()), language);
    EXPECT_EQ(TarvelLanguage(TarvelLanguage::english).rawValue(), u"en");
    // Raw values match exactly: capitals or a trailing blank make a text unknown.
    for (const char* text : {"fr", "", "EN", "ja "})
        EXPECT_FALSE(TarvelLanguage::fromRawValue(QString::fromLatin1(text))) << text;
}

TEST_F(Localization, LookupFollowsTheStoredSettingAtEveryCall)
{
    // The keys are the Japanese texts themselves, so the lookup in Japanese gives back the key.
    const QString key = QStringLiteral("稼働中");
    store("en");
    EXPECT_EQ(localized(key), u"Running");
    store("ja");
    EXPECT_EQ(localized(key), key);

    // Absent or unknown: the system language decides.
    const QString systemText = TarvelLanguage::systemDefault() == TarvelLanguage::english ? QStringLiteral("Running") : key;
    defaults().remove(MonitorSettings::displayLanguageKey);
    // The expected text is worked out from the machine's own locale, so the test holds under
    // either language.
    EXPECT_EQ(localized(key), systemText);
    store("fr");
    EXPECT_EQ(localized(key), systemText);
    // An unknown stored value is passed over when the language is resolved, just as an absent one
    // is.
    EXPECT_EQ(TarvelLanguage::resolved(defaults()), TarvelLanguage::systemDefault());
}

TEST_F(Localization, KeyMissingFromTheTableIsShownAsItself)
{
    store("en");
    // A missing key does not fail or give an empty text, even in English: the Japanese key is
    // shown.
    EXPECT_EQ(localized(QStringLiteral("未登録の文言")), u"未登録の文言");
    EXPECT_EQ(localized(QString()), QString());
}

TEST_F(Localization, FormatsFillPlaceholdersInOrderWithoutRescanningArguments)
{
    // The first argument itself contains "%@". It is not filled again: "b" goes to the second
    // placeholder of the format, not to the one that came in with "a%@".
    EXPECT_EQ(TarvelLocalization::fillFormat(QStringLiteral("%@ / %@"), {QStringLiteral("a%@"), QStringLiteral("b")}), u"a%@ / b");
    // With too few arguments the remaining placeholders stay visible; the next case shows that
    // surplus arguments are ignored.
    EXPECT_EQ(TarvelLocalization::fillFormat(QStringLiteral("%@ / %@"), {QStringLiteral("a")}), u"a / %@");
    EXPECT_EQ(TarvelLocalization::fillFormat(QStringLiteral("none"), {QStringLiteral("a")}), u"none");
    store("en");
    // The key is looked up with its placeholders still in it and filled afterwards; a filled text
    // would not be found in the table.
    EXPECT_EQ(localizedFormat(QStringLiteral("%@台、上限%@台"), {QStringLiteral("2"), QStringLiteral("3")}),
              u"2 of 3");
}

TEST_F(Localization, StoredEventTextsAreShownInTheCurrentLanguage)
{
    // Stored events hold finished Japanese text, not a key and its arguments, so the name has to
    // be taken out of the sentence: "Claudeが起動しました" is split into "Claude" and its ending, which
    // becomes " launched".
    const struct {
        const char* stored;
        const char* english;
    } titles[] = {
        {"スワップ使用を検出", "Swap use detected"},  // whole title, not "スワップ使用" + "を検出"
        {"Claudeが起動しました", "Claude launched"},
        {"Ollamaが終了しました", "Ollama quit"},
        {"ChatGPTを検出", "ChatGPT detected"},
        {"監視記録を開始", "Monitoring record started"},
        {"Swap use detected", "Swap use detected"},  // stored in English: unchanged
        {"を検出", " detected"},                       // empty name
    };
    // The values inside a detail are carried over as they are. A text is split at its first
    // storage separator only, so in the third case a second "ストレージ" stays in the value. In "Jan
    // の終了を検出" the name keeps its trailing blank, which is why the English has two.
    const struct {
        const char* stored;
        const char* english;
    } details[] = {
        {"CPU 95% / ストレージ 91%", "CPU 95% / Storage 91%"},
        {"CPU  / ストレージ ", "CPU  / Storage "},
        {"CPU 95% / ストレージ 91% / ストレージ 1%", "CPU 95% / Storage 91% / ストレージ 1%"},
        {"CPU / ストレージ 91%", "CPU / ストレージ 91%"},  // separator overlapping the prefix: no split
        {"メモリープレッシャー: レッド（危険） / スワップ使用量: 1.50 GB",
         "Memory pressure: red (critical) / Swap used: 1.50 GB"},
        {"メモリの一部がディスクへ退避中: 2.00 GB", "Some memory is swapped to disk: 2.00 GB"},
        {"Claudeの起動を検出", "Claude launch detected"},
        {"Jan の終了を検出", "Jan  quit detected"},
        {"現在のスワップ使用量: 0 B", "Current swap use: 0 B"},
        {"CPU 高負荷", "CPU 高負荷"},  // "CPU " without the storage part, no other rule
    };
    store("en");
    for (const auto& c : titles)
        EXPECT_EQ(localizedEventTitle(QString::fromUtf8(c.stored)), QString::fromUtf8(c.english)) << c.stored;
    for (const auto& c : details)
        EXPECT_EQ(localizedEventDetail(QString::fromUtf8(c.stored)), QString::fromUtf8(c.english)) << c.stored;

    // In Japanese the stored text comes back unchanged. That includes the title stored in English,
    // which is not translated back.
    store("ja");
    for (const auto& c : titles)
        EXPECT_EQ(localizedEventTitle(QString::fromUtf8(c.stored)), QString::fromUtf8(c.stored)) << c.stored;
    for (const auto& c : details)
        EXPECT_EQ(localizedEventDetail(QString::fromUtf8(c.stored)), QString::fromUtf8(c.stored)) << c.stored;
}

TEST_F(Localization, EveryEventTextRaisedInJapaneseIsShownInEnglish)
{
    // Raised as the event recorder raises them: the key looked up in Japanese, then filled.
    const auto raise = [](const QString& key) {
        // One argument for each placeholder, each different: a key with two gets "arg0" and
        // "arg1", so arguments put back in the wrong order would show.
        QStringList arguments;
        for (qsizetype i = 0; i < key.count(QStringLiteral("%@")); ++i)
            arguments << QStringLiteral("arg%1").arg(i);
        // The language is passed in, so the text is raised in Japanese although "en" is the stored
        // one.
        return std::pair{arguments, TarvelLocalization::localizedFormat(key, arguments, TarvelLanguage::japanese)};
    };
    store("en");
    for (const QString& key : MonitorEventTexts::titleKeys()) {
        const auto [arguments, stored] = raise(key);
        // Two ways to the same English text: translating the finished Japanese one, and filling
        // the English format directly.
        EXPECT_EQ(localizedEventTitle(stored), localizedFormat(key, arguments)) << key.toStdString();
        // Needed beside the comparison above: for a key without a translation both ways would fall
        // back to the Japanese text and agree.
        EXPECT_NE(localizedEventTitle(stored), stored) << "left untranslated: " << key.toStdString();
    }
    // Details go through a translation of their own, so they get the same two checks.
    for (const QString& key : MonitorEventTexts::detailKeys()) {
        const auto [arguments, stored] = raise(key);
        EXPECT_EQ(localizedEventDetail(stored), localizedFormat(key, arguments)) << key.toStdString();
        EXPECT_NE(localizedEventDetail(stored), stored) << "left untranslated: " << key.toStdString();
    }
}

TEST_F(Localization, StorePublishesOnlyTheLanguageStillStored)
{
    store("ja");
    // Built after "ja" is stored, as the store takes its first language from the settings.
    TarvelLanguageStore languageStore(defaults());
    std::vector<TarvelLanguage> published;
    QObject::connect(&languageStore, &TarvelLanguageStore::languageChanged,
                     [&](TarvelLanguage language) { published.push_back(language); });
    EXPECT_EQ(languageStore.language(), TarvelLanguage::japanese);

    // English, then back to Japanese, before the first apply runs.
    store("en");
    EXPECT_EQ(localized(QStringLiteral("稼働中")), u"Running");  // the lookup follows at once...
    // The task is kept and run later, which leaves time for the setting to change before it is
    // applied.
    auto toEnglish = languageStore.applyLanguage(TarvelLanguage::english);
    EXPECT_EQ(languageStore.language(), TarvelLanguage::japanese);  // ...the store only after applying
    store("ja");
    auto toJapanese = languageStore.applyLanguage(TarvelLanguage::japanese);
    // By now "ja" is stored again, so the two tasks together give a single signal, for Japanese.
    // It is sent even though the store's language was Japanese all along.
    test::run(std::move(toEnglish));
    test::run(std::move(toJapanese));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], TarvelLanguage::japanese);

    // Called without awaiting, as a settings view does.
    store("en");
    // The returned task is dropped here and must still finish by itself; spinUntil waits for the
    // language to change.
    languageStore.applyLanguage(TarvelLanguage::english);
    EXPECT_TRUE(test::spinUntil([&] { return languageStore.language() == TarvelLanguage::english; }));
    EXPECT_EQ(published.size(), 2u);
}

TEST_F(Localization, StoreReleasedBeforeApplyingPublishesNothing)
{
    store("en");
    // Made with new so that it can be deleted while its task is still waiting to run.
    auto* languageStore = new TarvelLanguageStore(defaults());
    auto task = languageStore->applyLanguage(TarvelLanguage::english);
    delete languageStore;
    test::run(std::move(task));  // must not touch the released store
}

// The string tables against the keys the program looks up.
QHash<QString, QString> readTable(const char* language)
{
    // Has to come before the open below, which reads the table from a ":/" resource path.
    ensureBundledResources();
    QFile file(QStringLiteral(":/strings/%1.json").arg(QLatin1String(language)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language;
    const QByteArray bytes = file.readAll();
    // Parsing without exceptions: a broken table gives a value that is no object, and the check
    // below then fails with the language's name.
    const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    EXPECT_TRUE(root.is_object()) << language;
    QHash<QString, QString> entries;
    for (const auto& [key, value] : root.items()) {
        EXPECT_TRUE(value.is_string()) << key;
        // A value of another type is reported above and left out, since get<std::string>() would
        // throw on it.
        if (value.is_string())
            entries.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    }
    return entries;
}

// Literal keys handed to the lookup anywhere in the program's sources.
QStringList keysLookedUpInSources()
{
    // The sources are read while the test runs, so the source tree must be present then, not only
    // the built program.
    const QString root = test::fixture(QStringLiteral("../../app"));
    // Matches localized( or localizedFormat( followed by a literal, written with QStringLiteral or
    // as u"...", and captures up to the closing quote, stepping over escaped ones. A key passed in
    // a variable is not found this way, which is why the event texts and catalog messages are
    // added by hand in the test below.
    static const QRegularExpression call(
        QStringLiteral(R"re(\blocalized(?:Format)?\(\s*(?:QStringLiteral\(\s*|u)"((?:[^"\\]|\\.)*)")re"));
    QStringList keys;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // The capture is source text, so an escaped quote is turned back into the plain quote that
        // the table's key holds.
        for (auto it = call.globalMatch(text); it.hasNext();)
            keys << it.next().captured(1).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    }
    return keys;
}

TEST(StringTables, HoldEveryLookedUpKeyInBothLanguagesWithTheKeysPlaceholders)
{
    const QHash<QString, QString> ja = readTable("ja");
    const QHash<QString, QString> en = readTable("en");
    // Guards the loop below, which would check nothing on an empty table and still pass.
    EXPECT_GT(ja.size(), 150);
    // With equal key sets, the English lookups in the loop below find an entry for every Japanese
    // key.
    EXPECT_EQ(QSet<QString>(ja.keyBegin(), ja.keyEnd()), QSet<QString>(en.keyBegin(), en.keyEnd()));

    static const QRegularExpression placeholder(QStringLiteral("%@"));
    static const QRegularExpression japaneseScript(QStringLiteral("[\\p{Han}\\p{Hiragana}\\p{Katakana}]"));
    // Proves that the pattern matches Japanese at all; if it did not, the check for untranslated
    // English texts would pass on everything.
    ASSERT_TRUE(QStringLiteral("稼働中").contains(japaneseScript));
    // The keys were written for a Mac; the Japanese texts name the computer instead.
    const auto onThisComputer = [](QString key) {
        // For example, "このMac" becomes "このコンピューター". Both tables are then checked to hold no "Mac"
        // in their texts, while the keys keep it.
        return key.replace(QStringLiteral("このMac"), QStringLiteral("このコンピューター"))
            .replace(QStringLiteral("Macの"), QStringLiteral("コンピューターの"));
    };
    // The lookahead spares longer words: "Mac" alone or before Japanese text matches, "Machine"
    // does not.
    static const QRegularExpression mac(QStringLiteral("Mac(?![a-z])"));
    for (auto it = ja.cbegin(); it != ja.cend(); ++it) {
        EXPECT_EQ(it.value(), onThisComputer(it.key())) << "ja shows the key itself: " << it.key().toStdString();
        EXPECT_FALSE(it.value().contains(mac)) << it.key().toStdString();
        EXPECT_FALSE(en.value(it.key()).contains(mac)) << it.key().toStdString();
        // With another number of placeholders, an argument would be lost or a "%@" left in the
        // shown text.
        EXPECT_EQ(en.value(it.key()).count(placeholder), it.key().count(placeholder)) << it.key().toStdString();
        EXPECT_FALSE(en.value(it.key()).isEmpty()) << it.key().toStdString();
        EXPECT_FALSE(en.value(it.key()).contains(japaneseScript)) << "untranslated: " << it.key().toStdString();
    }

    QStringList keys = keysLookedUpInSources();
    // An empty list would mean that the folder or the pattern no longer fits, not that the keys
    // are complete.
    EXPECT_FALSE(keys.isEmpty());
    // The event texts, raised and translated from one table, and the catalog's messages.
    keys << MonitorEventTexts::titleKeys() << MonitorEventTexts::detailKeys() << MonitorEventTexts::localMonitorSource
         << MonitorEventTexts::memorySource;
    // The catalog's messages are keys too, but they come from bundled data, where the scan of the
    // sources cannot see them.
    for (const AdditionalAIApplicationDefinition& d : AdditionalAIApplicationCatalog::loadBundled())
        keys << d.supportMessage;
    // Uses EXPECT, so one run names every missing key instead of stopping at the first.
    for (const QString& key : keys)
        EXPECT_TRUE(ja.contains(key) && en.contains(key)) << "missing key: " << key.toStdString();
}

}  // namespace
}  // namespace tarvel

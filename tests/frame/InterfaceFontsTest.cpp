/*
 * Checks that Japanese text is drawn with the faces built into the program as Qt resources, and
 * that the system's large CJK collections are mapped into memory just for characters the built-in
 * faces lack. The fixture installs the faces before it makes the monitor, and its tests then look
 * at two things: the family behind each glyph run, and the process's own memory map. A separate
 * test writes each built-in face to disk and has Python read its names back. All of them skip when
 * the build holds no faces.
 */
#include "app/frame/InterfaceFonts.h"

#include "app/core/MonitorSettings.h"
#include "app/dashboards/kit/InitialWindowFrameConfigurator.h"
#include "app/dashboards/kit/MonitorText.h"
#include "app/dashboards/parent/ContentView.h"
#include "tests/support/LocalMonitorFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Widgets.h"

#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRawFont>
#include <QResource>
#include <QTemporaryDir>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvel {
namespace {

// The lines of this process's memory map that map one of the system's CJK collections.
QStringList systemCollectionMappings()
{
    // Linux lists the process's mappings here, one line each with the path of the mapped file.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // One entry instead of an empty list, so that an unreadable map fails the comparison with an
    // empty list rather than passing it.
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no memory map to read)")};
    QStringList lines;
    // Read whole and then split, because files under /proc report a size of zero and a loop on
    // atEnd() would stop at once.
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("NotoSansCJK"))
            lines.append(QString::fromUtf8(line));
    return lines;
}

// The faces that draw a text in a font.
QStringList facesDrawing(const QString& text, const QFont& font)
{
    // Glyph runs exist only once a line has been laid out, hence the line made between beginLayout
    // and endLayout.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    // Qt starts a new run where the face changes, so a fallback for part of the text shows up as a
    // further family name.
    for (const QGlyphRun& run : layout.glyphRuns())
        faces.append(run.rawFont().familyName());
    return faces;
}

// Each test is a process of its own under ctest, so what one maps the next does not see.
class InterfaceFontsTest : public test::LocalMonitorFixture {
protected:
    void SetUp() override
    {
        // Fonts in Qt need a GUI application, so this comes before the faces are installed.
        test::widgetsApplication();
        // A build on a machine without the system's faces has nothing to cut.
        if (!QDir(QStringLiteral(":/fonts")).exists())
            GTEST_SKIP() << "built without the Japanese faces";
        // Done before the monitor and any window exist, so no Japanese text is laid out while the
        // built-in faces are still missing.
        InterfaceFonts::install();
        LocalMonitorFixture::SetUp();
        // The settings come from the base fixture, so the language can be written only after its
        // SetUp, and before a test builds a window that reads it.
        defaults->setValue(MonitorSettings::displayLanguageKey, QStringLiteral("ja"));
        monitor = makeMonitor();
    }

    // Stays null when the test is skipped, as SetUp then returns early. Views borrow it by raw
    // pointer and must be gone before the fixture is.
    std::unique_ptr<LocalMonitor> monitor;
};

TEST_F(InterfaceFontsTest, JapaneseWindowNeverMapsTheSystemCollections)
{
    // A local, so it is destroyed before the monitor and the settings it points to.
    ContentView view(ContentViewSources{monitor.get(), nullptr, nullptr, defaults.get()});
    view.show();
    // The resize below waits for the window's first configuration, so that 1600 by 1000 is the
    // size the labels are laid out in.
    ASSERT_TRUE(test::spinUntil([&] { return view.windowConfigurator().hasConfiguredWindow(); }));
    view.resize(1600, 1000);
    test::settle();
    // Every label laid out and drawn, in both the proportional and the monospaced faces.
    view.grab();
    // One run from a built-in family is enough to pass here; a partial fallback to a system
    // collection is caught by the memory map check at the end.
    for (const auto design : {MonitorText::Design::Standard, MonitorText::Design::Monospaced}) {
        const QStringList faces = facesDrawing(QStringLiteral("稼働状況を検出"), MonitorText::font(13, QFont::Normal, design));
        EXPECT_TRUE(std::any_of(faces.begin(), faces.end(),
                                [](const QString& face) { return InterfaceFonts::families().contains(face); }))
            << "Japanese drawn with " << faces.join(u", ").toStdString();
    }
    // Compared as lists rather than by isEmpty(), so a failure prints the mappings it found.
    EXPECT_EQ(systemCollectionMappings(), QStringList());
}

TEST_F(InterfaceFontsTest, CharacterOutsideTheBuiltInFacesFallsBackToTheSystem)
{
    // A host name in traditional Chinese: no text of the program holds these characters.
    const QString name = QStringLiteral("龍們");
    // Both designs have built-in faces of their own, so the fallback is checked for each.
    for (const auto design : {MonitorText::Design::Standard, MonitorText::Design::Monospaced}) {
        const QFont font = MonitorText::font(13, QFont::DemiBold, design);
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            // Holds for each run: a built-in family here would mean that the sample characters are
            // in the built-in faces and test no fallback.
            EXPECT_FALSE(InterfaceFonts::families().contains(run.rawFont().familyName()));
            // Glyph 0 is the missing-glyph box in OpenType fonts, so a non-zero index means the
            // fallback face really has the character.
            for (const quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << "drawn as a missing glyph by " << run.rawFont().familyName().toStdString();
        }
    }
    // Also shows that the search of the memory map can find something, without which the empty
    // result for the Japanese window would prove little. It needs a system whose fallback for
    // these characters is Noto Sans CJK.
    EXPECT_FALSE(systemCollectionMappings().isEmpty()) << "the system's faces drew it";
}

// Every name a face goes by, as fontTools reads it: the name table's naming records by id
// (all platforms and languages), and the CFF table's FontName, FullName, FamilyName and the
// names of its font dicts.
constexpr const char* faceNamesScript = R"(
import json, sys
from fontTools.ttLib import TTFont
face = TTFont(sys.argv[1])
names = {}
for record in face["name"].names:
    if record.nameID in (1, 2, 3, 4, 6, 16, 17, 18, 20, 21, 22, 25):
        names.setdefault(str(record.nameID), []).append(record.toUnicode())
cff = face["CFF "].cff
top = cff.topDictIndex[0]
print(json.dumps({"names": names, "FontName": cff.fontNames[0], "FullName": top.FullName,
                  "FamilyName": top.FamilyName,
                  "fontDicts": [fd.FontName for fd in getattr(top, "FDArray", [])]}))
)";

// A python3 that has fontTools, as the build looks for one.
QString pythonWithFontTools()
{
    // The fixed path is tried first, then whichever python3 the search path gives.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        // Importing the module is the probe: Python exits with a non-zero code when fontTools is
        // not installed.
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import fontTools.ttLib")});
        // An interpreter that cannot be started makes waitForFinished return false, and the loop
        // goes on to the next one.
        if (probe.waitForFinished(int(test::patience.count())) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0)
            return python;
    }
    // The empty answer makes the caller skip, not fail.
    return {};
}

TEST(BuiltInFaces, EveryNameOfEveryFaceIsTheNewFamilysAndThePostScriptNamesAgree)
{
    if (!QDir(QStringLiteral(":/fonts")).exists())
        GTEST_SKIP() << "built without the Japanese faces";
    const QString python = pythonWithFontTools();
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 with fontTools to read the faces";
    // Python reads by path and cannot see Qt resources, so each face is copied here; the folder
    // goes with the test.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct {
        // The resource path may keep the old family's name; the checks below concern the names
        // stored inside the face.
        const char* resource;
        const char* family;
        const char* fullName;
        // The family without its blanks, a hyphen and the style: "Tarvel Sans CJK JP" in Bold
        // becomes "TarvelSansCJKJP-Bold".
        const char* postScriptName;
    } cases[] = {
        {":/fonts/proportional/Noto Sans CJK JP/Regular.otf", "Tarvel Sans CJK JP", "Tarvel Sans CJK JP Regular",
         "TarvelSansCJKJP-Regular"},
        {":/fonts/proportional/Noto Sans CJK JP/Bold.otf", "Tarvel Sans CJK JP", "Tarvel Sans CJK JP Bold",
         "TarvelSansCJKJP-Bold"},
        {":/fonts/monospaced/Noto Sans Mono CJK JP/Regular.otf", "Tarvel Sans Mono CJK JP",
         "Tarvel Sans Mono CJK JP Regular", "TarvelSansMonoCJKJP-Regular"},
        {":/fonts/monospaced/Noto Sans Mono CJK JP/Bold.otf", "Tarvel Sans Mono CJK JP", "Tarvel Sans Mono CJK JP Bold",
         "TarvelSansMonoCJKJP-Bold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        const QResource face(QString::fromUtf8(c.resource));
        ASSERT_TRUE(face.isValid());
        const QString path = folder.filePath(QStringLiteral("face.otf"));
        {
            // The inner scope closes the file, and so flushes it, before Python opens it. All four
            // faces reuse one path, and truncating keeps the tail of a longer one from staying
            // behind a shorter one.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Resources may be stored compressed, so the unpacked bytes and their size are used;
            // data() could give the compressed form.
            ASSERT_EQ(file.write(face.uncompressedData()), face.uncompressedSize());
        }
        QProcess reader;
        // With -c the script is the program text, and the path after it arrives as sys.argv[1].
        reader.start(python, {QStringLiteral("-c"), QString::fromUtf8(faceNamesScript), path});
        ASSERT_TRUE(reader.waitForFinished(int(test::patience.count())));
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        // Output that is not JSON gives an empty object, which then fails the checks for an
        // expected name instead of slipping through.
        const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
        const QJsonObject names = read.value(QStringLiteral("names")).toObject();

        // Gathers the texts recorded under one name id over the platforms and languages; an id the
        // face lacks gives an empty list.
        const auto each = [&](const char* id) {
            QStringList texts;
            for (const QJsonValue& text : names.value(QString::fromLatin1(id)).toArray())
                texts.append(text.toString());
            return texts;
        };
        // Every text must equal the expected one. Three records with one left in another language
        // give 2 against 3. The check for empty is needed because 0 against 0 would pass for a
        // missing id.
        const auto only = [](const QStringList& texts, const char* expected) {
            return !texts.isEmpty() && texts.count(QString::fromUtf8(expected)) == texts.size();
        };
        // In the OpenType name table id 1 is the family, 4 the full name and 6 the PostScript
        // name.
        EXPECT_TRUE(only(each("1"), c.family)) << each("1").join(u'|').toStdString();
        EXPECT_TRUE(only(each("4"), c.fullName)) << each("4").join(u'|').toStdString();
        EXPECT_TRUE(only(each("6"), c.postScriptName)) << each("6").join(u'|').toStdString();
        // The CFF table carries its own copies of these names, so a change made to the name table
        // alone would leave them disagreeing.
        EXPECT_EQ(read.value(QStringLiteral("FontName")).toString(), QString::fromUtf8(c.postScriptName));
        EXPECT_EQ(read.value(QStringLiteral("FullName")).toString(), QString::fromUtf8(c.fullName));
        EXPECT_EQ(read.value(QStringLiteral("FamilyName")).toString(), QString::fromUtf8(c.family));
        // The script gives an empty list for a face without font dicts, hence the check that there
        // are some. Each one's name must be the PostScript name, a hyphen and a part of its own.
        const QJsonArray fontDicts = read.value(QStringLiteral("fontDicts")).toArray();
        EXPECT_FALSE(fontDicts.isEmpty());
        for (const QJsonValue& name : fontDicts)
            EXPECT_TRUE(name.toString().startsWith(QString::fromUtf8(c.postScriptName) + u'-')) << name.toString().toStdString();
        // No name of any kind, in any language, still says what the face was cut from.
        for (const QString& id : names.keys())
            for (const QJsonValue& text : names.value(id).toArray())
                EXPECT_FALSE(text.toString().contains(QStringLiteral("Noto"))) << "name " << id.toStdString() << ": "
                                                                              << text.toString().toStdString();
    }
}

}  // namespace
}  // namespace tarvel

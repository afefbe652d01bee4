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
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvel {
namespace {

// The lines of this process's memory map that map one of the system's CJK collections.
QStringList systemCollectionMappings()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no memory map to read)")};
    QStringList lines;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("NotoSansCJK"))
            lines.append(QString::fromUtf8(line));
    return lines;
}

// The faces that draw a text in a font.
QStringList facesDrawing(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns())
        faces.append(run.rawFont().familyName());
    return faces;
}

// Each test is a process of its own under ctest, so what one maps the next does not see.
class InterfaceFontsTest : public test::LocalMonitorFixture {
protected:
    void SetUp() override
    {
        test::widgetsApplication();
        // A build on a machine without the system's faces has nothing to cut.
        if (!QDir(QStringLiteral(":/fonts")).exists())
            GTEST_SKIP() << "built without the Japanese faces";
        InterfaceFonts::install();
        LocalMonitorFixture::SetUp();
        defaults->setValue(MonitorSettings::displayLanguageKey, QStringLiteral("ja"));
        monitor = makeMonitor();
    }

    std::unique_ptr<LocalMonitor> monitor;
};

TEST_F(InterfaceFontsTest, JapaneseWindowNeverMapsTheSystemCollections)
{
    ContentView view(ContentViewSources{monitor.get(), nullptr, nullptr, defaults.get()});
    view.show();
    ASSERT_TRUE(test::spinUntil([&] { return view.windowConfigurator().hasConfiguredWindow(); }));
    view.resize(1600, 1000);
    test::settle();
    // Every label laid out and drawn, in both the proportional and the monospaced faces.
    view.grab();
    for (const auto design : {MonitorText::Design::Standard, MonitorText::Design::Monospaced}) {
        const QStringList faces = facesDrawing(QStringLiteral("稼働状況を検出"), MonitorText::font(13, QFont::Normal, design));
        EXPECT_TRUE(std::any_of(faces.begin(), faces.end(),
                                [](const QString& face) { return InterfaceFonts::families().contains(face); }))
            << "Japanese drawn with " << faces.join(u", ").toStdString();
    }
    EXPECT_EQ(systemCollectionMappings(), QStringList());
}

TEST_F(InterfaceFontsTest, CharacterOutsideTheBuiltInFacesFallsBackToTheSystem)
{
    // A host name in traditional Chinese: no text of the program holds these characters.
    const QString name = QStringLiteral("龍們");
    for (const auto design : {MonitorText::Design::Standard, MonitorText::Design::Monospaced}) {
        const QFont font = MonitorText::font(13, QFont::DemiBold, design);
        QTextLayout layout(name, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            EXPECT_FALSE(InterfaceFonts::families().contains(run.rawFont().familyName()));
            for (const quint32 glyph : run.glyphIndexes())
                EXPECT_NE(glyph, 0u) << "drawn as a missing glyph by " << run.rawFont().familyName().toStdString();
        }
    }
    EXPECT_FALSE(systemCollectionMappings().isEmpty()) << "the system's faces drew it";
}

}  // namespace
}  // namespace tarvel

// Draws every text of the string tables (keys and both languages' texts) in every font the
// interface makes (proportional and monospaced, five weights, 6 to 32 pixels), in two
// processes: one with the built-in Japanese faces installed as the window installs them, one
// with the system's faces alone; and counts the pixels that differ. Expected: none. Exits 1
// where any differ, 2 where the build has no built-in faces.
//
//   tarvel-font-pixels        (QT_QPA_PLATFORM decides the platform: offscreen, or xcb on a display)
#include "app/dashboards/kit/MonitorText.h"
#include "app/frame/InterfaceFonts.h"

#include <QFile>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <cstdio>
#include <functional>

using namespace tarvel;

namespace {

// Keys and texts go through a set, so a text that both languages share is drawn once per font. A
// value that is not a string enters as an empty text.
QStringList tableTexts()
{
    QSet<QString> texts;
    for (const char* language : {"ja", "en"}) {
        QFile file(QStringLiteral(TARVEL_SOURCE_DIR "/app/resources/strings/%1.json").arg(QLatin1String(language)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = table.begin(); it != table.end(); ++it) {
            texts.insert(it.key());
            texts.insert(it.value().toString());
        }
    }
    QStringList list(texts.begin(), texts.end());
    // A set's order can differ from one process to the next because Qt seeds its hashes per
    // process. Sorting makes the order the same in both, which matters because drawings are
    // matched by position alone.
    list.sort();
    return list;
}

struct Case {
    QFont font;
    QString text;
    QString label;
};

// Every text in every font, in one order both processes follow.
void forEachCase(const std::function<void(const Case&)>& visit)
{
    const QStringList texts = tableTexts();
    const QFont::Weight weights[] = {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold};
    // Two designs, five weights and 27 sizes make 270 fonts, so 100 texts would give 27,000 cases.
    for (const auto design : {MonitorText::Design::Standard, MonitorText::Design::Monospaced})
        for (const QFont::Weight weight : weights)
            for (int size = 6; size <= 32; ++size) {
                const QFont font = MonitorText::font(size, weight, design);
                const QString label = QStringLiteral("%1 %2 px weight %3")
                                          .arg(design == MonitorText::Design::Monospaced ? "monospaced" : "proportional")
                                          .arg(size)
                                          .arg(int(weight));
                for (const QString& text : texts)
                    visit({font, text, label});
            }
}

QImage render(const Case& c)
{
    const QFontMetricsF metrics(c.font);
    // The advance is cut to whole pixels before the margin is added: 41.6 gives a width of 49.
    // RGB32 takes four bytes a pixel, so rows have no padding and the data is exactly width *
    // height * 4 bytes.
    QImage image(QSize(int(metrics.horizontalAdvance(c.text)) + 8, int(metrics.height()) + 8), QImage::Format_RGB32);
    image.fill(QColor(0x1c, 0x1c, 0x1e));
    QPainter painter(&image);
    painter.setFont(c.font);
    painter.setPen(QColor(0xf2, 0xf2, 0xf7));
    painter.drawText(QPointF(4, 4 + metrics.ascent()), c.text);
    return image;
}

// Lays the text out as one line and looks at the fonts Qt really chose. Fallback can split a text
// into runs with different fonts, and one run in a built-in family is enough.
bool usesBuiltInFace(const Case& c)
{
    QTextLayout layout(c.text, c.font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        if (InterfaceFonts::families().contains(run.rawFont().familyName()))
            return true;
    return false;
}

bool mapsSystemCollections()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("NotoSansCJK");
}

// The child: every case drawn with the built-in faces, written as width, height, pixels.
int drawWithBuiltInFaces()
{
    // Only the child installs the faces, and it does so before the first case is drawn. The parent
    // never does, so its drawings show the system's fonts.
    InterfaceFonts::install();
    if (InterfaceFonts::families().isEmpty())
        return 2;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 3;
    long withBuiltIn = 0, all = 0;
    forEachCase([&](const Case& c) {
        const QImage image = render(c);
        // Two 32-bit integers in the machine's own byte order, 8 bytes in all. The reader is the
        // same executable, so no conversion is needed.
        const qint32 header[2] = {image.width(), image.height()};
        out.write(reinterpret_cast<const char*>(header), sizeof header);
        out.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        withBuiltIn += usesBuiltInFace(c);
        ++all;
    });
    out.flush();
    // Standard output carries the pixel stream, so this summary has to go to standard error.
    std::fprintf(stderr, "%ld of %ld texts drawn partly with a built-in face; system collections %s\n", withBuiltIn,
                 all, mapsSystemCollections() ? "MAPPED" : "never mapped");
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--built-in")
        return drawWithBuiltInFaces();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--built-in")});
    if (!child.waitForStarted())
        return 3;
    // A pipe hands over data in pieces, so this keeps asking for what remains: after 5 of 8 bytes
    // it asks for 3. A result shorter than requested means that the child ended or sent nothing
    // for 60 seconds.
    auto readExactly = [&](qint64 size) {
        QByteArray data;
        while (data.size() < size) {
            if (child.bytesAvailable() == 0 && !child.waitForReadyRead(60000))
                break;
            data += child.read(size - data.size());
        }
        return data;
    };
    long drawn = 0, differing = 0, differingPixels = 0;
    int shown = 0;
    bool broken = false;
    forEachCase([&](const Case& c) {
        // forEachCase cannot be stopped midway, so after a failure the remaining visits return at
        // once.
        if (broken)
            return;
        const QImage system = render(c);
        const QByteArray header = readExactly(8);
        if (header.size() != 8) {
            broken = true;
            return;
        }
        const auto* size = reinterpret_cast<const qint32*>(header.constData());
        // The pixels are read before the sizes are compared. Left in the pipe, they would be taken
        // for the next case's header.
        const QByteArray pixels = readExactly(qint64(size[0]) * size[1] * 4);
        ++drawn;
        long count = 0;
        if (size[0] != system.width() || size[1] != system.height()) {
            // Images of different sizes are not compared pixel by pixel; the area covering both
            // counts as differing. 40 x 20 against 42 x 18 counts 42 * 20 = 840.
            count = long(std::max(size[0], system.width())) * std::max(size[1], system.height());
        } else {
            const auto* builtIn = reinterpret_cast<const QRgb*>(pixels.constData());
            for (int y = 0; y < system.height(); ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(system.constScanLine(y));
                for (int x = 0; x < system.width(); ++x)
                    count += row[x] != builtIn[y * size[0] + x];
            }
        }
        if (count == 0)
            return;
        ++differing;
        differingPixels += count;
        // Only the first 12 differing cases are printed, but the totals include them all.
        if (shown++ < 12)
            std::printf("%s: %ld pixels differ in \"%s\"\n", qPrintable(c.label), count, qPrintable(c.text));
    });
    child.waitForFinished(60000);
    if (broken || child.exitCode() != 0) {
        std::printf("the drawing with the built-in faces ended early (exit %d)\n", child.exitCode());
        // The child's 2, for no built-in faces, is passed on; any other early end becomes 3, which
        // keeps it apart from the 1 for differing pixels.
        return child.exitCode() == 2 ? 2 : 3;
    }
    std::printf("%ld texts drawn both ways; %ld differ, %ld pixels in all\n", drawn, differing, differingPixels);
    return differing == 0 ? 0 : 1;
}

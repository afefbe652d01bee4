#include "app/frame/InterfaceFonts.h"

#include "platform/Log.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QResource>

#include <optional>

#include <fontconfig/fontconfig.h>

namespace tarvel {
namespace {

// The build's faces: :/fonts/<role>/<system family>/<style>.otf. The role "proportional"
// marks the face that stands in for the system's proportional face also where fontconfig
// finds that face by coverage rather than by name (Han text outside a Japanese run).
constexpr const char* facesFolder = ":/fonts";
constexpr const char* proportionalRole = "proportional";

struct BuiltInFace {
    QString family;        // as registered
    QString systemFamily;  // the face it was cut from
    bool proportional = false;
};

QStringList& registeredFamilies()
{
    static QStringList families;
    return families;
}

// Read in place from the resource data: built uncompressed, the face lies in the program's
// file, and a copy on the heap would hold it twice.
std::optional<BuiltInFace> registerFace(const QString& path)
{
    const QResource face(path);
    if (!face.isValid() || face.compressionAlgorithm() != QResource::NoCompression)
        return std::nullopt;
    const int id = QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(face.data()), qsizetype(face.size())));
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        return std::nullopt;
    const QStringList parts = path.split(QLatin1Char('/'));  // ":", "fonts", role, family, style
    return BuiltInFace{families.first(), parts.value(parts.size() - 2),
                       parts.value(parts.size() - 3) == QLatin1String(proportionalRole)};
}

// Where the pattern names the system face, the built-in one goes just before it: with the
// same binding, so it sorts where that face sorts; for a Japanese request with a strong one,
// since fontconfig sorts the faces that cover the language asked for ahead of weakly named
// ones, and the cut face covers too few characters to count for Japanese.
QString rulesFor(const BuiltInFace& face)
{
    const QString family = face.family.toHtmlEscaped();
    const QString system = face.systemFamily.toHtmlEscaped();
    QString rules = QStringLiteral(
        "<match target=\"pattern\"><test name=\"lang\" compare=\"contains\"><string>ja</string></test>"
        "<test name=\"family\"><string>%2</string></test>"
        "<edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>%1</string></edit></match>"
        "<match target=\"pattern\"><test name=\"lang\" compare=\"not_contains\"><string>ja</string></test>"
        "<test name=\"family\"><string>%2</string></test>"
        "<edit name=\"family\" mode=\"prepend\" binding=\"same\"><string>%1</string></edit></match>")
                        .arg(family, system);
    // Named last and weakly, the face sorts ahead of every face no family names, the first of
    // which is the system's proportional face for Han text.
    if (face.proportional)
        rules += QStringLiteral("<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\" "
                                "binding=\"weak\"><string>%1</string></edit></match>")
                     .arg(family);
    return rules;
}

}  // namespace

void InterfaceFonts::install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QString rules;
    QDirIterator faces(QString::fromLatin1(facesFolder), {QStringLiteral("*.otf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (faces.hasNext()) {
        const std::optional<BuiltInFace> face = registerFace(faces.next());
        if (!face)
            continue;
        if (!registeredFamilies().contains(face->family)) {
            registeredFamilies().append(face->family);
            rules += rulesFor(*face);
        }
    }
    if (rules.isEmpty())
        return;
    const QByteArray config = "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>"
                              + rules.toUtf8() + "</fontconfig>";
    if (!FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(config.constData()),
                                        FcTrue))
        qCWarning(lcApp) << "The built-in Japanese faces could not be put ahead of the system's";
}

QStringList InterfaceFonts::families() { return registeredFamilies(); }

}  // namespace tarvel

/*
 * Tells a running process's package version by trying Snap, Flatpak and AppImage in that order.
 * packageVersion drives the search: the environment is read from the process's folder under proc,
 * and package files are looked up below its "root" entry, so they are found where the process
 * itself sees them. Failures to open, read or match count as "no version here" and come back as an
 * empty optional. Whatever is found passes through packageVersionText last, because the helpers
 * return raw text.
 */
#include "platform/linux/PackageVersion.h"

#include "platform/DisplayText.h"

#include "platform/linux/SystemFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tarvel {

namespace {

// Metadata files bigger than this are not package metadata.
constexpr qint64 largestMetadataFile = 1 << 20;

std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestMetadataFile)
        return std::nullopt;
    // The size tested above is only what the file reported then; the limit here bounds the read
    // whatever it delivers.
    return file.read(largestMetadataFile);
}

// Walks the zero-separated NAME=value entries and takes the first match. "KEY=" gives an empty
// string, a missing key gives none. The value is copied into a QString, so buffer can be reused
// for the next call.
std::optional<QString> environmentValue(const std::string& processFolder, std::string_view key, std::string& buffer)
{
    const auto environ = linux_files::readFile(processFolder + "/environ", buffer);
    if (!environ)
        return std::nullopt;
    std::string_view rest = *environ;
    while (!rest.empty()) {
        const std::string_view entry = rest.substr(0, rest.find('\0'));
        // The length test comes first so that entry[key.size()] exists. The "=" test keeps longer
        // names out: for the key APPDIR, "APPDIR_OLD=/x" fails at "_".
        if (entry.size() > key.size() && entry.substr(0, key.size()) == key && entry[key.size()] == '=') {
            const std::string_view value = entry.substr(key.size() + 1);
            return QString::fromUtf8(value.data(), qsizetype(value.size()));
        }
        // The last entry may lack its zero byte: with "A=1" left, 3 + 1 would step past the end,
        // so min gives 3 and the loop ends.
        rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
    }
    return std::nullopt;
}

std::optional<QString> flatpakVersion(const QString& processRoot)
{
    const auto info = readSmallFile(processRoot + QStringLiteral("/.flatpak-info"));
    if (!info)
        return std::nullopt;
    // No "[" may lie between the group header and the name line, so a name in a later group is not
    // taken. The captured characters exclude "/", so the name adds no folder to the paths built
    // below.
    static const QRegularExpression nameLine(QStringLiteral("^\\[Application\\][^\\[]*?^name=([A-Za-z0-9_.-]+)\\s*$"),
                                             QRegularExpression::MultilineOption |
                                                 QRegularExpression::DotMatchesEverythingOption);
    const auto name = nameLine.match(QString::fromUtf8(*info));
    if (!name.hasMatch())
        return std::nullopt;
    // The word boundary keeps "<releases" from matching. The first release with a version in the
    // file wins; versions are not compared.
    static const QRegularExpression release(QStringLiteral("<release\\b[^>]*\\bversion=\"([^\"]+)\""));
    for (const QString& suffix : {QStringLiteral(".metainfo.xml"), QStringLiteral(".appdata.xml")}) {
        for (const QString& folder : {QStringLiteral("/app/share/metainfo/"), QStringLiteral("/app/share/appdata/")}) {
            const auto metainfo = readSmallFile(processRoot + folder + name.captured(1) + suffix);
            if (!metainfo)
                continue;
            const auto version = release.match(QString::fromUtf8(*metainfo));
            if (version.hasMatch())
                return version.captured(1);
        }
    }
    return std::nullopt;
}

std::optional<QString> appImageVersion(const QString& processRoot, const QString& mountFolder)
{
    // The mount folder comes from the process's environment or its program path: only a
    // plain absolute path.
    if (!mountFolder.startsWith(u'/') || mountFolder.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    const QDir folder(processRoot + mountFolder);
    // Sorting by name makes the choice repeatable when several entries declare a version.
    const QStringList entries = folder.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QString& entry : entries) {
        const auto text = readSmallFile(folder.filePath(entry));
        if (!text)
            continue;
        const std::string_view view(text->constData(), std::size_t(text->size()));
        if (auto version = linux_files::assignmentValue(view, "X-AppImage-Version"); version && !version->isEmpty())
            return version;
    }
    return std::nullopt;
}


}  // namespace

QString appImageMountFolder(const QString& programPath)
{
    static const QString marker = QStringLiteral("/.mount_");
    const qsizetype at = programPath.indexOf(marker);
    if (at < 0)
        return {};
    // Searching starts behind the marker, whose own slash would match otherwise. In
    // "/tmp/.mount_AppX1/bin/app" the marker is at 4, the search starts at 12 and finds 17, which
    // leaves "/tmp/.mount_AppX1".
    const qsizetype end = programPath.indexOf(u'/', at + marker.size());
    if (end < 0)
        return {};
    return programPath.left(end);
}

std::optional<QString> packageVersionText(const QString& text)
{
    QString clean = displayText(text, maximumVersionLength);
    if (clean.isEmpty())
        return std::nullopt;
    return clean;
}

std::optional<QString> packageVersion(const std::string& processFolder, std::string& buffer)
{
    const QString processRoot = QFile::decodeName(QByteArray::fromStdString(processFolder + "/root"));
    std::optional<QString> version;
    // An empty SNAP_VERSION, or a Flatpak without a readable version, lets the next source try. A
    // non-empty APPDIR settles it: if no version is found there, the program path is not tried.
    if (auto snap = environmentValue(processFolder, "SNAP_VERSION", buffer); snap && !snap->isEmpty())
        version = snap;
    else if (auto flatpak = flatpakVersion(processRoot))
        version = flatpak;
    else if (const auto appDir = environmentValue(processFolder, "APPDIR", buffer); appDir && !appDir->isEmpty())
        version = appImageVersion(processRoot, *appDir);
    else if (const QString mount = appImageMountFolder(linux_files::programPath(processFolder)); !mount.isEmpty())
        version = appImageVersion(processRoot, mount);
    return version ? packageVersionText(*version) : std::nullopt;
}

}  // namespace tarvel

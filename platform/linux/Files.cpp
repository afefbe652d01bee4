#include "platform/Files.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvel {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of data, retrying short writes; false with errno set on failure.
bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    FileStamp stamp;
    stamp.isRegular = S_ISREG(st.st_mode);
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.inode = quint64(st.st_ino);
    return stamp;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& data)
{
    const QByteArray target = QFile::encodeName(path);
    // A fresh name created exclusively, with the mode (under the umask) any new file gets.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return QStringLiteral("cannot create a temporary file beside %1: %2").arg(path, errorText(errno));

    int error = 0;
    QString step;
    if (!writeAll(fd, data.constData(), data.size())) {
        error = errno;
        step = QStringLiteral("write");
    } else if (::fsync(fd) != 0) {
        error = errno;
        step = QStringLiteral("sync");
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        step = QStringLiteral("close");
    }
    // rename() replaces a link at the target name itself, not the file it points at.
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        step = QStringLiteral("rename into place");
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        return QStringLiteral("cannot %1 %2: %3").arg(step, QFile::decodeName(temporary), errorText(error));
    }

    // The rename itself lasts only once the folder is synced; a failure here loses nothing
    // that a crash before the rename would not have.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    if (const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

}  // namespace tarvel

#include "Files.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes all bytes, going on after interruptions; false at the first failure.
bool writeAll(int fd, const char* data, qint64 size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes) {
    if (path.isEmpty()) return std::nullopt;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qint64 got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, static_cast<size_t>(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break; // shrank while we read
        got += n;
    }
    ::close(fd);
    bytes.truncate(static_cast<qsizetype>(got));
    return bytes;
}

bool IsRegularFile(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

bool PathIsTaken(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(nativePath(path).constData(), &info) == 0;
}

bool WriteNewFile(const QString& path, const QByteArray& bytes, QString* error, bool keepPartial) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (path.isEmpty()) return fail(QStringLiteral("no path"));
    // mkstemp creates the file with O_EXCL, so nothing at the temporary name is followed.
    QByteArray temporary = nativePath(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a file beside " + path + ": " + systemError());
    // mkstemp makes the file private; give it the mode any new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    bool written = writeAll(fd, bytes.constData(), bytes.size());
    QString why = written ? QString() : "cannot write " + path + ": " + systemError();
    if (::close(fd) != 0 && written) {
        written = false;
        why = "cannot write " + path + ": " + systemError();
    }
    if (!written && !keepPartial) {
        ::unlink(temporary.constData());
        return fail(why);
    }
    if (::rename(temporary.constData(), nativePath(path).constData()) != 0) {
        const QString renameWhy = "cannot put " + path + " in place: " + systemError();
        ::unlink(temporary.constData());
        return fail(renameWhy);
    }
    return written || fail(why);
}

bool MakeRealFolder(const QString& path) {
    if (path.isEmpty()) return false;
    const QByteArray native = nativePath(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        // A link would lead the pages elsewhere; anything else there is left alone.
        if (!S_ISLNK(info.st_mode) || ::unlink(native.constData()) != 0) return false;
    }
    return ::mkdir(native.constData(), 0777) == 0 || errno == EEXIST;
}

} // namespace platform

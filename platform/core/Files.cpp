#include "platform/core/Files.h"

#include <QFile>
#include <QRandomGenerator>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString systemError() {
    return QString::fromLocal8Bit(std::generic_category().message(errno).c_str());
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

// Temporaries are named after the file they become: its name, a dot and six letters or
// digits (the form mkstemp gives, which older versions used).
constexpr int kTemporaryLetters = 6;
constexpr char kTemporaryAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isTemporaryName(const QByteArray& name, const QByteArray& prefix) {
    if (name.size() != prefix.size() + kTemporaryLetters || !name.startsWith(prefix)) return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes an exclusive lock, waiting for it. A file system without locks refuses it; then
// nobody can take it, and the clean-up, which needs it, leaves the file alone.
void lockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Creates a new temporary beside target, exclusively and never through a link, with the
// mode any new file of the user gets (the kernel applies the umask). An exclusive lock
// marks it as being written: another start removes only temporaries that nobody holds.
// `holder`, a duplicate of the descriptor, keeps the lock after the descriptor has been
// closed (its close reports late write errors), until the caller is done. Another start
// may have taken a fresh temporary between its creation and the lock; then its name is
// gone and another one is made. Returns the descriptor to write, or -1 with errno set.
int createTemporary(const QByteArray& target, QByteArray& temporary, int& holder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + '.';
        for (int i = 0; i < kTemporaryLetters; ++i)
            temporary += kTemporaryAlphabet[QRandomGenerator::global()->bounded(
                int(sizeof kTemporaryAlphabet - 1))];
        const int fd = ::open(temporary.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        holder = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (holder < 0) {
            const int why = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            errno = why;
            return -1;
        }
        lockExclusive(fd);
        struct stat written {
        }, named{};
        if (::fstat(fd, &written) == 0 && ::lstat(temporary.constData(), &named) == 0 &&
            sameFile(written, named))
            return fd;
        ::close(holder); // taken and removed by another start's clean-up
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Writes the file at the path itself, for a folder where no temporary can be renamed into
// place: created exclusively, so that nothing at the path is written through; whatever
// was there is removed first.
bool writeInPlace(const QByteArray& target, const QByteArray& bytes, QString* error,
                  bool keepPartial) {
    const QString path = QFile::decodeName(target);
    ::unlink(target.constData());
    const int fd =
        ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = "cannot create " + path + ": " + systemError();
        return false;
    }
    bool written = writeAll(fd, bytes.constData(), bytes.size());
    QString why = written ? QString() : "cannot write " + path + ": " + systemError();
    if (::close(fd) != 0 && written) {
        written = false;
        why = "cannot write " + path + ": " + systemError();
    }
    if (!written && !keepPartial) ::unlink(target.constData());
    if (!written && error) *error = why;
    return written;
}

// Removes a leftover temporary: a regular file that no running writer holds.
void removeIfUnheld(const QByteArray& name) {
    struct stat named {
    }, opened{};
    if (::lstat(name.constData(), &named) != 0 || !S_ISREG(named.st_mode)) return;
    const int fd =
        ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    if (::fstat(fd, &opened) == 0 && sameFile(named, opened) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(name.constData(), &named) == 0 &&
        sameFile(named, opened))
        ::unlink(name.constData());
    ::close(fd);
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
    const QByteArray target = nativePath(path);
    QByteArray temporary;
    int holder = -1;
    const int fd = createTemporary(target, temporary, holder);
    if (fd < 0) {
        // A folder whose path or file system leaves no room for the temporary's name.
        if (errno == ENAMETOOLONG) return writeInPlace(target, bytes, error, keepPartial);
        return fail("cannot create a file beside " + path + ": " + systemError());
    }
    bool written = writeAll(fd, bytes.constData(), bytes.size());
    QString why = written ? QString() : "cannot write " + path + ": " + systemError();
    if (::close(fd) != 0 && written) {
        written = false;
        why = "cannot write " + path + ": " + systemError();
    }
    if (!written && !keepPartial) {
        ::unlink(temporary.constData());
        ::close(holder);
        return fail(why);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        // Some file systems cannot rename (EXDEV, EPERM, ENOSYS, ...): the file is then
        // written where it goes, after the temporary has made room for it.
        ::unlink(temporary.constData());
        ::close(holder);
        return writeInPlace(target, bytes, error, keepPartial);
    }
    ::close(holder);
    return written || fail(why);
}

void RemoveStaleTemporaries(const QString& path) {
    if (path.isEmpty()) return;
    const QByteArray target = nativePath(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : target.left(slash);
    const QByteArray prefix = target.mid(slash + 1) + '.';
    DIR* listing = ::opendir(folder.constData());
    if (!listing) return;
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryName(name, prefix)) stale.push_back(folder + '/' + name);
    }
    ::closedir(listing);
    for (const QByteArray& name : stale)
        removeIfUnheld(name);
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

// File rules for paths that may hold links, FIFOs, devices or huge files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/Files.h"

namespace {

// A failed open gives a marker and not an empty array, so an unreadable file can't pass for an
// empty one.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, not the calling test.
// The file is flushed and closed when f goes out of scope.
void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Files, OnlyRegularFilesAreReadAndNothingBlocks) {
    QTemporaryDir dir;
    const QString file = dir.filePath("file"), fifo = dir.filePath("fifo");
    write(file, "text");
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait for ever and
    // hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(file, dir.filePath("link")));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath("link-to-fifo")));
    QFile big(dir.filePath("big"));
    // One byte more than the limit of 4096 used below, so "big" is refused for its size alone.
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(4097)); // sparse
    big.close();

    EXPECT_EQ(platform::ReadRegularFile(file, 100), QByteArray("text"));
    EXPECT_EQ(platform::ReadRegularFile(dir.filePath("link"), 100), QByteArray("text"));
    // /dev/zero never ends, so it has to be refused for what it is and not read up to the limit. A
    // link is judged by its target: the one to a regular file was read above, the one to the FIFO
    // is refused here.
    for (const QString& refused :
         {fifo, dir.filePath("link-to-fifo"), QString("/dev/zero"), dir.path(),
          dir.filePath("missing"), dir.filePath("big"), QString()})
        EXPECT_FALSE(platform::ReadRegularFile(refused, 4096)) << refused.toStdString();

    EXPECT_TRUE(platform::IsRegularFile(dir.filePath("link")));
    EXPECT_FALSE(platform::IsRegularFile(fifo));
    EXPECT_TRUE(platform::PathIsTaken(fifo));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    // The link itself occupies the name although its target doesn't exist, so a check that follows
    // links would wrongly call the path free.
    EXPECT_TRUE(platform::PathIsTaken(dir.filePath("dangling")));
    EXPECT_FALSE(platform::PathIsTaken(dir.filePath("missing")));
}

TEST(Files, ANewFileReplacesWhateverIsAtThePathWithoutWritingThroughIt) {
    QTemporaryDir dir, elsewhere;
    const QString outside = elsewhere.filePath("victim");
    write(outside, "keep");
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside, dir.filePath("link")));
    ASSERT_TRUE(QFile::link(elsewhere.filePath("created"), dir.filePath("dangling")));
    write(dir.filePath("old"), "old contents, longer than the new");

    // "new" is the one name with nothing there beforehand; the other four must be replaced by a
    // regular file.
    for (const char* name : {"fifo", "link", "dangling", "old", "new"}) {
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(platform::WriteNewFile(path, "page", &error)) << name << error.toStdString();
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << name;
        EXPECT_EQ(contents(path), QByteArray("page")) << name;
    }
    // Writing through "link" would have changed this file, and writing through "dangling" would
    // have created the one checked next.
    EXPECT_EQ(contents(outside), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath("created")));
    // The five are the names in the loop. QDir::System also lists FIFOs and broken links, so a
    // leftover of that sort would be counted too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 5); // no leftovers

    QString error;
    // A missing parent folder is not created; the call fails and fills in the error text.
    EXPECT_FALSE(platform::WriteNewFile(dir.filePath("no-folder/file"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Files, APageFolderIsAlwaysARealFolder) {
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), dir.filePath("Temp")));
    // The link is replaced by a folder of the same name, while the folder it pointed to stays.
    EXPECT_TRUE(platform::MakeRealFolder(dir.filePath("Temp")));
    EXPECT_TRUE(QFileInfo(dir.filePath("Temp")).isDir());
    EXPECT_FALSE(QFileInfo(dir.filePath("Temp")).isSymLink());
    EXPECT_TRUE(QFileInfo(elsewhere.path()).isDir());            // the link's target is left alone
    EXPECT_TRUE(platform::MakeRealFolder(dir.filePath("Temp"))); // already there
    write(dir.filePath("plain"), "x");
    EXPECT_FALSE(platform::MakeRealFolder(dir.filePath("plain"))); // a file is no link
    EXPECT_TRUE(QFileInfo(dir.filePath("plain")).isFile());
    // Only the last part of a path is created, so a missing parent makes the call fail.
    EXPECT_FALSE(platform::MakeRealFolder(dir.filePath("missing/Temp")));
    EXPECT_FALSE(platform::MakeRealFolder(QString()));
}

TEST(Files, ANewFileHasTheModeTheUsersUmaskGives) {
    QTemporaryDir dir;
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(0)}) {
        // The umask belongs to the whole process, so it is put back right after the write, before
        // the ASSERT below can leave the test.
        const mode_t old = ::umask(mask);
        const QString path = dir.filePath(QString::number(mask));
        EXPECT_TRUE(platform::WriteNewFile(path, "x"));
        ::umask(old);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask takes bits away from 0666: 022 gives 0644, 077 gives 0600 and 0 leaves 0666.
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << mask;
    }
}

// Only our own leftovers go: regular files named as our temporaries that nobody holds.
TEST(Files, StaleTemporariesAreRemovedAndNothingElse) {
    QTemporaryDir dir, elsewhere;
    const QString path = dir.filePath("data.mdb");
    write(path, "the file");
    // A temporary is the file's name, a dot and six letters or digits. Only the first two names
    // here are removed: "held01" is locked, and the others have the wrong length, a hyphen,
    // another base name or no dot.
    for (const char* name :
         {"data.mdb.k1LLed", "data.mdb.XXXXXX", "data.mdb.held01", "data.mdb.bak",
          "data.mdb.ABCDEFG", "data.mdb.AB-DEF", "other.mdb.ABCDEF", "data.mdbxABCDEF"})
        write(dir.filePath(name), "x");
    // The folder, the FIFO and the link have names that match the pattern, so only their type can
    // keep them.
    ASSERT_TRUE(QDir(dir.path()).mkdir("data.mdb.Dir001"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("data.mdb.F1F0ab")).constData(), 0600), 0);
    write(elsewhere.filePath("target"), "keep");
    ASSERT_TRUE(QFile::link(elsewhere.filePath("target"), dir.filePath("data.mdb.L1nked")));
    const int held =
        ::open(QFile::encodeName(dir.filePath("data.mdb.held01")).constData(), O_RDONLY);
    // The lock belongs to this open file, so another open of the same path meets it even within
    // one process. The descriptor stays open until the removal is done, because closing it would
    // release the lock.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    platform::RemoveStaleTemporaries(path);
    ::close(held);
    // QDir::System makes the list include the FIFO, and sorting by name fixes the order compared
    // here.
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"data.mdb", "data.mdb.AB-DEF", "data.mdb.ABCDEFG", "data.mdb.Dir001",
                           "data.mdb.F1F0ab", "data.mdb.L1nked", "data.mdb.bak", "data.mdb.held01",
                           "data.mdbxABCDEF", "other.mdb.ABCDEF"}));
    EXPECT_EQ(contents(elsewhere.filePath("target")), QByteArray("keep"));
    platform::RemoveStaleTemporaries(dir.filePath("missing-folder/data.mdb")); // nothing to do
}

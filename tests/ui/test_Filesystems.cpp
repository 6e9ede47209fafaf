// The program in a read-only folder and on a full disk, each a small tmpfs of its own.
// Needs root to mount; skipped otherwise. The per-user data folder of every run is a
// folder of the test's own.
#include <QProcess>
#include <QSignalSpy>
#include <QStorageInfo>

#include "platform/widgets/WebBrowser.h"
#include "tests/ui/Fixture.h"

namespace {

class Tmpfs {
  public:
    Tmpfs(QTemporaryDir& under, qint64 bytes) : path_(under.path() + "/mnt") {
        QDir().mkpath(path_);
        mounted_ = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(bytes),
                                               "tmpfs", path_}) == 0;
    }
    ~Tmpfs() {
        if (mounted_) QProcess::execute("umount", {"-l", path_});
    }
    bool mounted() const { return mounted_; }
    QString path(const QString& name = {}) const {
        return name.isEmpty() ? path_ : path_ + "/" + name;
    }
    bool makeReadOnly() { return QProcess::execute("mount", {"-o", "remount,ro", path_}) == 0; }
    // Leaves about `bytes` free by filling the rest.
    void fillLeaving(qint64 bytes) {
        QFile filler(path("filler"));
        filler.open(QIODevice::WriteOnly);
        const QByteArray block(4096, 'x');
        while (QStorageInfo(path_).bytesAvailable() > bytes + 4096)
            filler.write(block), filler.flush();
    }

  private:
    QString path_;
    bool mounted_ = false;
};

QByteArray carried() {
    return TestEnv::readFile(":/MDB/DATA");
}

// Starts a copy of the program binary in the folder; returns its messages and whether it
// closed by itself within the wait.
struct Run {
    QString messages;
    bool closedByItself;
};
Run runBinary(const QString& folder, const QString& logDir, int waitMs,
              const QString& dataHome = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ORRINDAL_MESSAGE_LOG", logDir + "/messages.txt");
    env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? logDir + "/data-home" : dataHome);
    env.insert("XDG_CONFIG_HOME", logDir + "/config-home");
    process.setProcessEnvironment(env);
    process.start(folder + "/orrindal", {});
    Run run{{}, process.waitForStarted(5000) && process.waitForFinished(waitMs)};
    if (!run.closedByItself) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.messages = QString::fromUtf8(TestEnv::readFile(logDir + "/messages.txt"));
    QFile::remove(logDir + "/messages.txt");
    return run;
}

} // namespace

class TestFilesystems : public QObject {
    Q_OBJECT

  private slots:
    void fullDiskAtFirstStartRecoversAndLeavesNoPartialFile() {
        QTemporaryDir dir;
        const qint64 binary = QFileInfo(ORRINDAL_BINARY).size();
        Tmpfs disk(dir, binary + carried().size() / 2);
        if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root)");
        QVERIFY(QFile::copy(ORRINDAL_BINARY, disk.path("orrindal")));
        const Run run = runBinary(disk.path(), dir.path(), 20000);
        QVERIFY(run.closedByItself);
        QCOMPARE(run.messages, kFailureMessage + "\n\f\n");
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"orrindal"})); // neither data.mdb nor a part of it
    }

    // Installed read-only: the program keeps its files in the per-user data folder.
    void readOnlyFolderUsesTheUsersDataFolder() {
        QTemporaryDir dir;
        Tmpfs disk(dir, 64 << 20);
        if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root)");
        QVERIFY(QFile::copy(ORRINDAL_BINARY, disk.path("orrindal")));
        QVERIFY(disk.makeReadOnly());
        const QString data = dir.path() + "/data-home/orrindal";
        for (int start = 0; start < 2; ++start) {
            const Run run = runBinary(disk.path(), dir.path(), 3500);
            QVERIFY(!run.closedByItself);
            QCOMPARE(run.messages, QString());
            QCOMPARE(TestEnv::readFile(data + "/data.mdb"), carried());
        }
        QCOMPARE(QDir(disk.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList({"orrindal"}));
    }

    // Neither folder can be written: every start fails into the recovery, touching nothing.
    void noWritableFolderFailsEveryStart() {
        QTemporaryDir dir;
        Tmpfs disk(dir, 64 << 20);
        if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root)");
        QVERIFY(QFile::copy(ORRINDAL_BINARY, disk.path("orrindal")));
        QVERIFY(disk.makeReadOnly());
        for (int start = 0; start < 2; ++start) {
            const Run run = runBinary(disk.path(), dir.path(), 20000, disk.path("data-home"));
            QVERIFY(run.closedByItself);
            QCOMPARE(run.messages, kFailureMessage + "\n\f\n");
        }
        QCOMPARE(QDir(disk.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList({"orrindal"}));
    }

    // A program directory that became read-only after the start: pages cannot be written.
    void readOnlyProgramDirectoryWritesNoPage() {
        QTemporaryDir dir;
        Tmpfs disk(dir, 64 << 20);
        if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root)");
        TestEnv::writeFile(disk.path("data.mdb"), carried());
        QVERIFY(disk.makeReadOnly());

        // In the window: a click writes no page, shows no message and keeps the view.
        TestEnv env;
        platform::SetProgramDirectory(disk.path());
        TForm1 form;
        form.show();
        QCoreApplication::processEvents();
        const QString startPage = form.WebBrowser1->LoadedHtml();
        form.DBGrid1CellClick(1);
        QCoreApplication::processEvents(); // the load would run here
        QVERIFY(env.messages.isEmpty());
        QVERIFY(!QFileInfo::exists(disk.path("Temp")));
        QCOMPARE(form.WebBrowser1->LoadedHtml(), startPage);
        form.close(); // deleting the missing page folder reports nothing either
        QVERIFY(env.messages.isEmpty());
    }

    void fullDiskWhileWritingAPageShowsWhatWasWritten() {
        TestEnv env;
        Tmpfs disk(env.dir, 8 << 20);
        if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root)");
        // One long article whose page is larger than the space left.
        QString body;
        for (int i = 0; i < 600; ++i)
            body += "梦见长文";
        platform::SetProgramDirectory(disk.path());
        const auto bytes = mkdb::writeArticleDatabase({Article(1, QString("长"), body)}, 1);
        TestEnv::writeFile(disk.path("data.mdb"),
                           QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size())));
        QVERIFY(QDir().mkdir(disk.path("Temp")));
        disk.fillLeaving(4096);
        TForm1 form;
        form.show();
        QCoreApplication::processEvents();
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        form.DBGrid1CellClick(1);
        QVERIFY(env.messages.isEmpty());
        const QString page = disk.path("Temp/1.htm");
        QVERIFY(QFileInfo(page).isFile());
        QVERIFY(QFileInfo(page).size() < 600 * 8 * 2); // cut short
        QVERIFY(loaded.wait(2000));
        QCOMPARE(loaded.at(0).at(0).toString(), page);
        form.close();
    }
};

ORRINDAL_TEST_MAIN(TestFilesystems)
#include "test_Filesystems.moc"
#include "tools/mkdb/ArticleDatabase.h"

// A program folder of its own for each test, with the message box and the opener
// replaced by recorders.
#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "jet4/jet4.h"
#include "platform/core/CodePage.h"
#include "platform/core/ProgramDirectory.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/Opener.h"
#include "tests/support/Damage.h"
#include "tools/encipher/DesEncipher.h"
#include "tools/mkdb/ArticleDatabase.h"
#include "ui/Unit1.h"

struct TestEnv {
    QTemporaryDir dir;
    QStringList messages;
    QStringList opened;
    // Runs when a message box shows, with the box's text; the box closes after it.
    std::function<void(const QString&)> onMessage;

    TestEnv() {
        platform::SetProgramDirectory(dir.path());
        platform::SetMessageBoxHook([this](const QString& text) {
            messages << text;
            if (onMessage) onMessage(text);
        });
        platform::SetOpenerHook([this](const QString& address) { opened << address; });
    }
    ~TestEnv() {
        platform::SetMessageBoxHook({});
        platform::SetOpenerHook({});
        platform::SetProgramDirectory({});
    }

    QString path(const QString& name) const { return dir.path() + "/" + name; }
    QString dbPath() const { return path("data.mdb"); }

    static QByteArray readFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    void writeDatabase(const std::vector<mkdb::ArticleRow>& rows) {
        const auto bytes = mkdb::writeArticleDatabase(rows, 1);
        writeFile(dbPath(), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                       static_cast<qsizetype>(bytes.size())));
    }
};

// An article row whose body is enciphered as the carried database stores it.
inline mkdb::ArticleRow Article(std::int32_t id, std::optional<QString> title,
                                const QString& plainBody) {
    mkdb::ArticleRow row;
    row.id = id;
    if (title) row.title = title->toStdString();
    row.body = DesEncryptHex(platform::ToAnsi(plainBody), "80946");
    return row;
}

using damage::kFailureMessage;

// Runs a Qt Test class under the program's own application object. Every error is caught
// on our side of Qt: the run fails when one reached the application's last resort.
#define ORRINDAL_TEST_MAIN(TestClass)                                                              \
    int main(int argc, char** argv) {                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        platform::Application app(argc, argv);                                                     \
        app.setApplicationName("Orrindal");                                                        \
        TestClass test;                                                                            \
        const int failed = QTest::qExec(&test, argc, argv);                                        \
        if (const int caught = platform::Application::LastResortCatches()) {                       \
            std::fprintf(stderr, "FAIL: %d errors reached QApplication::notify\n", caught);        \
            return failed + 1;                                                                     \
        }                                                                                          \
        return failed;                                                                             \
    }

// The article key from orrindal.ini, read as written and converted like any 8-bit string;
// nothing when the file names none.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <sys/stat.h>

#include "platform/core/ProgramDirectory.h"
#include "platform/core/Settings.h"

// Each case reads the key back through a new program directory. UTF-8 text comes out in the ANSI
// code page, so 解梦 gives BD E2 C3 CE, while bytes already in GBK pass unchanged.
TEST(Settings, TheArticleKeyIsReadAsWritten) {
    const struct {
        const char* name;
        std::optional<QByteArray> ini;       // nothing: no file
        std::optional<std::string> expected; // nothing: no key configured
    } cases[] = {
        {"no file", std::nullopt, std::nullopt},
        {"no entry", "[Viewer]\nOther=1\n", std::nullopt},
        {"another section", "[Other]\nArticleKey=x\n", std::nullopt},
        {"plain", "[Viewer]\nArticleKey=12345\n", "12345"},
        {"with a comma", "[Viewer]\nArticleKey=a,b\n", "a,b"},
        {"with a semicolon", "[Viewer]\nArticleKey=a;b\n", "a;b"},
        {"blanks and CR LF", "[Viewer]\r\n  ArticleKey = k e y \r\n", "k e y"},
        {"letter case of names", "[viewer]\narticlekey=x\n", "x"},
        {"non-ASCII, in the ANSI code page", "[Viewer]\nArticleKey=解梦\n", "\xBD\xE2\xC3\xCE"},
        {"a file saved in GBK", "[Viewer]\r\nArticleKey=\xBD\xE2\xC3\xCE\r\n", "\xBD\xE2\xC3\xCE"},
        {"GBK with blanks around", "[Viewer]\nArticleKey = \xBD\xE2 \xC3\xCE \n",
         "\xBD\xE2 \xC3\xCE"},
        {"empty", "[Viewer]\nArticleKey=\n", ""},
        {"byte-order mark", "\xEF\xBB\xBF[Viewer]\nArticleKey=bom\n", "bom"},
        {"the first entry counts", "[Viewer]\nArticleKey=1\nArticleKey=2\n", "1"},
        {"commented out", "[Viewer]\n;ArticleKey=1\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The program directory is shared by the whole process, so each case points it at its own
        // folder.
        platform::SetProgramDirectory(dir.path());
        // The QFile closes at the end of this block, which flushes the bytes before the key is
        // read.
        if (c.ini) {
            QFile ini(dir.filePath("orrindal.ini"));
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(*c.ini);
        }
        // The optional keeps an empty key apart from no key at all.
        EXPECT_EQ(platform::ConfiguredArticleKey(), c.expected);
    }
    // Otherwise later tests would look in a folder that has been deleted.
    platform::SetProgramDirectory({});
}

TEST(Settings, ASettingsFileThatIsNoFileGivesNoKeyWithoutWaiting) {
    QTemporaryDir dir;
    platform::SetProgramDirectory(dir.path());
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("orrindal.ini")).constData(), 0600), 0);
    EXPECT_EQ(platform::ConfiguredArticleKey(), std::nullopt);
    platform::SetProgramDirectory({});
}

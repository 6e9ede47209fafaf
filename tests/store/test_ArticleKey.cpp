// The article key: the configured one, else the carried database's.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/core/ProgramDirectory.h"
#include "store/ArticleKey.h"

TEST(ArticleKey, TheCarriedDatabasesKeyUnlessTheSettingsNameAnother) {
    QTemporaryDir dir;
    platform::SetProgramDirectory(dir.path());
    // No orrindal.ini exists yet in the new folder, so this is the built-in key.
    EXPECT_EQ(store::ArticleKeyString(), "80946");

    QFile ini(dir.filePath("orrindal.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Viewer]\nArticleKey=\n");
    ini.close();
    EXPECT_EQ(store::ArticleKeyString(), "") << "an empty key is a key";

    // The same path gets new content without another SetProgramDirectory call, so the key must be
    // read from the file again rather than remembered.
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write("[Viewer]\nArticleKey=12345\n");
    ini.close();
    EXPECT_EQ(store::ArticleKeyString(), "12345");
    platform::SetProgramDirectory({});
}

// The search keyword's cleaning and the pattern it becomes.
#include <gtest/gtest.h>

#include "store/Statements.h"

TEST(Statements, FillerPhrasesAreStrippedFromTheKeyword) {
    const struct {
        const char* keyword;
        const char* cleaned;
    } cases[] = {
        {"梦见了蛇", "蛇"},
        {"周公解梦梦见蛇", "蛇"},
        {"梦梦见见", "梦见"},  // one pass per phrase
        {"梦 见蛇", "梦见蛇"}, // spaces go last
        {"周公解梦 做梦 解释 ", ""},
        {"蛇\u3000\t水", "蛇\u3000\t水"}, // ideographic space and tab stay
        {"梦见吃饭", "饭"},               // 梦见吃 before 梦见
        {"梦到 被狗追", "被狗追"},
        {"请输入搜索关键词", "请输入搜索关键词"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::StripFillerPhrases(QString::fromUtf8(c.keyword)),
                  QString::fromUtf8(c.cleaned))
            << c.keyword;
    EXPECT_EQ(store::SearchPattern("梦见蛇"), QString("%蛇%"));
    EXPECT_EQ(store::SearchPattern("梦见"), QString("%%"));
}

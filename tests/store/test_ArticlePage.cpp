// The article page's markup and bytes, without a window.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "store/ArticlePage.h"

// The attribute text is removed where it matches exactly, in letter case and spacing, and the
// blank before it stays in the tag. After a replacement the search goes on behind the inserted
// text; searching that again would find 梦见 inside its own strong element.
TEST(ArticlePage, TheBodyIsMarkedUpLightly) {
    const struct {
        const char* what;
        QString body, shown;
    } cases[] = {
        {"twice in a row", "梦见梦见", "<strong>梦见</strong><strong>梦见</strong>"},
        {"attribute removed", "<p align=\"left\" style=\"line-height: 150%\">a</p>", "<p >a</p>"},
        {"attribute in other case stays", "<p ALIGN=\"left\" style=\"line-height: 150%\">a</p>",
         "<p ALIGN=\"left\" style=\"line-height: 150%\">a</p>"},
        {"attribute with other spacing stays",
         "<p align=\"left\"  style=\"line-height: 150%\">a</p>",
         "<p align=\"left\"  style=\"line-height: 150%\">a</p>"},
        {"inserted text is not searched again", "梦见见", "<strong>梦见</strong>见"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::MarkUpBody(c.body), c.shown) << c.what;
}

// 蛇 becomes C9 DF and é becomes A8 A6, while U+0915 has no code in GBK and turns into a question
// mark. Each line, the last included, ends in CR LF.
TEST(ArticlePage, ElevenLinesInTheAnsiCodePage) {
    const QByteArray bytes = store::PageBytes(store::PageLines("蛇\u00E9\u0915", "<p>正文</p>"));
    const QByteArray expected = "<style>\r\n"
                                ".table1{border:#000000 dashed;border-width:1 1 1 1}\r\n"
                                "</style>\r\n"
                                "<table width=\"100%\" border=\"0\" class=\"table1\">\r\n"
                                "<tr>\r\n"
                                "<td>&nbsp;<strong>\xC9\xDF\xA8\xA6?</strong></td>\r\n"
                                "</tr>\r\n"
                                "<tr>\r\n"
                                "<td><br/><br/>&nbsp;<p>\xD5\xFD\xCE\xC4</p></td>\r\n"
                                "</tr>\r\n"
                                "</table>\r\n";
    EXPECT_EQ(bytes, expected);
    // An empty title still leaves the cell and its markup in place.
    EXPECT_TRUE(store::PageBytes(store::PageLines("", ""))
                    .contains("<td>&nbsp;<strong></strong></td>\r\n"));
}

TEST(ArticlePage, WritingMakesTheFolderAndReplacesThePage) {
    QTemporaryDir dir;
    const QString folder = dir.filePath("Temp");
    EXPECT_TRUE(store::WritePage(folder, folder + "/1.htm", "one"));
    // The second write finds folder and page in place and replaces the content.
    EXPECT_TRUE(store::WritePage(folder, folder + "/1.htm", "two"));
    QFile page(folder + "/1.htm");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_EQ(page.readAll(), QByteArray("two"));
    // One missing level is created, as Temp was above; here its parent is missing too, and the
    // write reports failure.
    EXPECT_FALSE(
        store::WritePage(dir.filePath("missing/Temp"), dir.filePath("missing/Temp/1.htm"), "x"));
}

// The plain text of an article body, as the lookup and the StarDict edition print it.
#include <gtest/gtest.h>

#include "store/ArticleText.h"
#include "tools/encipher/DesEncipher.h"

TEST(ArticleText, ParagraphsAreWhatABrowserLaysOut) {
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<p>一</p>\r\n<p>二</p>", "一\n\n二"},
        {"<p align=\"left\">  a \r\n  b\t</p>", "a b"}, // white space runs are one space
        {"<p>&amp;&lt;&gt;&quot;&#26790;&#x68A6;&nbsp;x</p>", "&<>\"梦梦 x"},
        {"<p>&bogus; & &#0; &#xD800;</p>", "&bogus; & &#0; &#xD800;"}, // no reference: text
        {"<P>上<BR>下</P>", "上\n\n下"},
        {"<strong>梦见</strong>蛇", "梦见蛇"}, // inline markup goes
        {"<style>p{}</style><script>x<y</script><p>正文</p>", "正文"},
        {"a <!-- 注 --> b", "a b"},
        {"1 < 2 <3>", "1 < 2 <3>"}, // no tag follows "<"
        {"<p></p><p> </p><div>\u3000</div>", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store::ArticlePlainText(QString::fromUtf8(c.html)).toStdString(), c.text)
            << c.html;
}

TEST(ArticleText, TheBodyIsDecipheredAndMarkedUpAsTheWindowDoes) {
    // GBK bytes of <p align="left" style="line-height: 150%">梦见蛇</p>.
    const std::string plain = "<p align=\"left\" style=\"line-height: 150%\">\xC3\xCE\xBC\xFB"
                              "\xC9\xDF</p>";
    const QString body = store::ArticleBody(QString::fromStdString(DesEncryptHex(plain, "k")), "k");
    EXPECT_EQ(body, QString("<p ><strong>梦见</strong>蛇</p>"));
    EXPECT_EQ(store::ArticlePlainText(body), QString("梦见蛇"));
    EXPECT_EQ(store::ArticleBody("XYZ", "k"), QString()); // not hex: the cipher's empty answer
}

/*
 * Pins the LIKE matching and SELECT parsing of store by example. JetLike gets a text and a
 * finished pattern and answers yes or no; ParseSelect splits a statement into table, columns,
 * condition and ordering, or throws store::DatabaseError. The two tests of the parser mark its
 * border from both sides: what it must take apart and what it must refuse.
 */
#include <gtest/gtest.h>

#include "store/Like.h"
#include "store/Sql.h"

using store::JetLike;
using store::ParseSelect;

// The pattern has to cover the whole text, and a % may have to give letters back: "%a" matches
// "aaa" only if the % takes two of them. In "mississippi" two "ss" can be placed but not a third.
// Letters match without regard to case, and "[]" stands for no character.
TEST(JetLike, Patterns) {
    const struct {
        const char* text;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"被蛇咬", "%蛇%", true},
        {"蛇", "%蛇%", true},
        {"水", "%蛇%", false},
        {"", "%%", true},
        {"", "%", true},
        {"", "_", false},
        {"abc", "a_c", true},
        {"ac", "a_c", false},
        {"ABC", "%b%", true},
        {"abc", "[a-c]bc", true},
        {"dbc", "[a-c]bc", false},
        {"dbc", "[!a-c]bc", true},
        {"abc", "[!a-c]bc", false},
        {"[x]", "%[%", true},
        {"x]", "%]", true},
        {"a%b", "a%b", true},
        {"ab", "a[]b", true},
        {"aXb", "%[x]%", true},
        {"mississippi", "%ss%ss%", true},
        {"mississippi", "%ss%ss%ss%", false},
        {"O'Brien", "%'%", true},
        {"aaa", "%a", true},
        {"aab", "%a", false},
        // Keywords as the title search wraps them.
        {"100%的把握", "%0%的%", true},
        {"Apple", "%A[!_b]%", true},
        {"a_b", "%A[!_b]%", false},
        {"下大雨", "%[蛇雨]%", true},
        {"[括号]", "%[括%", true},
        {"\"引号\"", "%\"%", true},
        {"Apple", "%APPLE%", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JetLike(QString::fromUtf8(c.text), QString::fromUtf8(c.pattern)), c.matches)
            << c.text << " LIKE " << c.pattern;
}

TEST(ParseSelect, TheStatementsOfTheProgram) {
    auto all = ParseSelect("Select * from Article");
    EXPECT_TRUE(all.allColumns);
    EXPECT_EQ(all.table, "Article");
    EXPECT_FALSE(all.where);
    EXPECT_FALSE(all.orderBy);

    auto full = ParseSelect("Select 编号,标题,内容 from Article order by 编号 desc");
    EXPECT_EQ(full.columns, QStringList({"编号", "标题", "内容"}));
    ASSERT_TRUE(full.orderBy);
    EXPECT_EQ(full.orderBy->column, "编号");
    EXPECT_TRUE(full.orderBy->descending);

    // A named parameter loses its colon, so ":keyword" is stored as "keyword", while a bare ?
    // stays "?".
    auto search = ParseSelect("select * from Article where 标题 like :keyword");
    ASSERT_TRUE(search.where);
    EXPECT_EQ(search.where->column, "标题");
    EXPECT_EQ(search.where->parameter, "keyword");
    EXPECT_EQ(ParseSelect("SELECT a , b FROM t WHERE a LIKE ? ORDER BY b").where->parameter, "?");
}

// The value after like must be a parameter: a quoted literal is refused, as are =, a trailing word
// and a second statement.
TEST(ParseSelect, AnythingElseIsAnError) {
    for (const char* sql :
         {"", "delete from Article", "Select from Article", "Select * Article",
          "Select * from Article where 标题 like '%蛇%'", "Select * from Article where 标题 = :k",
          "Select * from Article; drop", "Select * from Article order 编号",
          "Select * from Article extra", "Select a,,b from t", "update Article set 标题 = 1"})
        EXPECT_THROW(ParseSelect(QString::fromUtf8(sql)), store::DatabaseError) << sql;
}

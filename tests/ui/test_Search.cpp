// The title search.
#include <QAbstractItemModelTester>

#include "tests/ui/Fixture.h"

// Runs searches through the keyword field and the search button, then reads back the list, the
// status panels and the messages. The tests share one set of twelve rows whose titles hold quotes,
// wildcards, brackets, a null and an empty string. Expected titles are compared as ordered lists,
// so the order of the results is checked along with their content.
class TestSearch : public QObject {
    Q_OBJECT

    static QStringList titles(TForm1& form) {
        // Reads the title column in the order of the model. A null title and an empty one both
        // come out as an empty string, so only the length of the list tells whether a null row is
        // in it.
        QStringList out;
        for (int r = 0; r < form.DataSource1->rowCount(); ++r)
            out << form.DataSource1->index(r, 1).data().toString();
        return out;
    }

    static void search(TForm1& form, const QString& keyword) {
        form.searchkeyword->setText(keyword);
        QTest::mouseClick(form.Button_Search, Qt::LeftButton);
    }

    static std::vector<mkdb::ArticleRow> rows() {
        std::vector<mkdb::ArticleRow> r = {
            Article(1, QString("蛇"), "a"),         Article(2, QString("被蛇咬"), "b"),
            Article(3, QString("下大雨"), "c"),     Article(4, QString("O'Brien"), "d"),
            Article(5, QString("100%的把握"), "e"), Article(6, QString("a_b"), "f"),
            Article(7, QString("[括号]"), "g"),     Article(8, QString("Apple"), "h"),
            Article(9, QString("\"引号\""), "i"),   Article(10, QString("abc"), "j"),
        };
        // Row 11 never gets a title and stays null, while row 12 has an empty one. A title
        // condition has to treat the two differently.
        mkdb::ArticleRow nullTitle;
        nullTitle.id = 11;
        nullTitle.body = "00";
        r.push_back(nullTitle);
        r.push_back(Article(12, QString(""), "k"));
        return r;
    }

  private slots:
    void keywordsFindTheirTitles_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("found");
        // Neither title contains the first two characters of the keyword, so they must be dropped
        // before the comparison.
        QTest::newRow("substring") << "梦见蛇" << QStringList{"蛇", "被蛇咬"};
        QTest::newRow("apostrophe") << "'" << QStringList{"O'Brien"};
        QTest::newRow("double quote") << "\"" << QStringList{"\"引号\""};
        // The underscore stands for any one character and case is ignored: "Ap" in Apple and "ab"
        // in abc both match "a_".
        QTest::newRow("wildcards of the keyword stay wildcards")
            << "a_" << QStringList{"a_b", "Apple", "abc"};
        // Nothing is left of this keyword to compare, so 11 of the 12 rows match: the empty title
        // of row 12 comes last and the null row 11 is missing.
        QTest::newRow("fillers only: every non-null title")
            << "周公解梦 "
            << QStringList{"蛇",    "被蛇咬",   "下大雨", "O'Brien", "100%的把握", "a_b", "[括号]",
                           "Apple", "\"引号\"", "abc",    ""};
    }

    void keywordsFindTheirTitles() {
        QFETCH(QString, keyword);
        QFETCH(QStringList, found);
        TestEnv env;
        env.writeDatabase(rows());
        TForm1 form;
        // Attached before the search, so it checks the model's signals and indexes through the
        // whole reload and reports a breach as a test failure.
        QAbstractItemModelTester tester(form.DataSource1,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        search(form, keyword);
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(titles(form), found);
        // The status quotes the keyword as typed, fillers included, although the comparison runs
        // without them.
        QCOMPARE(form.StatusPanel(0)->text(),
                 "关于" + keyword + "的信息,共搜索到" + QString::number(found.size()) + "条");
        QVERIFY(form.DBGrid1->isColumnHidden(0) && form.DBGrid1->isColumnHidden(2));
        QCOMPARE(form.DBGrid1->columnWidth(1), 300);
        // The second panel counts the whole table, so it says 12 whatever the search found.
        QCOMPARE(form.StatusPanel(1)->text(), QString("当前软件版本:1.2.2013119 数据库版本:12"));
    }

    void noMatchListsEverythingAndKeepsZero() {
        TestEnv env;
        env.writeDatabase(rows());
        TForm1 form;
        QAbstractItemModelTester tester(form.DataSource1,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Stays at -1 if no message appears, which the later comparison with 0 would reveal.
        int rowsWhileTold = -1;
        env.onMessage = [&](const QString&) {
            rowsWhileTold = form.DataSource1->rowCount();
            QCOMPARE(form.DataSource1->columnCount(), 3);
            QVERIFY(!form.DBGrid1->isColumnHidden(0)); // layout comes after the reload
        };
        search(form, "没有这个");
        QCOMPARE(env.messages, QStringList{"对不起没有找到相关信息！请重新输入关键词"});
        QCOMPARE(rowsWhileTold, 0);
        // Once the message is closed the whole table is listed, null title included, while the
        // status keeps the 0 of the search.
        QCOMPARE(form.DataSource1->rowCount(), 12);
        QCOMPARE(titles(form).first(), QString("蛇")); // table order, not by id
        QCOMPARE(form.StatusPanel(0)->text(), QString("关于没有这个的信息,共搜索到0条"));
        QVERIFY(form.DBGrid1->isColumnHidden(0) && form.DBGrid1->isColumnHidden(2));
    }

    void promptAndEmptyField() {
        TestEnv env;
        env.writeDatabase(rows());
        TForm1 form;
        // Right after start the prompt itself is the keyword.
        QTest::mouseClick(form.Button_Search, Qt::LeftButton);
        QCOMPARE(env.messages, QStringList{"对不起没有找到相关信息！请重新输入关键词"});
        QCOMPARE(form.StatusPanel(0)->text(), QString("关于请输入搜索关键词的信息,共搜索到0条"));

        // Cleared so that the next comparison sees only the message of the empty field.
        env.messages.clear();
        search(form, "蛇");
        const QString status = form.StatusPanel(0)->text();
        form.searchkeyword->clear();
        QTest::mouseClick(form.Button_Search, Qt::LeftButton);
        QCOMPARE(env.messages, QStringList{"请输入搜索关键词！"});
        // An empty keyword stops before any query: status and list remain those of the previous
        // search.
        QCOMPARE(form.StatusPanel(0)->text(), status);
        QCOMPARE(titles(form), QStringList({"蛇", "被蛇咬"}));
    }

    void enterSearchesOnlyAfterTheFirstChange() {
        TestEnv env;
        env.writeDatabase(rows());
        TForm1 form;
        form.show();
        form.searchkeyword->setFocus();
        const QString before = form.StatusPanel(0)->text();
        QTest::keyClick(form.searchkeyword, Qt::Key_Return);
        // An untouched field has no default button behind it, so Return leaves the status alone.
        QCOMPARE(form.StatusPanel(0)->text(), before);
        QVERIFY(!form.Button_Search->isDefault());

        // A click into the field clears it, which counts as the first change.
        QTest::mouseClick(form.searchkeyword, Qt::LeftButton);
        QVERIFY(form.searchkeyword->text().isEmpty());
        QVERIFY(form.Button_Search->isDefault());
        QTest::keyClick(form.searchkeyword, Qt::Key_Return);
        QCOMPARE(env.messages, QStringList{"请输入搜索关键词！"});

        // insert() puts the text at the cursor of the emptied field, as typing would, and the
        // following Return goes through the default button.
        form.searchkeyword->insert("大雨");
        QTest::keyClick(form.searchkeyword, Qt::Key_Return);
        QCOMPARE(titles(form), QStringList{"下大雨"});

        // A double click clears the field too.
        QTest::mouseDClick(form.searchkeyword, Qt::LeftButton);
        QVERIFY(form.searchkeyword->text().isEmpty());
    }
};

ORRINDAL_TEST_MAIN(TestSearch)
#include "test_Search.moc"
#include "tools/mkdb/ArticleDatabase.h"

// Clicking a title writes the article page and shows it.
#include <QDir>
#include <QSignalSpy>
#include <QTextFrame>
#include <QTextTable>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/widgets/Fonts.h"
#include "platform/widgets/WebBrowser.h"
#include "store/ArticlePage.h"
#include "tests/ui/Fixture.h"

class TestArticlePage : public QObject {
    Q_OBJECT

    // Makes the row with this identifier current and clicks its title cell.
    static void clickRow(TForm1& form, const QString& id) {
        for (int r = 0; r < form.DataSource1->rowCount(); ++r)
            if (form.DataSource1->index(r, 0).data().toString() == id) {
                const QModelIndex cell = form.DataSource1->index(r, 1);
                form.DBGrid1->scrollTo(cell);
                QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {},
                                  form.DBGrid1->visualRect(cell).center());
                QCOMPARE(form.ADOQuery1->FieldText(0), id);
                return;
            }
        QFAIL("no such row");
    }

    // The page as the store builds it; its exact bytes are pinned by the store's tests.
    static QByteArray page(const QString& title, const QString& body) {
        return store::PageBytes(store::PageLines(title, body));
    }

  private slots:
    void writesTheExactPageAndShowsIt() {
        TestEnv env;
        env.writeDatabase({Article(42, QString("被蛇咬"), "<p>梦见被蛇咬，主财。</p>\r\n<p>二</p>"),
                           Article(7, QString("水"), "水")});
        TForm1 form;
        form.show();
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        clickRow(form, "42");
        const QByteArray expected =
            page("被蛇咬", "<p><strong>梦见</strong>被蛇咬，主财。</p>\r\n<p>二</p>");
        const QByteArray written = TestEnv::readFile(env.path("Temp/42.htm"));
        QCOMPARE(written, expected);
        QCOMPARE(written.count("\r\n"), 12); // eleven line ends plus the one in the body
        QVERIFY(!written.startsWith("\xEF\xBB\xBF"));
        // The page loads after the handler has returned.
        QCOMPARE(loaded.count(), 0);
        QVERIFY(loaded.wait(2000));
        QCOMPARE(loaded.at(0).at(0).toString(), env.path("Temp/42.htm"));
        QVERIFY(form.WebBrowser1->toPlainText().contains("被蛇咬，主财。"));
        QVERIFY(form.WebBrowser1->hasFocus());
    }

    void pageNamesAndTitles() {
        TestEnv env;
        mkdb::ArticleRow broken;
        broken.id = 9;
        broken.title = "坏";
        broken.body = "NOT HEX";
        env.writeDatabase({Article(-5, QString("负"), "a"), Article(8, QString(""), "b"),
                           Article(6, QString("蛇\u00E9\u0915\u200E\u200F\u202D\u202E"), "c"),
                           broken});
        TForm1 form;
        form.show();
        clickRow(form, "-5");
        QVERIFY(QFileInfo(env.path("Temp/-5.htm")).isFile());
        clickRow(form, "8");
        QCOMPARE(TestEnv::readFile(env.path("Temp/8.htm")), page("", "b"));
        // é is in GBK; the Devanagari letter and the direction marks are not.
        clickRow(form, "6");
        QCOMPARE(TestEnv::readFile(env.path("Temp/6.htm")), page("蛇\u00E9?????", "c"));
        clickRow(form, "9"); // a body that does not decipher: an empty body cell
        QVERIFY(
            TestEnv::readFile(env.path("Temp/9.htm")).contains("<td><br/><br/>&nbsp;</td>\r\n"));
        QVERIFY(env.messages.isEmpty());
    }

    void pageFolderFailures() {
        TestEnv env;
        env.writeDatabase(
            {Article(1, QString("一"), "first"), Article(2, QString("二"), "second")});
        TForm1 form;
        form.show();
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        clickRow(form, "1");
        QVERIFY(loaded.wait(2000));

        // Deleted while running: the next click makes it again.
        QVERIFY(QDir(env.path("Temp")).removeRecursively());
        clickRow(form, "1");
        QVERIFY(QFileInfo(env.path("Temp/1.htm")).isFile());
        QVERIFY(loaded.wait(2000));

        // A page folder that cannot be written (a file stands in its place): no message,
        // and the view keeps the earlier page.
        QVERIFY(QDir(env.path("Temp")).removeRecursively());
        TestEnv::writeFile(env.path("Temp"), "not a folder");
        clickRow(form, "2");
        QCoreApplication::processEvents(); // the load would run here
        QCOMPARE(loaded.count(), 2);
        QVERIFY(form.WebBrowser1->toPlainText().contains("first"));
        QVERIFY(env.messages.isEmpty());
    }

    // Links and FIFOs where the page folder, a page or the settings file should be: the
    // page is written as a new file in a real folder, nothing outside is written, and no
    // click waits on a FIFO.
    void hostilePagePathsAreReplacedNotFollowed() {
        TestEnv env;
        QTemporaryDir elsewhere;
        env.writeDatabase({Article(1, QString("一"), "first"), Article(2, QString("二"), "second"),
                           Article(3, QString("三"), "third")});
        QVERIFY(QFile::link(elsewhere.path(), env.path("Temp")));
        QVERIFY(::mkfifo(QFile::encodeName(env.path("orrindal.ini")).constData(), 0600) == 0);
        TForm1 form;
        form.show();
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);

        clickRow(form, "1"); // through the linked page folder
        QVERIFY(!QFileInfo(env.path("Temp")).isSymLink());
        QCOMPARE(TestEnv::readFile(env.path("Temp/1.htm")), page("一", "first"));
        QVERIFY(QDir(elsewhere.path()).isEmpty());

        const QString victim = elsewhere.path() + "/victim";
        TestEnv::writeFile(victim, "keep");
        QVERIFY(QFile::link(victim, env.path("Temp/2.htm")));
        QVERIFY(::mkfifo(QFile::encodeName(env.path("Temp/3.htm")).constData(), 0600) == 0);
        clickRow(form, "2");
        clickRow(form, "3");
        QCOMPARE(TestEnv::readFile(victim), QByteArray("keep"));
        QCOMPARE(TestEnv::readFile(env.path("Temp/2.htm")), page("二", "second"));
        QCOMPARE(TestEnv::readFile(env.path("Temp/3.htm")), page("三", "third"));
        QTRY_COMPARE(loaded.count(), 3);
        QVERIFY(form.WebBrowser1->toPlainText().contains("third"));
        QVERIFY(env.messages.isEmpty());
    }

    // Markup in an article may name files, FIFOs and devices; the view opens none of them.
    void markupInAPageLoadsNothing() {
        QTemporaryDir bait;
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(bait.filePath("pic.png")));
        TestEnv::writeFile(bait.filePath("style.css"), "td { color: red }");
        QVERIFY(::mkfifo(QFile::encodeName(bait.filePath("fifo.png")).constData(), 0600) == 0);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(bait.path()).constData(),
                                    IN_OPEN | IN_ACCESS) >= 0);

        const QString images = "<img src=\"file://" + bait.filePath("pic.png") + "\">" +
                               "<img src=\"" + bait.filePath("fifo.png") +
                               "\" width=10 height=10>" + "<table background=\"" +
                               bait.filePath("pic.png") + "\"><tr><td>cell</td></tr></table>" +
                               "<img src=\"file:///dev/zero\">visible text";
        const QString styles = "<link rel=\"stylesheet\" href=\"" + bait.filePath("style.css") +
                               "\"><style>@import url(" + bait.filePath("style.css") + ");</style>";
        TestEnv env;
        env.writeDatabase({Article(1, QString("<img src=/dev/zero>标题"), images),
                           Article(2, QString("样式"), styles)});
        TForm1 form;
        form.show();
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        clickRow(form, "2");
        QVERIFY(loaded.wait(2000));
        form.WebBrowser1->grab();
        clickRow(form, "1");
        QVERIFY(loaded.wait(2000));
        form.WebBrowser1->grab(); // lays out and paints every image
        QVERIFY(form.WebBrowser1->toPlainText().contains("visible text"));
        QVERIFY(form.WebBrowser1->toPlainText().contains("标题"));

        char events[4096];
        const ssize_t n = ::read(watch, events, sizeof events);
        ::close(watch);
        QCOMPARE(n, ssize_t(-1)); // no event: nothing in the folder was opened or read
    }

    void sameRowTwiceWritesAndShowsTwice() {
        TestEnv env;
        env.writeDatabase({Article(1, QString("一"), "first")});
        TForm1 form;
        form.show();
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        clickRow(form, "1");
        TestEnv::writeFile(env.path("Temp/1.htm"), "overwritten");
        clickRow(form, "1");
        QCOMPARE(TestEnv::readFile(env.path("Temp/1.htm")), page("一", "first"));
        QTRY_COMPARE(loaded.count(), 2);
    }

    // Bodies that are no ordinary article: the view is laid out and painted in bounded
    // time (the test's TIMEOUT holds the budget) and shows the text; markup nested
    // beyond what the view takes is shown as text.
    void hostileBodiesAreShown_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<bool>("lastDreamBold");
        const auto nested = [](int depth) {
            return QString("<table><tr><td>").repeated(depth) + "梦见深处" +
                   QString("</td></tr></table>").repeated(depth);
        };
        QTest::newRow("tables nested 20 deep")
            << nested(20) << "<table><tr><td><strong>梦见</strong>深处" << false;
        QTest::newRow("tables nested 3,000 deep")
            << nested(3000) << "<table><tr><td><strong>梦见</strong>深处" << false;
        QTest::newRow("elements nested 30,000 deep")
            << QString("<div>").repeated(30000) + "梦见深处"
            << "<div><strong>梦见</strong>深处" << false;
        QTest::newRow("1 MB of text full of 梦见")
            << QString("梦见蛇，主财运亨通，家中平安。").repeated(35000) + "梦见结尾"
            << "平安。梦见结尾" << true;
    }

    void hostileBodiesAreShown() {
        QFETCH(QString, body);
        QFETCH(QString, shownText);
        QFETCH(bool, lastDreamBold);
        TestEnv env;
        env.writeDatabase({Article(1, QString("一"), body)});
        TForm1 form;
        form.show();
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        clickRow(form, "1");
        while (loaded.isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QTextDocument* document = form.WebBrowser1->document();
        QVERIFY(document->size().height() > 0); // the whole layout
        form.WebBrowser1->grab();
        QVERIFY(document->toPlainText().contains(shownText));
        const QTextCursor last =
            document->find("梦见", document->characterCount(), QTextDocument::FindBackward);
        QVERIFY(!last.isNull());
        QCOMPARE(last.charFormat().fontWeight() == QFont::Bold, lastDreamBold);
        if (lastDreamBold)
            QCOMPARE(last.charFormat().fontFamilies().toStringList(),
                     platform::BoldWindowFont().families());
        QVERIFY(env.messages.isEmpty());
    }

    void pageShowsItsDashedBorder() {
        TestEnv env;
        env.writeDatabase({Article(1, QString("一"), "first")});
        TForm1 form;
        form.show();
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        clickRow(form, "1");
        QVERIFY(loaded.wait(2000));
        QTextFrame* root = form.WebBrowser1->document()->rootFrame();
        QCOMPARE(root->childFrames().size(), 1);
        const QTextFrameFormat f = root->childFrames().at(0)->frameFormat();
        QCOMPARE(f.borderStyle(), QTextFrameFormat::BorderStyle_Dashed);
        QVERIFY(qAbs(f.border() - 1.0) < 0.01);
        // One line around the table: a cell edge shows only where it is the table's edge.
        auto* table = qobject_cast<QTextTable*>(root->childFrames().at(0));
        QVERIFY(table && table->format().borderCollapse());
        const struct {
            int row;
            QTextFrameFormat::BorderStyle top, bottom;
        } cells[] = {{0, QTextFrameFormat::BorderStyle_Dashed, QTextFrameFormat::BorderStyle_None},
                     {1, QTextFrameFormat::BorderStyle_None, QTextFrameFormat::BorderStyle_Dashed}};
        for (const auto& c : cells) {
            const QTextTableCellFormat cell = table->cellAt(c.row, 0).format().toTableCellFormat();
            QCOMPARE(cell.topBorderStyle(), c.top);
            QCOMPARE(cell.bottomBorderStyle(), c.bottom);
            QCOMPARE(qRound(cell.topBorder()), c.top == QTextFrameFormat::BorderStyle_None ? 0 : 1);
            QCOMPARE(qRound(cell.bottomBorder()),
                     c.bottom == QTextFrameFormat::BorderStyle_None ? 0 : 1);
        }
        // Drawn as black dashes, not as grey dots: the table's top line is the first row
        // of the view with black in it, and its black runs are dashes of several pixels.
        const QImage view = form.WebBrowser1->viewport()->grab().toImage();
        int line = -1;
        for (int y = 0; y < view.height() && line < 0; ++y)
            for (int x = 0; x < view.width() && line < 0; ++x)
                if (view.pixel(x, y) == qRgb(0, 0, 0)) line = y;
        QVERIFY(line >= 0);
        QList<int> dashes;
        int run = 0;
        for (int x = 0; x < view.width(); ++x) {
            if (view.pixel(x, line) == qRgb(0, 0, 0)) {
                ++run;
            } else if (run) {
                dashes << run;
                run = 0;
            }
        }
        QVERIFY(dashes.size() > 20);
        for (int dash : dashes.mid(1, dashes.size() - 2))
            QVERIFY2(dash >= 3, qPrintable(QString::number(dash)));
        // The bold title is drawn in a face that can be bold at 13 px.
        QTextCursor title(table->cellAt(0, 0).firstCursorPosition());
        title.movePosition(QTextCursor::Right);
        title.movePosition(QTextCursor::Right);
        QCOMPARE(title.charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(title.charFormat().fontFamilies().toStringList(),
                 platform::BoldWindowFont().families());
    }
};

ORRINDAL_TEST_MAIN(TestArticlePage)
#include "test_ArticlePage.moc"
#include "tools/mkdb/ArticleDatabase.h"

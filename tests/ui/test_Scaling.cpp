// The window on a high-density desktop, run once per desktop scale (see CMakeLists.txt):
// ORRINDAL_EXPECTED_FACTOR is the whole factor that the desktop's scale must round down to.
// The window and its grid keep their logical pixels; at a factor of 2 every control and
// text is drawn twice as large.
#include <QFontInfo>
#include <QHeaderView>
#include <QScreen>
#include <QSignalSpy>

#include "platform/widgets/Fonts.h"
#include "tests/ui/Fixture.h"

class TestScaling : public QObject {
    Q_OBJECT

  private slots:
    void windowKeepsItsLogicalPixels() {
        const int factor = qEnvironmentVariableIntValue("ORRINDAL_EXPECTED_FACTOR");
        QVERIFY(factor >= 1);
        TestEnv env;
        std::vector<mkdb::ArticleRow> rows;
        rows.reserve(40);
        for (int i = 0; i < 40; ++i)
            rows.push_back(Article(100 - i, QString("标题%1").arg(i), "x"));
        env.writeDatabase(rows);
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.devicePixelRatio(), qreal(factor));
        QCOMPARE(form.size(), QSize(919, 677));
        const QImage window = form.grab().toImage();
        QCOMPARE(window.size(), QSize(919, 677) * factor);

        // The grid: a 22 px title row and 19 px rows, so 19 rows in view.
        QCOMPARE(form.DBGrid1->geometry(), QRect(7, 48, 258, 401));
        QCOMPARE(form.DBGrid1->horizontalHeader()->height(), 22);
        QCOMPARE(form.DBGrid1->rowHeight(0), 19);
        const int inView = form.DBGrid1->rowAt(form.DBGrid1->viewport()->height() - 1);
        QCOMPARE(inView, 18);

        // Text keeps its 13 px and its places.
        QCOMPARE(form.font().pixelSize(), 13);
        QCOMPARE(form.Button_Search->geometry(), QRect(292, 16, 75, 25));
        QCOMPARE(form.Label9->pos(), QPoint(8, 631));
        QCOMPARE(form.StatusBar1->geometry(), QRect(0, 654, 919, 23));
        // The article view lays its page out in the same pixels.
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        form.WebBrowser1->Navigate("about:<body>我们会定期对软件和数据库进行更新</body>");
        QVERIFY(loaded.wait(2000));
        QCOMPARE(form.WebBrowser1->document()->idealWidth(), 4 + 16 * 13 + 4.0); // 16 characters
        // At twice the size the bitmap face has no strike: the outline Song draws it.
        const QString face = QFontInfo(form.searchkeyword->font()).family();
        QCOMPARE(face, factor >= 2 ? QString("AR PL UMing CN") : QString("WenQuanYi Bitmap Song"));
    }
};

ORRINDAL_TEST_MAIN(TestScaling)
#include "test_Scaling.moc"
#include "tools/mkdb/ArticleDatabase.h"

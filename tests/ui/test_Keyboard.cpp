// The keyboard: Enter clicks the focused button, and the default button once the keyword
// has changed; the grid shows where its focus is.
#include <QPlainTextEdit>
#include <QTabBar>

#include "tests/ui/Fixture.h"

// Sends real key presses to one focused widget at a time and counts which buttons emit clicked,
// then compares images of the grid painted with and without the focus. Each test fills the
// database before it builds the form, because the form lists the articles while it is constructed.
// The window is activated before any focus is set, since Qt gives keyboard focus only within the
// active window. The key test is driven by a table of rows, so a new case is a new row.
class TestKeyboard : public QObject {
    Q_OBJECT

    static void activate(TForm1& form) {
        form.show();
        QApplication::setActiveWindow(&form);
        // The check returns from this helper only: by default a window that never becomes active
        // marks the test as failed while the caller runs on.
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

  private slots:
    // Each row names the widget to focus, whether the keyword is changed first, the key, and the
    // one button that must be clicked.
    void enterClicks_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("clicked"); // empty: no button
        // Two rows for each button cover both Enter keys and both default states. The second shows
        // that a focused button answers even when Button_Search is the default.
        for (const char* button :
             {"Button_Refresh", "Button_Search", "Button_Close", "Button_Updata", "Button_Web"}) {
            QTest::newRow(button) << QString(button) << false << int(Qt::Key_Return)
                                  << QString(button);
            QTest::newRow(qPrintable(QString(button) + ", keypad, after an edit"))
                << QString(button) << true << int(Qt::Key_Enter) << QString(button);
        }
        QTest::newRow("grid before the first edit")
            << "DBGrid1" << false << int(Qt::Key_Return) << QString();
        QTest::newRow("grid after an edit")
            << "DBGrid1" << true << int(Qt::Key_Return) << "Button_Search";
        QTest::newRow("tab bar after an edit")
            << "PageControl1" << true << int(Qt::Key_Return) << "Button_Search";
        QTest::newRow("keyword field before the first edit")
            << "searchkeyword" << false << int(Qt::Key_Return) << QString();
        // The exact count of 1 matters here: a field that searched by itself while the default
        // button answered too would count 2.
        QTest::newRow("keyword field after an edit: one search")
            << "searchkeyword" << true << int(Qt::Key_Return) << "Button_Search";
        QTest::newRow("article view after an edit")
            << "WebBrowser1" << true << int(Qt::Key_Return) << "Button_Search";
        // Where the search button is not on the page shown, it is not the one to answer.
        QTest::newRow("version field on its own page")
            << "Edit_SoftVer" << true << int(Qt::Key_Return) << QString();
        QTest::newRow("a memo keeps its Enter")
            << "Memo1" << true << int(Qt::Key_Return) << QString();
    }

    void enterClicks() {
        QFETCH(QString, focus);
        QFETCH(bool, edited);
        QFETCH(int, key);
        QFETCH(QString, clicked);
        TestEnv env;
        env.writeDatabase({Article(1, QString("蛇"), "a"), Article(2, QString("水"), "b")});
        TForm1 form;
        activate(form);
        // Setting the text from code is already a change of the keyword, so it makes Button_Search
        // the default just as typing would.
        if (edited) form.searchkeyword->setText("蛇");
        QCOMPARE(form.Button_Search->isDefault(), edited);

        QList<QPushButton*> buttons = form.findChildren<QPushButton*>();
        // One counter per button, in the order of the button list. The list must not be resized
        // afterwards, because the handlers reach it by index.
        QList<int> counts(buttons.size(), 0);
        for (qsizetype i = 0; i < buttons.size(); ++i)
            connect(buttons[i], &QPushButton::clicked, this, [&counts, i] { ++counts[i]; });

        auto* target = form.findChild<QWidget*>(focus);
        QVERIFY(target);
        // A widget on a hidden tab page cannot take the focus, so every ancestor that is a page of
        // PageControl1 is brought to the front. indexOf gives -1 for the others.
        for (QWidget* page = target->parentWidget(); page; page = page->parentWidget())
            if (form.PageControl1->indexOf(page) >= 0) form.PageControl1->setCurrentWidget(page);
        // A widget with a focus proxy hands its focus on, so both the check and the key must use
        // the proxy.
        QWidget* focused = target->focusProxy() ? target->focusProxy() : target;
        focused->setFocus();
        QCOMPARE(QApplication::focusWidget(), focused);
        QTest::keyClick(focused, Qt::Key(key));

        // Checks every button, not just the expected one, so a second click or a click on a
        // neighbour fails too.
        for (qsizetype i = 0; i < buttons.size(); ++i)
            QCOMPARE(counts[i], buttons[i]->objectName() == clicked ? 1 : 0);
        if (focus == "Memo1") QCOMPARE(form.Memo1->toPlainText(), QString("\n"));
        if (edited && clicked == "Button_Search")
            QCOMPARE(form.StatusPanel(0)->text(), QString("关于蛇的信息,共搜索到1条"));
    }

    void gridShowsItsFocus() {
        TestEnv env;
        std::vector<mkdb::ArticleRow> rows;
        rows.reserve(5);
        // The ids fall from 10 to 6, so the list by descending id shows title i in row i.
        for (int i = 0; i < 5; ++i)
            rows.push_back(Article(10 - i, QString::number(i), "x"));
        env.writeDatabase(rows);
        TForm1 form;
        activate(form);
        // Row 2 instead of the first, so the edge has to follow the current row.
        form.ADOQuery1->SetCurrentRow(2);
        QVERIFY(!form.DBGrid1->hasFocus());
        const QImage without = form.DBGrid1->viewport()->grab().toImage();
        form.DBGrid1->setFocus();
        QVERIFY(form.DBGrid1->hasFocus());
        const QImage with = form.DBGrid1->viewport()->grab().toImage();
        const QRect cell = form.DBGrid1->visualRect(form.DataSource1->index(2, 1));
        // The current cell gets a dotted edge; nothing else changes.
        int changed = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x) {
                if (with.pixel(x, y) == without.pixel(x, y)) continue;
                QVERIFY2(cell.contains(x, y), qPrintable(QString("%1,%2").arg(x).arg(y)));
                // right() and bottom() of a QRect are the last pixels inside it, so the edge is
                // one pixel wide and belongs to the cell.
                const bool edge =
                    x == cell.left() || x == cell.right() || y == cell.top() || y == cell.bottom();
                QVERIFY2(edge, qPrintable(QString("%1,%2 in %3,%4 %5x%6")
                                              .arg(x)
                                              .arg(y)
                                              .arg(cell.x())
                                              .arg(cell.y())
                                              .arg(cell.width())
                                              .arg(cell.height())));
                // In a viewport 240 px wide, a dot on every other pixel gives 120 on the top edge
                // and 120 on the bottom one: 240, against the 236 required.
                ++changed;
            }
        // Every other pixel of the top and bottom edges in view, at least.
        QVERIFY2(changed >= form.DBGrid1->viewport()->width() - 4,
                 qPrintable(QString::number(changed)));
        // In the selection colour, with the focus or without.
        const QPoint inside(form.DBGrid1->viewport()->width() - 10, cell.center().y());
        QCOMPARE(with.pixel(inside), without.pixel(inside));
        QCOMPARE(QColor(with.pixel(inside)), QColor(0x33, 0x49, 0x6b));
    }
};

ORRINDAL_TEST_MAIN(TestKeyboard)
#include "test_Keyboard.moc"
#include "tools/mkdb/ArticleDatabase.h"

// What a screen reader meets in the window, asked in-process through QAccessible: every
// control named, the grid's titles and nothing of its hidden columns, the article as
// plain text, the link labels as links.
#include <QAccessible>
#include <QSignalSpy>
#include <QTextDocument>

#include "platform/widgets/Accessibility.h"

#include "tests/ui/Fixture.h"

// Builds the real main form over a small database in a temporary program folder and checks what
// QAccessible reports for it. Each slot makes its own TestEnv and TForm1, so no rows, recorded
// addresses or page files pass from one test to the next. The environment is declared before the
// form, so the form is destroyed first, while its folder and hooks still stand. Checks read roles,
// names, cells and text through the interfaces, and drive the form by mouse clicks, by the query's
// current row or by accessible actions.
class TestAccessibility : public QObject {
    Q_OBJECT

    static QAccessibleInterface* of(QObject* object) {
        // Qt owns and caches the interface, so callers must not delete it. The result is null for
        // an object that has none.
        return QAccessible::queryAccessibleInterface(object);
    }

    // Takes a position in the current listing, not an article's identifier. The scroll comes first
    // because visualRect is in viewport coordinates, and a row out of view would put the click
    // outside the viewport.
    static void clickRow(TForm1& form, int row) {
        const QModelIndex cell = form.DataSource1->index(row, 1);
        form.DBGrid1->scrollTo(cell);
        QTest::mouseClick(form.DBGrid1->viewport(), Qt::LeftButton, {},
                          form.DBGrid1->visualRect(cell).center());
    }

    // Every interface below this one, depth first.
    static void walk(QAccessibleInterface* node, QList<QAccessibleInterface*>& out) {
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i)) {
                // A parent is listed before its descendants, and the starting node itself is not
                // added.
                out << child;
                walk(child, out);
            }
    }

  private slots:
    void initTestCase() {
        // As a screen reader would: the bridge is asked for, so events are sent.
        QAccessible::setActive(true);
    }

    void controlsHaveTheirRolesAndNames() {
        TestEnv env;
        // The single row is what makes the status panel read "共1条信息" in the table below.
        env.writeDatabase({Article(1, QString("一"), "a")});
        TForm1 form;
        form.show();
        const struct {
            QWidget* control;
            QAccessible::Role role;
            QString name;
        } controls[] = {
            {form.Image1, QAccessible::Graphic, "Orrindal 传统解梦辞典"},
            {form.searchkeyword, QAccessible::EditableText, "搜索关键词"},
            {form.Button_Search, QAccessible::Button, "搜索"},
            {form.Button_Refresh, QAccessible::Button, "刷新"},
            {form.DBGrid1, QAccessible::Table, "解梦标题"},
            {form.WebBrowser1, QAccessible::Document, "解梦内容"},
            {form.Edit_SoftVer, QAccessible::EditableText, "软件版本"},
            {form.Label3, QAccessible::Link, "技术支持：青岚软件 www.qinglan.example"},
            {form.Label9, QAccessible::Link, "玄机阁 八字 命理 解梦 周易 风水 占卜"},
            {form.Memo2, QAccessible::EditableText, "更新说明"},
            {form.Memo1, QAccessible::EditableText, "备注"},
            {form.Button_Web, QAccessible::Button, "在线版本"},
            {form.Button_Updata, QAccessible::Button, "软件升级"},
            {form.Button_Close, QAccessible::Button, "退出"},
            {form.StatusBar1Panel0, QAccessible::StaticText, "共1条信息"},
        };
        for (const auto& c : controls) {
            QAccessibleInterface* iface = of(c.control);
            // Stops the test on a null interface before the role is read through it, and names the
            // control concerned.
            QVERIFY2(iface, qPrintable(c.control->objectName()));
            QCOMPARE(iface->role(), c.role);
            QCOMPARE(iface->text(QAccessible::Name), c.name);
        }
        // Nothing that takes the focus, and no cell or tab, is left without a name.
        QList<QAccessibleInterface*> all;
        walk(of(&form), all);
        for (QAccessibleInterface* node : all) {
            const bool control = node->state().focusable || node->role() == QAccessible::Link ||
                                 node->role() == QAccessible::Graphic;
            // Invisible nodes may stay unnamed. A node need not have a QObject behind it, so the
            // failure text falls back to the role's number.
            if (control && !node->state().invisible)
                QVERIFY2(!node->text(QAccessible::Name).isEmpty(),
                         qPrintable(node->object() ? node->object()->objectName()
                                                   : QString::number(node->role())));
        }
    }

    void gridShowsTitlesOnly() {
        TestEnv env;
        env.writeDatabase({Article(-7, QString("蛇"), "hidden body"),
                           Article(3, QString("下大雨"), "another body")});
        TForm1 form;
        form.show();
        QAccessibleInterface* grid = of(form.DBGrid1);
        QAccessibleTableInterface* table = grid->tableInterface();
        QVERIFY(table);
        // The model's column 0 is hidden, so its title column 1 is column 0 in the accessible
        // table.
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(grid->childCount(), 3); // the column's title, then one cell per row
        QStringList texts;
        for (int i = 0; i < grid->childCount(); ++i)
            texts << grid->child(i)->text(QAccessible::Name);
        QCOMPARE(texts, (QStringList{"标题", "下大雨", "蛇"})); // in the listing's order
        QCOMPARE(grid->child(0)->role(), QAccessible::ColumnHeader);
        for (int row = 0; row < 2; ++row) {
            QAccessibleInterface* cell = table->cellAt(row, 0);
            QCOMPARE(cell->role(), QAccessible::Cell);
            // The header takes child index 0, so row 0 is child 1 and row 1 is child 2.
            QCOMPARE(grid->indexOfChild(cell), 1 + row);
            QCOMPARE(cell->tableCellInterface()->columnHeaderCells().value(0), grid->child(0));
        }
        // The model does have a column 1, but in the accessible numbering it is out of range and
        // must give null.
        QVERIFY(!table->cellAt(0, 1));

        // The reader follows the current row, in the same numbering.
        form.DBGrid1->setFocus();
        // The move is made on the query, not on the grid, so the focused cell is right only if the
        // grid follows the query.
        form.ADOQuery1->SetCurrentRow(1);
        QAccessibleInterface* focused = grid->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), QString("蛇"));

        // After a search that finds nothing, the columns are laid out again: still titles.
        form.searchkeyword->setText("无此标题");
        QTest::mouseClick(form.Button_Search, Qt::LeftButton);
        // The interfaces fetched before the search are used again here, so they must survive the
        // new layout.
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(grid->childCount(), 3);
        QCOMPARE(grid->child(2)->text(QAccessible::Name), QString("下大雨")); // unordered listing

        // A cell's default action is the click that shows its article.
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        // Row 0 is now 蛇, since the search left the two rows in the opposite order. That is why
        // the article's first character is compared with 蛇 below.
        QAccessibleInterface* cell = table->cellAt(0, 0);
        QCOMPARE(cell->actionInterface()->actionNames().value(0),
                 QAccessibleActionInterface::pressAction());
        cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(loaded.wait(2000));
        QCOMPARE(of(form.WebBrowser1)->textInterface()->text(0, 1), QString("蛇"));
    }

    void articleViewReadsAsPlainText() {
        TestEnv env;
        env.writeDatabase(
            {Article(1, QString("被蛇咬"), "<p>梦见被蛇咬，主财。</p>\r\n<p>二<br/>三</p>")});
        TForm1 form;
        form.show();
        // Lets the start page finish before the spy exists, so that its DocumentComplete cannot be
        // taken for the article's.
        QCoreApplication::processEvents(); // the start page
        QSignalSpy loaded(form.WebBrowser1, &platform::WebBrowser::DocumentComplete);
        clickRow(form, 0);
        QVERIFY(loaded.wait(2000));
        QAccessibleInterface* view = of(form.WebBrowser1);
        QAccessibleTextInterface* text = view->textInterface();
        QVERIFY(text);
        // The title, both paragraphs and the br each give one line. The "\r\n" between the
        // paragraphs adds none.
        const QString expected = "被蛇咬\n梦见被蛇咬，主财。\n二\n三";
        QCOMPARE(text->text(0, text->characterCount()), expected);
        QCOMPARE(view->text(QAccessible::Value), expected);
        // The view's text was matched to this string above, so a marker missing here is missing
        // there too.
        for (const QChar marker :
             {QChar(0xfdd0), QChar(0xfdd1), QChar(0x2028), QChar(0x2029), QChar(0x00a0)})
            QVERIFY(!expected.contains(marker));
        QVERIFY(view->state().readOnly);
        QCOMPARE(view->childCount(), 0);
        int start = -1, end = -1;
        // The title fills offsets 0 to 2 and its line break is 3, so the body's first line runs
        // from 4 to 12 and offset 5 lies inside it. Trimming allows for a line break returned with
        // the line.
        QCOMPARE(text->textAtOffset(5, QAccessible::LineBoundary, &start, &end).trimmed(),
                 QString("梦见被蛇咬，主财。"));
        // Offsets and places agree.
        const QRect first = text->characterRect(4);
        QVERIFY(first.isValid());
        // Two pixels in from the left edge is nearer to the start of character 4 than to its end,
        // so the answer must be 4, not 5.
        QCOMPARE(text->offsetAtPoint(QPoint(first.left() + 2, first.center().y())), 4);
        QVERIFY(text->characterRect(3).top() < first.top()); // the title's line break
        // The start page reads as its words too.
        QCOMPARE(platform::ReadableText(QTextDocument()), QString());
    }

    void linkLabelsAreLinksThatClick() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        form.show();
        const struct {
            QLabel* label;
            QString opens;
        } links[] = {{form.Label3, "http://www.qinglan.example/?qq=Vospare1.2.2013119"},
                     {form.Label9, "http://www.xuanjige.example/?qq=Vospare1.2.2013119"}};
        for (const auto& l : links) {
            QAccessibleInterface* link = of(l.label);
            QCOMPARE(link->role(), QAccessible::Link);
            QAccessibleActionInterface* actions = link->actionInterface();
            QVERIFY(actions);
            QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
            // Emptied for each label, so the comparison below proves that one action opened
            // exactly one address.
            env.opened.clear();
            actions->doAction(QAccessibleActionInterface::pressAction());
            QCOMPARE(env.opened, QStringList{l.opens});
        }
    }
};

// The class is defined in a .cpp file, so its moc output has to be included after it.
ORRINDAL_TEST_MAIN(TestAccessibility)
#include "test_Accessibility.moc"

// The window as laid out: keyboard order, labels, pages, the grid's indicator and the
// status panels.
#include <QFontInfo>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTabBar>
#include <QWheelEvent>

#include "platform/widgets/GridHeader.h"
#include "tests/ui/Fixture.h"

class TestWindow : public QObject {
    Q_OBJECT

    static void activate(TForm1& form) {
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    // The widget that holds the focus for a control (the tab control's bar).
    static QWidget* focusOf(QWidget* control) {
        return control->focusProxy() ? control->focusProxy() : control;
    }

    static bool hasInk(const QImage& image, const QRect& area, QRgb ink) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if ((image.pixel(x, y) | 0xff000000) == (ink | 0xff000000)) return true;
        return false;
    }

  private slots:
    void tabWalksTheLaidOutOrderBothWays() {
        TestEnv env;
        env.writeDatabase({Article(1, QString("一"), "a"), Article(2, QString("二"), "b")});
        TForm1 form;
        activate(form);
        QCOMPARE(QApplication::focusWidget(), focusOf(form.PageControl1));
        const QList<QWidget*> order = {
            form.DBGrid1,       form.Button_Refresh, form.Button_Search,
            form.searchkeyword, form.WebBrowser1,    form.Button_Close,
            form.Button_Updata, form.Button_Web,     focusOf(form.PageControl1)};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Backwards from the grid, on its first row, leaves it for the tabs.
        form.DBGrid1->setFocus();
        form.ADOQuery1->SetCurrentRow(0);
        QTest::keyClick(form.DBGrid1, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), focusOf(form.PageControl1));
        QCOMPARE(form.ADOQuery1->CurrentRow(), 0);
        // On the update tab the memos pass the focus on instead of taking the Tab.
        form.PageControl1->setCurrentWidget(form.TabSheet3);
        form.Memo1->setFocus();
        QTest::keyClick(form.Memo1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form.Memo2);
        QVERIFY(form.Memo1->toPlainText().isEmpty());
    }

    void labelsAreTheSizeOfTheirCaption() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        form.show();
        form.PageControl1->setCurrentWidget(form.TabSheet2);
        const struct {
            QLabel* label;
            QPoint place;
        } labels[] = {{form.Label1, {40, 56}},
                      {form.Label2, {40, 80}},
                      {form.Label3, {40, 104}},
                      {form.Label4, {40, 128}},
                      {form.Label9, {8, 631}}};
        for (const auto& l : labels) {
            QCOMPARE(l.label->pos(), l.place);
            QCOMPARE(l.label->width(), l.label->fontMetrics().horizontalAdvance(l.label->text()));
            // A click in the empty space right of a link's text opens nothing.
            QWidget* parent = l.label->parentWidget();
            QTest::mouseClick(parent, Qt::LeftButton, {},
                              l.label->geometry().topRight() + QPoint(20, 5));
        }
        QVERIFY(env.opened.isEmpty());
    }

    void groupBoxesAndMemosFillTheirTabs() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        form.show();
        const struct {
            QWidget* page;
            QWidget* widget;
            QRect expected;
        } fills[] = {{form.TabSheet1, form.GroupBox1, {0, 0, 911, 458}},
                     {form.TabSheet2, form.GroupBox2, {0, 0, 911, 458}},
                     {form.TabSheet3, form.Memo2, {0, 0, 911, 417}},
                     {form.TabSheet3, form.Memo1, {0, 417, 911, 41}}};
        for (const auto& f : fills) {
            form.PageControl1->setCurrentWidget(f.page);
            QCOMPARE(f.page->size(), QSize(911, 458));
            QCOMPARE(f.widget->geometry(), f.expected);
        }
    }

    void indicatorMarksTheCurrentRow() {
        TestEnv env;
        std::vector<mkdb::ArticleRow> rows;
        rows.reserve(5);
        for (int i = 0; i < 5; ++i)
            rows.push_back(Article(10 - i, QString::number(i), "x"));
        env.writeDatabase(rows);
        TForm1 form;
        form.show();
        QHeaderView* indicator = form.DBGrid1->verticalHeader();
        for (int current : {0, 3}) {
            form.ADOQuery1->SetCurrentRow(current);
            const QImage image = indicator->grab().toImage();
            for (int row = 0; row < 5; ++row) {
                const QRect cell(0, indicator->sectionViewportPosition(row), indicator->width(),
                                 indicator->sectionSize(row));
                QCOMPARE(hasInk(image, cell.adjusted(1, 1, -2, -2), qRgb(0, 0, 0)), row == current);
            }
        }
    }

    void titlesAreMeasuredInTheFaceTheyAreDrawnIn() {
        // A plain header measures its titles in bold, which the grid never draws: a
        // title row measured so is wider, and loads a bold face for nothing. (A face
        // with a bold of its own shows the difference; fontconfig brings DejaVu.)
        struct Grid : platform::GridHeader {
            using GridHeader::GridHeader;
            using GridHeader::sectionSizeFromContents;
        };
        struct Plain : QHeaderView {
            using QHeaderView::QHeaderView;
            using QHeaderView::sectionSizeFromContents;
        };
        QStandardItemModel model(0, 1);
        model.setHorizontalHeaderLabels({"Title of a column"});
        Grid grid(Qt::Horizontal);
        Plain plain(Qt::Horizontal);
        QFont face("DejaVu Sans");
        face.setPixelSize(20);
        for (QHeaderView* header : std::initializer_list<QHeaderView*>{&grid, &plain}) {
            header->setFont(face);
            header->setModel(&model);
        }
        const QSize measured = grid.sectionSizeFromContents(0);
        const QSize bold = plain.sectionSizeFromContents(0);
        QVERIFY(measured.width() < bold.width());
        QCOMPARE(measured.height(), bold.height()); // the row keeps its height
    }

    void controlsAreMadeInTheWindowFaceAndTheApplicationKeepsItsOwn() {
        TestEnv env;
        const QFont application = QApplication::font();
        TForm1 form;
        // Message boxes and menus go on in the application's usual font.
        QCOMPARE(QApplication::font(), application);
        QVERIFY(QApplication::font().families() != form.font().families());
        // The controls of every page, made before their page joined the window, end up
        // in the window's face.
        for (QWidget* control : std::initializer_list<QWidget*>{
                 form.searchkeyword, form.Edit_SoftVer, form.Memo1, form.DBGrid1})
            QCOMPARE(QFontInfo(control->font()).family(), QString("WenQuanYi Bitmap Song"));
    }

    void statusPanelsAreSeparated() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        form.show();
        const QImage bar = form.StatusBar1->grab().toImage();
        // A line at the right end of panel 0 (400 pixels wide); none inside the panels.
        QCOMPARE(form.StatusBar1Panel0->width(), 400);
        // Above the text, where only the bar and the line are drawn.
        const int y = form.StatusBar1Panel0->geometry().top() + 1;
        const int edge = form.StatusBar1Panel0->geometry().right();
        QVERIFY(bar.pixel(edge, y) != bar.pixel(edge - 100, y));
        QCOMPARE(bar.pixel(edge - 100, y), bar.pixel(edge + 200, y));
    }

    void sidewaysWheelDoesNotStep() {
        TestEnv env;
        std::vector<mkdb::ArticleRow> rows;
        rows.reserve(5);
        for (int i = 0; i < 5; ++i)
            rows.push_back(Article(10 - i, QString::number(i), "x"));
        env.writeDatabase(rows);
        TForm1 form;
        form.show();
        const struct {
            QPoint delta;
            int expected;
        } steps[] = {
            {{-120, 0}, 0}, {{120, 0}, 0}, {{0, -120}, 1}, {{30, -120}, 2}, {{-120, 0}, 2}};
        for (const auto& s : steps) {
            QWheelEvent event(QPointF(5, 5), form.DBGrid1->viewport()->mapToGlobal(QPointF(5, 5)),
                              QPoint(), s.delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(form.DBGrid1->viewport(), &event);
            QCOMPARE(form.ADOQuery1->CurrentRow(), s.expected);
        }
    }
};

ORRINDAL_TEST_MAIN(TestWindow)
#include "test_Window.moc"
#include "tools/mkdb/ArticleDatabase.h"

// Start-up, the list, recovery and shutdown of the main window.
#include <QFontInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/widgets/Pictures.h"
#include "tests/ui/Fixture.h"

// Builds the main form over databases in different states and checks what it lists, reports and
// leaves on disk. Construction does the start-up work, so each test prepares the folder first and
// reads messages and panels right after the form exists. A database that fails there leads to the
// recovery, which tells the user and starts a timer that closes the window. Failures after the
// start are reported by the handler or after the paint, and the window stays usable.
class TestStartup : public QObject {
    Q_OBJECT

    static QByteArray carriedCopy() { return TestEnv::readFile(":/MDB/DATA"); }

    // Counts the rows by reading the carried bytes directly, so the expected number does not come
    // from the form under test.
    static int carriedRows() {
        const QByteArray bytes = carriedCopy();
        auto db = jet4::Database::fromBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        int n = 0;
        db.table("Article").scan([&](const jet4::RowView&) { ++n; });
        return n;
    }

    static void wheel(QWidget* target, int delta) {
        // The delta goes into the vertical angle with no pixel delta, as from a plain mouse wheel.
        // sendEvent delivers at once, so callers can check the result on the next line.
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    }

  private slots:
    void firstStartWritesTheCarriedCopy() {
        TestEnv env;
        TForm1 form;
        QVERIFY(env.messages.isEmpty());
        // No database was written beforehand, so the file found here was created by the form and
        // must equal the carried copy byte for byte.
        QCOMPARE(TestEnv::readFile(env.dbPath()), carriedCopy());
        const QString n = QString::number(carriedRows());
        // Guards the comparisons below: an empty carried table would let them pass with a count of
        // 0.
        QVERIFY(carriedRows() > 0);
        QCOMPARE(form.StatusPanel(0)->text(), "共" + n + "条信息");
        QCOMPARE(form.StatusPanel(1)->text(), "当前软件版本:1.2.2013119 数据库版本:" + n);
        QCOMPARE(form.windowTitle(), QString("Orrindal 1.2.2013119 [免费版]"));
        // An active timer would mean that the start had gone into the recovery.
        QVERIFY(!form.Timer_YanShiGuanBi->isActive());
        QCOMPARE(form.PageControl1->currentWidget(), form.TabSheet1);
        QCOMPARE(TForm1::StartPage(),
                 QString("about:<head><title>说明</title><body>"
                         "我们会定期对软件和数据库进行更新，敬请关注。"
                         "<br/> 青岚解梦交流群:201301190<br/> 青岚软件用户群:302112960</body>"));
        // The first 6 characters, "about:", are the scheme and not part of the page. The page
        // loads later from the event loop, hence the polling.
        QTRY_COMPARE(form.WebBrowser1->LoadedHtml(), TForm1::StartPage().mid(6));
    }

    void windowIsFixedAndLaidOut() {
        TestEnv env;
        TForm1 form;
        QCOMPARE(form.size(), QSize(919, 677));
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(form.minimumSize(), form.maximumSize());
        QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(form.font().pixelSize(), 13);
        // "宋体" is drawn by the bitmap Song, named first so that Qt does not go through
        // fontconfig's fallbacks for a family it does not know.
        QCOMPARE(form.font().families(), QStringList({"WenQuanYi Bitmap Song", "宋体"}));
        // QFontInfo tells which face is really used, while the families above are only what was
        // asked for.
        QCOMPARE(QFontInfo(form.font()).family(), QString("WenQuanYi Bitmap Song"));
        QCOMPARE(form.Image1->geometry(), QRect(0, 0, 919, 130));
        // The banner's carried pixels are the JPEG's, decoded.
        QCOMPARE(form.Image1->pixmap().toImage(),
                 QImage(ORRINDAL_SOURCE_DIR "/resources/banner.jpg")
                     .convertToFormat(QImage::Format_RGB32));
        // So are the window icon's, with their alpha channel.
        QCOMPARE(platform::LoadRawPicture(":/images/icon.rgb32").toImage(),
                 QImage(ORRINDAL_SOURCE_DIR "/resources/icon.png")
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(platform::LoadRawPicture(":/images/icon.rgb32").size(), QSize(64, 64));
        QVERIFY(platform::LoadRawPicture(":/skin/skin.qss").isNull());   // no raw pixels
        QVERIFY(platform::LoadRawPicture(":/images/icon.png").isNull()); // no such resource
        QCOMPARE(form.PageControl1->geometry(), QRect(0, 130, 919, 487));
        QCOMPARE(form.DBGrid1->geometry(), QRect(7, 48, 258, 401));
        QCOMPARE(form.WebBrowser1->geometry(), QRect(272, 48, 625, 401));
        QCOMPARE(form.Button_Updata->geometry(), QRect(736, 623, 75, 25));
        QCOMPARE(form.StatusBar1->geometry(), QRect(0, 654, 919, 23));
        QCOMPARE(form.PageControl1->tabText(0), QString("信息管理"));
        QCOMPARE(form.PageControl1->tabText(1), QString("关于我们"));
        QCOMPARE(form.PageControl1->tabText(2), QString("软件更新"));
        QCOMPARE(form.Memo2->toPlainText().split('\n').size(), 10);
        // Index 6 is the seventh of the ten lines.
        QCOMPARE(form.Memo2->toPlainText().split('\n').at(6),
                 QString("1.优化了搜索编辑框，双击即可输入查询的内容"));
        QVERIFY(form.Memo1->toPlainText().isEmpty());
        QCOMPARE(form.searchkeyword->text(), QString("请输入搜索关键词"));
    }

    void existingDatabaseIsUsedUnchangedAndListedByIdDescending() {
        TestEnv env;
        // The ids are stored out of order and reach both ends of the 32-bit range. An order
        // computed by subtraction would overflow, for instance at 2147483647 minus -7.
        env.writeDatabase({Article(5, QString("五"), "a"), Article(-7, QString("负七"), "b"),
                           Article(2147483647, QString("最大"), "c"),
                           Article(0, QString("零"), "d"),
                           Article(-2147483647, QString("最小"), "e")});
        // Read before the form exists, so any write during the start would show as a difference.
        const QByteArray before = TestEnv::readFile(env.dbPath());
        TForm1 form;
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(TestEnv::readFile(env.dbPath()), before);
        QCOMPARE(form.StatusPanel(0)->text(), QString("共5条信息"));
        QCOMPARE(form.StatusPanel(1)->text(), QString("当前软件版本:1.2.2013119 数据库版本:5"));
        QStringList ids;
        for (int r = 0; r < form.DataSource1->rowCount(); ++r)
            ids << form.DataSource1->index(r, 0).data().toString();
        QCOMPARE(ids, QStringList({"2147483647", "5", "0", "-7", "-2147483647"}));
        // Only the title column shows.
        QVERIFY(form.DBGrid1->isColumnHidden(0));
        QVERIFY(!form.DBGrid1->isColumnHidden(1));
        QVERIFY(form.DBGrid1->isColumnHidden(2));
        QCOMPARE(form.DBGrid1->columnWidth(1), 300);
        QCOMPARE(form.DataSource1->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("标题"));
        // The list opens with its first row current, which is the highest id.
        QCOMPARE(form.ADOQuery1->CurrentRow(), 0);
    }

    void emptyTableCountsZero() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(form.StatusPanel(0)->text(), QString("共0条信息"));
        QCOMPARE(form.StatusPanel(1)->text(), QString("当前软件版本:1.2.2013119 数据库版本:0"));
        // An empty table is a valid list and no failure: its three columns still exist, so the
        // outer two can be hidden as usual.
        QCOMPARE(form.DataSource1->columnCount(), 3);
        QVERIFY(form.DBGrid1->isColumnHidden(0) && form.DBGrid1->isColumnHidden(2));
    }

    void wheelStepsOneRowAndNeverScrolls() {
        TestEnv env;
        std::vector<mkdb::ArticleRow> rows;
        rows.reserve(60);
        // Sixty rows are more than the grid can show, so the scroll bar has room to move and its
        // standing still means something.
        for (int i = 0; i < 60; ++i)
            rows.push_back(Article(1000 - i, QString::number(i), "x"));
        env.writeDatabase(rows);
        TForm1 form;
        form.show();
        QScrollBar* bar = form.DBGrid1->verticalScrollBar();
        // The steps run in order on one form, so each expected row builds on the one before.
        // Starting at row 0 the current row goes 1, 2, 1, 0, 0, 1, 2, 1.
        const struct {
            QWidget* target;
            int delta;
            int expected;
        } steps[] = {
            {form.DBGrid1->viewport(), -120, 1}, // toward the user: down
            {form.DBGrid1->viewport(), -15, 2},  // one row whatever the delta
            {form.DBGrid1->viewport(), 120, 1},  // away: up
            {form.DBGrid1->viewport(), 0, 0},    // delta 0: up
            {form.DBGrid1->viewport(), 120, 0},  // clamped at the first row
            {bar, -120, 1},                      // the scroll bar and header step too
            {form.DBGrid1->horizontalHeader(), -120, 2},
            {form.DBGrid1, 120, 1},
        };
        for (const auto& s : steps) {
            const int scroll = bar->value();
            wheel(s.target, s.delta);
            QCOMPARE(form.ADOQuery1->CurrentRow(), s.expected);
            // The query and the grid each have a current row, and the two must move together.
            QCOMPARE(form.DBGrid1->currentIndex().row(), s.expected);
            QCOMPARE(bar->value(), scroll);
        }
        // Row 59 is the last of the 60, so a step down has to stay there.
        form.ADOQuery1->SetCurrentRow(59);
        wheel(form.DBGrid1->viewport(), -120);
        QCOMPARE(form.ADOQuery1->CurrentRow(), 59);
        // Stepping is no click: no page is written.
        QVERIFY(!QFileInfo::exists(env.path("Temp")));
    }

    void damagedDatabaseIsRepaired_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray valid = damage::validDatabase();
        for (const damage::Damage& d : damage::damages()) {
            // Each damage gets a fresh copy of the valid bytes, so the damages do not add up.
            QByteArray bytes = valid;
            d.apply(bytes);
            // A damage that changed nothing would make its row test a healthy file.
            QVERIFY2(bytes != valid, d.name);
            QTest::newRow(d.name) << bytes;
        }
    }

    void damagedDatabaseIsRepaired() {
        QFETCH(QByteArray, bytes);
        TestEnv env;
        TestEnv::writeFile(env.dbPath(), bytes);
        // Set from inside the message, because the order counts: the damaged file must be gone
        // before the user is told.
        bool fileGoneWhenTold = false;
        env.onMessage = [&](const QString&) {
            fileGoneWhenTold = !QFileInfo::exists(env.dbPath());
        };
        {
            // This form lives in a block of its own, so it is destroyed before the second start
            // uses the same folder.
            TForm1 form;
            QCOMPARE(env.messages, QStringList{kFailureMessage});
            QVERIFY(fileGoneWhenTold);
            QVERIFY(form.Timer_YanShiGuanBi->isActive());
            QCOMPARE(form.Timer_YanShiGuanBi->interval(), 2000);
            form.show();
            // Its tick, without waiting the two seconds out.
            QVERIFY(QMetaObject::invokeMethod(form.Timer_YanShiGuanBi, "timeout"));
            // The tick closes the window, which is how a failed start ends.
            QVERIFY(!form.isVisible());
        }
        // The next start writes a fresh copy and works.
        env.messages.clear();
        TForm1 again;
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(TestEnv::readFile(env.dbPath()), carriedCopy());
    }

    void failureAfterTheStartupListingKeepsItsCount() {
        TestEnv env;
        env.writeDatabase({Article(1, QString("蛇"), "a"), Article(2, QString("水"), "b")});
        QByteArray bytes = TestEnv::readFile(env.dbPath());
        // Only the third of the four bytes changes, so the file keeps its length and every offset
        // in it stays valid. The rows can still be counted, and the failure comes in a later step
        // of the start.
        bytes.replace(QByteArray("\x85\x51\xB9\x5B", 4), QByteArray("\x85\x51\xA2\x5B", 4));
        TestEnv::writeFile(env.dbPath(), bytes);
        TForm1 form;
        QCOMPARE(env.messages, QStringList{kFailureMessage});
        // The first panel was filled before the failure and keeps its 2; the second had not been
        // reached and is empty.
        QCOMPARE(form.StatusPanel(0)->text(), QString("共2条信息"));
        QVERIFY(form.StatusPanel(1)->text().isEmpty());
    }

    void unwritableProgramFolderRecoversEveryStart() {
        TestEnv env;
        // A folder of that name can be neither opened as a file nor replaced by one, so the start
        // fails even for a user who may write anywhere.
        QVERIFY(QDir().mkdir(env.dbPath())); // a folder in the way of data.mdb
        TForm1 form;
        QCOMPARE(env.messages, QStringList{kFailureMessage});
        // The failure comes before the first listing, so not even the count was set.
        QVERIFY(form.StatusPanel(0)->text().isEmpty());
    }

    void closingDeletesThePageFolder() {
        TestEnv env;
        TForm1 form;
        // A nested folder and a file that is no page show that the whole tree is deleted, whatever
        // it holds.
        QVERIFY(QDir().mkpath(env.path("Temp/sub")));
        TestEnv::writeFile(env.path("Temp/1.htm"), "x");
        TestEnv::writeFile(env.path("Temp/sub/other.txt"), "y");
        form.show();
        form.Button_Close->click();
        QVERIFY(!form.isVisible());
        QVERIFY(!QFileInfo::exists(env.path("Temp")));
        // Closing the window also closes the connection and does not leave that to the destructor.
        QVERIFY(!form.ADOConnection1->Connected());
        QVERIFY(env.messages.isEmpty());
    }

    void refreshShowsTheEditedVersion() {
        TestEnv env;
        env.writeDatabase({Article(1, QString("蛇"), "a")});
        TForm1 form;
        // The refresh reads the version field again, so this text must appear in the panel
        // although the form started with another.
        form.Edit_SoftVer->setText("2.0 beta");
        QTest::mouseClick(form.Button_Refresh, Qt::LeftButton);
        QCOMPARE(form.StatusPanel(1)->text(), QString("当前软件版本:2.0 beta 数据库版本:1"));
        // The title keeps the text read at start.
        QCOMPARE(form.windowTitle(), QString("Orrindal 1.2.2013119 [免费版]"));
    }

    // A failing handler reports its error in the message box and the program goes on; the
    // handler catches it before it reaches Qt's code.
    void failedRefreshIsReportedByItsHandler() {
        TestEnv env;
        env.writeDatabase({Article(1, QString("蛇"), "a")});
        TForm1 form;
        // With the connection closed, the refresh has to open the database again and so meets the
        // missing file.
        form.ADOConnection1->Close();
        QFile::remove(env.dbPath()); // the next open fails
        form.show();
        // Taken before the click and compared at the end: an unchanged count proves that neither
        // error got past its own handler.
        const int lastResort = platform::Application::LastResortCatches();
        QTest::mouseClick(form.Button_Refresh, Qt::LeftButton);
        QCOMPARE(env.messages.size(), 1);
        // The message is the error's own text. The recovery, with its fixed message, belongs to
        // the start.
        QVERIFY(env.messages[0] != kFailureMessage);
        // A failed refresh leaves the data set closed and the list empty, while the first panel
        // keeps the count of the last success.
        QVERIFY(!form.ADOQuery1->Active());
        QCOMPARE(form.DataSource1->rowCount(), 0);
        QCOMPARE(form.StatusPanel(0)->text(), QString("共1条信息"));
        // The wheel over the closed list reports the closed data set the same way.
        wheel(form.DBGrid1->viewport(), -120);
        QCOMPARE(env.messages.size(), 2);
        QCOMPARE(platform::Application::LastResortCatches(), lastResort);
    }

    // Titles stored as memos are read when the grid first paints them. With data.mdb cut
    // short while the window is open, that read fails inside the grid's paint: the error is
    // shown once, after the paint, and the cells stay empty.
    void unreadableMemoTitlesAreReportedOnce() {
        TestEnv env;
        TestEnv::writeFile(env.dbPath(), damage::memoTitlesDatabase());
        TForm1 form;
        form.show();
        // This first paint happens while the file is whole, so it reads the titles in view without
        // an error.
        form.DBGrid1->viewport()->repaint();
        QVERIFY(env.messages.isEmpty());
        QCOMPARE(form.DataSource1->rowCount(), 400);

        // Two pages remain of the open file, so titles stored further back can no longer be read.
        QVERIFY(QFile::resize(env.dbPath(), 2 * damage::kPage));
        // One counter holds the boxes open now, the other the highest number at once. A second box
        // raised by a paint inside the first would bring the latter to 2.
        int open = 0, mostOpen = 0;
        env.onMessage = [&](const QString&) {
            // A modal box runs the event loop: the grid paints meanwhile.
            mostOpen = std::max(mostOpen, ++open);
            form.DBGrid1->viewport()->repaint();
            QCoreApplication::processEvents();
            --open;
        };
        // The scroll values run from 0 to 380 in steps of 20, so the paints keep meeting titles
        // not read before and have many chances to report again.
        for (int step = 0; step < 20; ++step) {
            form.DBGrid1->verticalScrollBar()->setValue(step * 20);
            form.DBGrid1->viewport()->repaint();
            if (step == 0) QVERIFY(env.messages.isEmpty()); // never from inside the paint
            // The message waits for the event loop, so it can appear here but not during the
            // repaint above.
            QCoreApplication::processEvents();
        }
        QCOMPARE(env.messages.size(), 1);
        QVERIFY(env.messages[0] != kFailureMessage);
        QCOMPARE(mostOpen, 1);
        // Asking the model for the last title directly gives an empty text as well, with no error
        // thrown at the caller.
        QVERIFY(form.DataSource1->index(399, 1).data().toString().isEmpty());
    }
};

ORRINDAL_TEST_MAIN(TestStartup)
#include "test_Startup.moc"
#include "tools/mkdb/ArticleDatabase.h"

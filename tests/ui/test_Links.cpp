// The buttons and labels that open the maker's pages.
#include "tests/ui/Fixture.h"

// Clicks the link controls, or calls their handlers directly, and compares the collected addresses
// with the expected ones, in order. An address is a fixed beginning followed by the text of the
// version field. One test drops the opener hook and lets a script run in its place, found through
// PATH, to see what a real process receives.
class TestLinks : public QObject {
    Q_OBJECT

  private slots:
    void eachControlOpensItsAddress() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        form.show();
        QTest::mouseClick(form.Button_Web, Qt::LeftButton);
        QTest::mouseClick(form.Label9, Qt::LeftButton);
        // Label3 is clicked with the second tab page in front.
        form.PageControl1->setCurrentIndex(1);
        QTest::mouseClick(form.Label3, Qt::LeftButton);
        // Button_Web and Label9 lead to the same address, so it is expected twice before the one
        // of Label3.
        QCOMPARE(env.opened, QStringList({"http://www.xuanjige.example/?qq=Vospare1.2.2013119",
                                          "http://www.xuanjige.example/?qq=Vospare1.2.2013119",
                                          "http://www.qinglan.example/?qq=Vospare1.2.2013119"}));
        QVERIFY(env.messages.isEmpty());
    }

    void upgradeTellsBeforeOpeningEveryTime() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        // Holds how many addresses were already open at each message. The result 0, 1 proves that
        // each message came before its own address and after the previous one.
        QList<qsizetype> openedWhenTold;
        env.onMessage = [&](const QString&) { openedWhenTold << env.opened.size(); };
        QTest::mouseClick(form.Button_Updata, Qt::LeftButton);
        QTest::mouseClick(form.Button_Updata, Qt::LeftButton);
        QCOMPARE(env.messages, QStringList(2, "请在官方首页自行查找软件信息接口."));
        QCOMPARE(openedWhenTold, QList<qsizetype>({0, 1}));
        QCOMPARE(env.opened, QStringList(2, "http://www.qinglan.example/?qq=Vospare1.2.2013119"));
    }

    void versionTextIsReadAtTheClickAndAppendedAsItIs_data() {
        QTest::addColumn<QString>("version");
        QTest::newRow("edited") << "2.0";
        QTest::newRow("empty") << "";
        // None of these characters may be escaped, dropped or cut off on the way to the opener.
        QTest::newRow("reserved characters") << "1 2&x=\"y\";rm -rf ~|`id`#$(id)";
    }

    void versionTextIsReadAtTheClickAndAppendedAsItIs() {
        QFETCH(QString, version);
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        // The text changes after the form is built, so a version remembered from the start would
        // fail here.
        form.Edit_SoftVer->setText(version);
        form.Button_WebClick(nullptr);
        form.Label3Click(nullptr);
        QCOMPARE(env.opened, QStringList({"http://www.xuanjige.example/?qq=Vospare" + version,
                                          "http://www.qinglan.example/?qq=Vospare" + version}));
    }

    // The real opener, with an xdg-open of our own on PATH that records its arguments.
    void openerGetsTheAddressUnencoded_data() {
        QTest::addColumn<QString>("version");
        QTest::newRow("space") << "1.2 beta";
        QTest::newRow("percent and quote") << "1%202\"x";
        QTest::newRow("non-ASCII") << "版本二";
    }

    void openerGetsTheAddressUnencoded() {
        QFETCH(QString, version);
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        const QString record = env.path("args");
        // The script writes to a temporary name and renames it, so the record never exists half
        // written. printf repeats its format for each argument: two arguments would give "a|b|",
        // so a single bar at the end proves that the address arrived as one.
        TestEnv::writeFile(env.path("xdg-open"),
                           "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + record.toUtf8() +
                               ".tmp\"\n"
                               "mv \"" +
                               record.toUtf8() + ".tmp\" \"" + record.toUtf8() + "\"\n");
        QFile::setPermissions(env.path("xdg-open"), QFile::ReadOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The test's folder goes first so that its xdg-open wins; the old PATH stays behind it
        // because the script needs mv.
        qputenv("PATH", env.dir.path().toUtf8() + ":" + path);
        platform::SetOpenerHook({});
        form.Edit_SoftVer->setText(version);
        form.Button_WebClick(nullptr);
        // No check stands between the two changes of PATH, so a failing one cannot leave the
        // altered value to later tests.
        qputenv("PATH", path);
        // The script runs in a process of its own, so its record is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 5000);
        QCOMPARE(QString::fromUtf8(TestEnv::readFile(record)),
                 "http://www.xuanjige.example/?qq=Vospare" + version + "|");
    }

    void labelsLook() {
        TestEnv env;
        env.writeDatabase({});
        TForm1 form;
        QCOMPARE(form.Label9->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(form.Label3->cursor().shape(), Qt::WhatsThisCursor);
        QCOMPARE(form.Label9->palette().color(QPalette::WindowText), QColor(128, 0, 128));
        QCOMPARE(form.Label9->font().pixelSize(), 13);
        // Only the colour and the cursor mark the label as a link.
        QVERIFY(!form.Label9->font().bold() && !form.Label9->font().italic() &&
                !form.Label9->font().underline());
        QVERIFY(form.Label9->text().endsWith(" 八字 命理 解梦 周易 风水 占卜"));
        QVERIFY(form.Label3->text().startsWith("技术支持："));
    }
};

ORRINDAL_TEST_MAIN(TestLinks)
#include "test_Links.moc"

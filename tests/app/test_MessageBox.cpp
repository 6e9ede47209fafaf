// The message box under a Chinese system: its one button reads 确定 from Qt's own
// translations and carries no icon, even in a style that puts icons on dialog buttons.
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/widgets/Application.h"
#include "platform/widgets/MessageBox.h"

namespace {
class ButtonIconStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

class TestMessageBox : public QObject {
    Q_OBJECT
  private slots:
    void okButtonReadsInTheSystemLanguageWithoutIcon() {
        QApplication::setStyle(new ButtonIconStyle);
        platform::LoadQtTranslations();

        QStringList buttonTexts;
        bool buttonHasIcon = true;
        bool boxHasIcon = true;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            for (QAbstractButton* button : box->buttons())
                buttonTexts << button->text();
            buttonHasIcon = !box->buttons().value(0)->icon().isNull();
            boxHasIcon = !box->iconPixmap().isNull();
            box->buttons().value(0)->click();
        });
        platform::ShowMessage(QStringLiteral("消息"));

        QCOMPARE(buttonTexts, QStringList{QStringLiteral("确定")});
        QVERIFY(!buttonHasIcon);
        QVERIFY(!boxHasIcon);
    }
};

int main(int argc, char** argv) {
    // The system's language as Qt reads it from the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qunsetenv("LANGUAGE");
    platform::Application application(argc, argv);
    TestMessageBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_MessageBox.moc"

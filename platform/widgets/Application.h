// The application object. Handlers catch their own errors before they reach Qt's code;
// one that escapes all the same stops here as a last resort: its text is shown in the
// program's message box and the program goes on.
#pragma once

#include <QApplication>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // How many errors reached notify(); the tests expect none.
    static int LastResortCatches();
};

// Loads Qt's own translation for the system's language, so standard buttons read as
// the system reads them (OK is 确定 under zh_CN). One file; none when there is no match.
void LoadQtTranslations();

} // namespace platform

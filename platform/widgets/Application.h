// The application object. An exception that escapes an event handler stops here: its
// text is shown in the program's message box and the program goes on.
#pragma once

#include <QApplication>

namespace platform {

class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Loads Qt's own translation for the system's language, so standard buttons read as
// the system reads them (OK is 确定 under zh_CN). One file; none when there is no match.
void LoadQtTranslations();

} // namespace platform

// WebBrowser1: the article view. Navigating to "about:" + HTML shows that HTML;
// navigating to a file path reads the file's bytes and shows them decoded from the
// ANSI code page. The load runs from the event loop after the caller returns. No
// scripts run and nothing is loaded from elsewhere.
#pragma once

#include <QTextBrowser>

namespace platform {

class WebBrowser : public QTextBrowser {
    Q_OBJECT
  public:
    explicit WebBrowser(QWidget* parent = nullptr);

    void Navigate(const QString& location);

    // The HTML of the last completed load.
    QString LoadedHtml() const { return loadedHtml_; }

  signals:
    void DocumentComplete(const QString& location);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;

  private:
    void load(const QString& location);
    QString loadedHtml_;
};

} // namespace platform

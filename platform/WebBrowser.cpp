#include "WebBrowser.h"

#include <QFile>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include "CodePage.h"

namespace platform {

namespace {

// Qt's rich text ignores the pages' table CSS, so the dashed border that the article
// pages ask for is put on the built tables here.
void applyTableBorders(QTextDocument* doc) {
    QList<QTextFrame*> frames{doc->rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeFirst();
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(1);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Dashed);
            format.setBorderBrush(Qt::black);
            format.setCellSpacing(0);
            format.setCellPadding(4);
            table->setFormat(format);
        }
        frames.append(frame->childFrames());
    }
}

} // namespace

WebBrowser::WebBrowser(QWidget* parent) : QTextBrowser(parent) {
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
}

void WebBrowser::Navigate(const QString& location) {
    QTimer::singleShot(0, this, [this, location] { load(location); });
}

void WebBrowser::load(const QString& location) {
    QString html;
    if (location.startsWith("about:")) {
        html = location.mid(6);
    } else {
        QFile file(location);
        if (!file.open(QIODevice::ReadOnly)) return; // the view keeps what it showed
        html = FromAnsi(file.readAll());
    }
    setHtml(html);
    if (html.contains("class=\"table1\"")) applyTableBorders(document());
    loadedHtml_ = html;
    emit DocumentComplete(location);
}

QVariant WebBrowser::loadResource(int, const QUrl&) {
    return {}; // pages load nothing from elsewhere
}

} // namespace platform

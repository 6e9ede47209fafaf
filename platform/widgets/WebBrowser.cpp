#include "WebBrowser.h"

#include <QImage>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include "CodePage.h"
#include "Files.h"

namespace platform {

namespace {

// Far above the longest article page; a larger file at a page's path is not ours.
constexpr qint64 kLargestPage = 64 << 20;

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
        const auto bytes = ReadRegularFile(location, kLargestPage);
        if (!bytes) return; // the view keeps what it showed
        html = FromAnsi(*bytes);
    }
    setHtml(html);
    if (html.contains("class=\"table1\"")) applyTableBorders(document());
    loadedHtml_ = html;
    emit DocumentComplete(location);
}

QVariant WebBrowser::loadResource(int type, const QUrl&) {
    // Every request gets an answer that is not null: on a null one the document and the
    // image handler read the name as a file themselves (a FIFO, /dev/zero, /etc/...).
    switch (type) {
    case QTextDocument::ImageResource: {
        static const QImage blank = [] {
            QImage image(1, 1, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            return image;
        }();
        return blank;
    }
    case QTextDocument::StyleSheetResource:
    case QTextDocument::HtmlResource:
    case QTextDocument::MarkdownResource:
        return QVariant::fromValue(QString());
    default:
        return QVariant::fromValue(QByteArray());
    }
}

} // namespace platform

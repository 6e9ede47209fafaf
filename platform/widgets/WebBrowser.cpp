#include "WebBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include "CodePage.h"
#include "Files.h"
#include "Fonts.h"

namespace platform {

namespace {

// Far above the longest article page; a larger file at a page's path is not ours.
constexpr qint64 kLargestPage = 64 << 20;

// Qt draws a dashed border exactly 1 px wide as dots, one pixel in three; a hair wider,
// it draws dashes, in the same single row of pixels.
constexpr qreal kDashedLine = 1.001;

// With collapsed borders a cell draws the table's line only where it meets the table's
// edge; every line inside the table is cleared.
void clearCellBorders(QTextTableCell cell, int row, int column, const QTextTable* table) {
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    format.setTopBorder(row == 0 ? kDashedLine : 0);
    format.setBottomBorder(row + cell.rowSpan() >= table->rows() ? kDashedLine : 0);
    format.setLeftBorder(column == 0 ? kDashedLine : 0);
    format.setRightBorder(column + cell.columnSpan() >= table->columns() ? kDashedLine : 0);
    format.setBorderBrush(Qt::black);
    const auto style = [](bool edge) {
        return edge ? QTextFrameFormat::BorderStyle_Dashed : QTextFrameFormat::BorderStyle_None;
    };
    format.setTopBorderStyle(style(row == 0));
    format.setBottomBorderStyle(style(row + cell.rowSpan() >= table->rows()));
    format.setLeftBorderStyle(style(column == 0));
    format.setRightBorderStyle(style(column + cell.columnSpan() >= table->columns()));
    cell.setFormat(format);
}

// Qt's rich text ignores the pages' table CSS, so the dashed border that the article
// pages ask for is put on the built tables here: one line around the table, none
// around or between its cells (the tables say border="0").
void applyTableBorders(QTextDocument* doc) {
    QList<QTextFrame*> frames{doc->rootFrame()};
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeFirst();
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat format = table->format();
            format.setBorder(kDashedLine);
            format.setBorderStyle(QTextFrameFormat::BorderStyle_Dashed);
            format.setBorderBrush(Qt::black);
            format.setBorderCollapse(true);
            format.setCellSpacing(0);
            format.setCellPadding(4);
            table->setFormat(format);
            for (int row = 0; row < table->rows(); ++row)
                for (int column = 0; column < table->columns(); ++column)
                    clearCellBorders(table->cellAt(row, column), row, column, table);
        }
        frames.append(frame->childFrames());
    }
}

// Bold runs get a face that can be drawn bold at 13 px (see BoldWindowFont).
void applyBoldFace(QTextDocument* doc) {
    const QFont bold = BoldWindowFont();
    QTextCharFormat face;
    face.setFontFamilies(bold.families());
    face.setFontStyleStrategy(bold.styleStrategy());
    QList<QTextFragment> runs; // gathered first: merging formats changes the fragments
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold) runs << it.fragment();
    for (const QTextFragment& run : runs) {
        QTextCursor cursor(doc);
        cursor.setPosition(run.position());
        cursor.setPosition(run.position() + run.length(), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(face);
    }
}

} // namespace

WebBrowser::WebBrowser(QWidget* parent) : QTextBrowser(parent) {
    // The window is laid out at 96 DPI whatever the desktop says (Application); where the
    // desktop's DPI rounds down to a factor of 1 (150%), the view would lay its text out
    // for the desktop's DPI, larger. A 96 DPI device to lay out for keeps its pixels.
    if (logicalDpiY() != 96) {
        static QImage device = [] {
            QImage image(1, 1, QImage::Format_RGB32);
            image.setDotsPerMeterX(3780); // 96 DPI
            image.setDotsPerMeterY(3780);
            return image;
        }();
        document()->documentLayout()->setPaintDevice(&device);
    }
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
    applyBoldFace(document());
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

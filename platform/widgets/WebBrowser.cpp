#include "platform/widgets/WebBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <algorithm>

#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/widgets/Fonts.h"
#include "platform/widgets/MessageBox.h"

namespace platform {

namespace {

// Far above the longest article page; a larger file at a page's path is not ours.
constexpr qint64 kLargestPage = 64 << 20;

// Qt draws a dashed border exactly 1 px wide as dots, one pixel in three; a hair wider,
// it draws dashes, in the same single row of pixels.
constexpr qreal kDashedLine = 1.001;

// Bounds on what the view is given. Qt's rich text recurses once per nested table while
// it builds and lays out a document and walks every element's ancestors for its style:
// tables nested a few thousand deep overflow the stack, elements nested thousands deep
// take minutes. An article nests a table or two and a few elements and is a few KiB long;
// markup beyond the bounds is shown as text, and text beyond the size is left out.
constexpr int kDeepestTable = 4;
constexpr int kDeepestElement = 100;
// However Qt's parser pairs the tags, no more tables than these can nest.
constexpr int kMostTables = 32;
constexpr qsizetype kLargestShown = qsizetype{2} << 20; // UTF-16 units

// Elements that never hold others.
bool isEmptyElement(const QString& name) {
    return name == "br" || name == "img" || name == "hr" || name == "meta";
}

bool isNameChar(QChar c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Where the tag whose name ends at `from` ends (one past its '>'), reading its attributes
// as Qt's parser does: a word that starts with a quote runs to the closing quote, '>'
// included.
qsizetype tagEnd(const QString& html, qsizetype from) {
    bool wordStart = true;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html[i];
        if (c == '>') return i + 1;
        if (wordStart && (c == '"' || c == '\'')) {
            const qsizetype close = html.indexOf(c, i + 1);
            if (close < 0) return html.size();
            i = close;
            continue;
        }
        wordStart = c.isSpace() || c == '=';
    }
    return html.size();
}

// The elements open at a point of the page, nested as Qt's parser nests them: a cell or a
// row starts beside the one before it, a paragraph or list item beside one just before
// it, a cell or row outside a table opens one, and an image or line break opens nothing.
class OpenElements {
  public:
    int Depth() const { return static_cast<int>(names_.size()); }
    int Tables() const { return tables_; }

    void Open(const QString& name) {
        if (isEmptyElement(name)) return;
        if (name == "td" || name == "th") {
            const qsizetype at = nearest({"tr", "table"});
            if (at >= 0 && names_[at] == "tr")
                popTo(at + 1);
            else if (at < 0)
                push("table");
            if (at < 0 || names_[at] != "tr") push("tr");
        } else if (name == "tr") {
            const qsizetype at = nearest({"tr", "table", "thead", "tbody", "tfoot"});
            if (at < 0)
                push("table");
            else
                popTo(names_[at] == "tr" ? at : at + 1);
        } else if (!names_.isEmpty() && names_.last() == name &&
                   (name == "p" || name == "li" || name == "dt" || name == "dd")) {
            popTo(names_.size() - 1);
        }
        push(name);
    }
    // A closing tag closes the innermost open element of its name, with all inside it.
    void Close(const QString& name) {
        for (qsizetype i = names_.size() - 1; i >= 0; --i)
            if (names_[i] == name) return popTo(i);
    }

  private:
    qsizetype nearest(std::initializer_list<const char*> names) const {
        for (qsizetype i = names_.size() - 1; i >= 0; --i)
            for (const char* n : names)
                if (names_[i] == QLatin1String(n)) return i;
        return -1;
    }
    void push(const QString& name) {
        names_ << name;
        if (name == "table") ++tables_;
    }
    void popTo(qsizetype size) {
        while (names_.size() > size)
            if (names_.takeLast() == "table") --tables_;
    }
    QStringList names_;
    int tables_ = 0;
};

// The page as the view shows it: within the bounds, the page itself.
QString boundedHtml(const QString& page) {
    qsizetype length = std::min(page.size(), kLargestShown);
    if (length < page.size() && page[length - 1].isHighSurrogate()) --length;
    QString html = page.left(length);
    QString shown;
    qsizetype copied = 0; // html up to here is in `shown`
    OpenElements open;
    int tables = 0;
    int beyond = 0; // elements open beyond the bounds, shown as text
    for (qsizetype at = html.indexOf('<'); at >= 0; at = html.indexOf('<', at)) {
        if (QStringView(html).mid(at + 1, 3) == u"!--") { // a comment, as it is
            const qsizetype end = html.indexOf("-->", at + 4);
            if (end < 0) break;
            at = end + 3;
            continue;
        }
        const bool closing = at + 1 < html.size() && html[at + 1] == '/';
        const qsizetype nameStart = at + 1 + (closing ? 1 : 0);
        qsizetype nameEnd = nameStart;
        while (nameEnd < html.size() && isNameChar(html[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart) { // no tag: text
            ++at;
            continue;
        }
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const qsizetype end = tagEnd(html, nameEnd);
        bool shownAsText = beyond > 0;
        if (beyond > 0) {
            if (closing)
                --beyond;
            else if (!isEmptyElement(name))
                ++beyond;
        } else if (closing) {
            open.Close(name);
        } else {
            OpenElements deeper = open;
            deeper.Open(name);
            const int more = name == "table" ? 1 : 0;
            if (deeper.Depth() > kDeepestElement || deeper.Tables() > kDeepestTable ||
                tables + more > kMostTables) {
                shownAsText = true;
                beyond = deeper.Depth() > open.Depth() ? 1 : 0;
            } else {
                open = std::move(deeper);
                tables += more;
            }
        }
        if (shownAsText) {
            shown += QStringView(html).mid(copied, at - copied);
            shown += u"&lt;";
            copied = at + 1;
        }
        at = end;
    }
    if (copied == 0) return html;
    shown += QStringView(html).mid(copied);
    return shown;
}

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
    QTextCursor cursor(doc);
    for (const QTextFragment& run : runs) {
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
    QTimer::singleShot(0, this, [this, location] { RunHandler([&] { load(location); }); });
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
    setHtml(boundedHtml(html));
    // The formats below change the laid-out document: in one edit, it is laid out again
    // once, not once per table, cell and bold run.
    QTextCursor edit(document());
    edit.beginEditBlock();
    if (html.contains("class=\"table1\"")) applyTableBorders(document());
    applyBoldFace(document());
    edit.endEditBlock();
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

/*
 * Turns a stored, enciphered article into marked-up HTML, and such HTML into plain paragraphs. The
 * paragraph reader makes one forward pass with two pieces of state: the paragraph being gathered
 * and whether white space is waiting to be written. Text goes through one helper that settles the
 * waiting space, block tags through another that closes the paragraph. Malformed markup raises no
 * error.
 */
#include "store/ArticleText.h"

#include <QHash>

#include "cipher/Unit_DESCrypt.h"
#include "platform/core/CodePage.h"
#include "store/ArticlePage.h"

namespace store {

namespace {

bool isHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Elements whose start or end begins a new paragraph in a browser's layout.
bool breaksParagraph(const QString& name) {
    static const QStringList blocks = {
        "p",  "br", "div", "tr", "td", "th",         "li",  "ul", "ol", "table", "h1",
        "h2", "h3", "h4",  "h5", "h6", "blockquote", "pre", "hr", "dl", "dt",    "dd",
    };
    return blocks.contains(name);
}

// The character a reference stands for, or nothing when it is no reference we know;
// `length` gets the characters it takes, "&" and ";" included.
QString decodeReference(const QString& html, qsizetype at, qsizetype& length) {
    static const QHash<QString, QString> named = {
        {"amp", "&"},         {"lt", "<"},          {"gt", ">"},
        {"quot", "\""},       {"apos", "'"},        {"nbsp", QString(QChar(0x00A0))},
        {"ldquo", "\u201C"},  {"rdquo", "\u201D"},  {"lsquo", "\u2018"},
        {"rsquo", "\u2019"},  {"hellip", "\u2026"}, {"mdash", "\u2014"},
        {"middot", "\u00B7"},
    };
    const qsizetype semicolon = html.indexOf(u';', at + 1);
    // At most nine characters may stand between "&" and ";", so a stray "&" does not pair with a
    // distant semicolon.
    if (semicolon < 0 || semicolon - at > 10) return {};
    const QString name = html.mid(at + 1, semicolon - at - 1);
    length = semicolon - at + 1;
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(u"#x", Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                      : name.mid(1).toUInt(&ok, 10);
        // Zero, surrogates and values past U+10FFFF are refused, and the caller keeps the
        // reference as written; "#20013" passes and gives 中.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return named.value(name);
}

} // namespace

QString ArticleBody(const QString& hexBody, const std::string& key) {
    // The cipher takes and gives bytes, so the text is converted to ANSI before it and back before
    // the markup.
    return MarkUpBody(platform::FromAnsi(DesDecryptHex(platform::ToAnsi(hexBody), key)));
}

QStringList ArticleParagraphs(const QString& html) {
    QStringList paragraphs;
    QString current;
    bool pendingSpace = false;
    auto endParagraph = [&] {
        const QString text = current.trimmed();
        if (!text.isEmpty()) paragraphs << text;
        current.clear();
        pendingSpace = false;
    };
    // A waiting space is written only between two pieces of text, so "a \n b" becomes "a b" and
    // leading space vanishes.
    auto append = [&](const QString& text) {
        if (pendingSpace && !current.isEmpty()) current += u' ';
        pendingSpace = false;
        current += text;
    };
    const qsizetype n = html.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = html[i];
        if (c == u'<') {
            if (html.mid(i, 4) == u"<!--") {
                const qsizetype end = html.indexOf(u"-->", i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            // Finding a ">" also proves that html[i + 1] exists, which the test below relies on.
            const qsizetype close = html.indexOf(u'>', i + 1);
            // A "<" that opens no tag is text, as a browser reads it.
            if (close < 0 ||
                !(html[i + 1].isLetter() || html[i + 1] == u'/' || html[i + 1] == u'!')) {
                append(c);
                ++i;
                continue;
            }
            const QString inside = html.mid(i + 1, close - i - 1);
            const bool endTag = inside.startsWith(u'/');
            // The name stops at the first character that is no letter or digit: "br/" gives br,
            // and a "!" declaration gives an empty name, which breaks nothing.
            qsizetype start = endTag ? 1 : 0, stop = start;
            while (stop < inside.size() && (inside[stop].isLetterOrNumber()))
                ++stop;
            const QString name = inside.mid(start, stop - start).toLower();
            i = close + 1;
            if (!endTag && (name == u"script" || name == u"style")) {
                // The search skips the content whole, so a "<" in a script opens no tag. Without
                // an end tag the rest is dropped.
                const qsizetype end = html.indexOf("</" + name, i, Qt::CaseInsensitive);
                const qsizetype after = end < 0 ? -1 : html.indexOf(u'>', end);
                i = after < 0 ? n : after + 1;
                continue;
            }
            if (breaksParagraph(name)) endParagraph();
            continue;
        }
        if (isHtmlSpace(c)) {
            pendingSpace = true;
            ++i;
            continue;
        }
        if (c == u'&') {
            qsizetype length = 0;
            const QString decoded = decodeReference(html, i, length);
            // An unknown reference falls through and its "&" stays as text.
            if (!decoded.isEmpty()) {
                // A no-break space is laid out as a space, and kept where it stands.
                append(decoded == QChar(0x00A0) ? QStringLiteral(" ") : decoded);
                i += length;
                continue;
            }
        }
        append(c);
        ++i;
    }
    // Text after the last block tag has nothing else to close it.
    endParagraph();
    return paragraphs;
}

QString ArticlePlainText(const QString& html) {
    return ArticleParagraphs(html).join("\n\n");
}

} // namespace store

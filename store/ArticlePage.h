// The article page: the light markup of a deciphered body, the page's eleven lines, and
// writing them as a file in the ANSI code page.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace store {

// Drops the old pages' paragraph attributes and makes every 梦见 bold.
QString MarkUpBody(const QString& body);

// The page's eleven lines: a dashed table with the title above the body. Title and body
// go in as they are, markup included.
QStringList PageLines(const QString& title, const QString& body);

// The lines in the ANSI code page, each ended by CR LF.
QByteArray PageBytes(const QStringList& lines);

// Writes the page into the folder (made when missing) as a new file renamed into place,
// so a link or FIFO at its path is replaced, never written through. A write cut short
// keeps what was written. False when no file could be put in place; nothing is reported.
bool WritePage(const QString& folder, const QString& path, const QByteArray& bytes);

} // namespace store

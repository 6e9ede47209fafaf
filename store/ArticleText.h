// An article's body as the viewer shows it, and the same body as plain text for the
// terminal lookup and the StarDict edition.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

namespace store {

// Deciphers the stored hex body with the key and marks it up as the article page does.
QString ArticleBody(const QString& hexBody, const std::string& key);

// The paragraphs of an article body's HTML as a browser lays them out: tags dropped
// (block elements and <br> end a paragraph, script and style with their content),
// character references decoded, runs of HTML white space made one space, each
// paragraph trimmed, empty ones left out.
QStringList ArticleParagraphs(const QString& html);

// The paragraphs joined by an empty line, without a line break at the end.
QString ArticlePlainText(const QString& html);

} // namespace store

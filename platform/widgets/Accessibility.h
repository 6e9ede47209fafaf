// What a screen reader meets in the window's own kinds of control: the grid as a table
// of its shown columns, and the article view as a document of its plain text.
#pragma once

#include <QString>

class QTextDocument;

namespace platform {

// Installs the accessibility of DBGrid and WebBrowser; once is enough, more is harmless.
void InstallAccessibility();

// The text of a document as a reader should hear it: the blocks in order (a table's
// cells in reading order), one line each, with line breaks kept and the layout's marker
// characters, non-breaking spaces and blank lines dropped.
QString ReadableText(const QTextDocument& document);

} // namespace platform

// File rules for paths that someone else may have put something at: a link, a FIFO, a
// device or a huge file must neither block the program nor redirect what it writes.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// The whole of a regular file (a link is followed to its target), read without ever
// blocking. Nothing for a missing path, a FIFO, a device, a folder or a file larger
// than maxBytes.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes);

// True when the path names a regular file, following links.
bool IsRegularFile(const QString& path);

// True when anything at all is at the path: a file, a folder, a dangling link, a FIFO.
bool PathIsTaken(const QString& path);

// Writes a new regular file at the path: the bytes go into a temporary file beside it
// (the path's name, a dot and six letters or digits), which is then renamed into place.
// Whatever was at the path (a link, a FIFO, an older file) is replaced, never written
// through, and a reader sees no file or a whole one. Where the folder cannot rename, or
// has no room for the temporary's name, the file is written at the path itself, created
// exclusively. With keepPartial, a write that fails part-way still puts what was written
// in place. Returns false, with the reason in error, when the file could not be put in
// place.
bool WriteNewFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                  bool keepPartial = false);

// Removes what a WriteNewFile for this path left behind when its process was killed:
// regular files with a temporary's name beside the path that no running writer holds.
void RemoveStaleTemporaries(const QString& path);

// Makes the path a real folder: a link there is removed first, so that nothing is
// written through it. False when no folder could be made or another kind of file is there.
bool MakeRealFolder(const QString& path);

} // namespace platform

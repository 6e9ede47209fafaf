// Conversions between text and 8-bit strings in the ANSI code page of the system the
// program models: code page 936 (GBK).
#pragma once

#include <QString>
#include <string>

namespace platform {

// Characters that GBK cannot hold become "?".
std::string ToAnsi(const QString& text);
QString FromAnsi(const std::string& bytes);
QString FromAnsi(const QByteArray& bytes);

} // namespace platform

#include "CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

// ICU's GBK converter writes "?" for characters it cannot hold, as code page 936 does.
std::string ToAnsi(const QString& text) {
    QStringEncoder encoder("GBK");
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString FromAnsi(const QByteArray& bytes) {
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

QString FromAnsi(const std::string& bytes) {
    return FromAnsi(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

} // namespace platform

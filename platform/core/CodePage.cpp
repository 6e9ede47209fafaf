#include "platform/core/CodePage.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

namespace {

// ICU's converter skips the default-ignorable characters that it cannot map (direction
// marks, zero widths, variation selectors...) instead of substituting them: the range
// that holds them all.
bool mayBeSkipped(char32_t c) {
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 ||
           (c >= 0x17B4 && c <= 0x17B5) || (c >= 0x180B && c <= 0x180F) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) ||
           c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
           (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

} // namespace

// ICU's GBK converter writes "?" for characters it cannot hold, as code page 936 does,
// except for the invisible ones it drops: those become "?" here.
std::string ToAnsi(const QString& text) {
    QStringEncoder encoder("GBK");
    QByteArray bytes;
    qsizetype from = 0; // text before this is encoded
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const qsizetype width = pair ? 2 : 1;
        if (mayBeSkipped(c)) {
            const QStringView one = QStringView(text).mid(i, width);
            if (QByteArray(QStringEncoder("GBK").encode(one)).isEmpty()) {
                bytes += QByteArray(encoder.encode(QStringView(text).mid(from, i - from)));
                bytes += '?';
                from = i + width;
            }
        }
        i += width - 1;
    }
    bytes += QByteArray(encoder.encode(QStringView(text).mid(from)));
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

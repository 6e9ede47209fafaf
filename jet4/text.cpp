// UTF-8, UTF-16 and the stored forms of text.
#include "jet4/text.h"

#include "jet4/bytes.h"

namespace jet4::detail {

namespace {

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
// Surrogates and values above U+10FFFF are not checked here, so callers must not pass them.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Joins surrogate pairs; a lone surrogate becomes U+FFFD.
class Utf16ToUtf8 {
  public:
    // Keeps a reference, so the string must outlive this object. Call finish() after the last
    // unit, or a high surrogate at the very end is lost.
    explicit Utf16ToUtf8(std::string& out) : out_(out) {}
    void put(char16_t u) {
        if (high_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // Each half gives ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                appendUtf8(out_, 0x10000 + ((char32_t(high_) - 0xD800) << 10) + (u - 0xDC00));
                high_ = 0;
                return;
            }
            // The pending half has no partner. It is replaced first, then u goes through the
            // normal tests below, so u is not lost and may itself become the new pending half.
            appendUtf8(out_, 0xFFFD);
            high_ = 0;
        }
        if (u < 0x80)
            out_.push_back(static_cast<char>(u));
        else if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            appendUtf8(out_, 0xFFFD);
        else
            appendUtf8(out_, u);
    }
    // Ends a pending high surrogate before text is appended directly.
    void flush() {
        if (high_) appendUtf8(out_, 0xFFFD);
        high_ = 0;
    }
    void finish() { flush(); }

  private:
    std::string& out_;
    // Zero means nothing is pending, which cannot clash with a real value because high surrogates
    // start at 0xD800.
    char16_t high_ = 0;
};

} // namespace

namespace {

// The compressed form after its FF FE: 1-byte characters, switching to 2-byte ones and
// back at each 0x00. Runs of ASCII go over in one piece; hex memos are nothing else.
void appendCompressed(const std::uint8_t* data, std::size_t size, std::string& out,
                      Utf16ToUtf8& sink) {
    out.reserve(out.size() + size);
    // Text starts in 1-byte mode. For example 41 00 AC 20 00 42 reads as A, a switch, U+20AC, a
    // switch back, B.
    bool oneByte = true;
    std::size_t i = 0;
    while (i < size) {
        if (oneByte) {
            std::size_t run = i;
            // Unsigned wrap makes one test cover 0x01..0x7F: 0x00 becomes a huge number and 0x80
            // becomes 0x7F, so both end the run.
            while (run < size && data[run] - 1u < 0x7Fu)
                ++run;
            if (run > i) {
                // The run bypasses the sink, so a high surrogate left from an earlier 2-byte
                // stretch must be written out first to keep the order.
                sink.flush();
                out.append(reinterpret_cast<const char*>(data + i), run - i);
                i = run;
                continue;
            }
        }
        const std::uint8_t b = data[i++];
        // In 2-byte mode this looks at the low byte of a unit, so a unit whose low byte is 0x00,
        // such as U+0100, cannot appear there.
        if (b == 0) {
            oneByte = !oneByte;
        } else if (oneByte) {
            // Bytes 0x80..0xFF stand for U+0080..U+00FF and need two bytes of UTF-8, which is why
            // they are not copied with the run.
            sink.put(b);
        } else if (i < size) {
            // A lone last byte in 2-byte mode fails the size test above and is dropped.
            sink.put(static_cast<char16_t>(b | (data[i++] << 8)));
        }
    }
}

// Plain UCS-2LE. Runs of ASCII, such as the longer hex memos, are copied a byte per unit.
void appendPlain(const std::uint8_t* data, std::size_t size, std::string& out, Utf16ToUtf8& sink) {
    // Three bytes per unit is the upper bound, as a surrogate pair takes four bytes for two units.
    out.reserve(out.size() + size / 2 * 3);
    std::size_t i = 0;
    // An odd byte at the end is ignored.
    while (i + 1 < size) {
        std::size_t run = i;
        while (run + 1 < size && data[run + 1] == 0 && data[run] - 1u < 0x7Fu)
            run += 2;
        if (run > i) {
            sink.flush();
            const std::size_t at = out.size();
            out.resize(at + (run - i) / 2);
            char* dst = out.data() + at;
            for (std::size_t j = i; j < run; j += 2)
                *dst++ = static_cast<char>(data[j]);
            i = run;
            continue;
        }
        sink.put(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
        i += 2;
    }
}

} // namespace

// Adds to what out already holds. Empty input adds nothing.
void appendStoredText(const std::uint8_t* data, std::size_t size, std::string& out) {
    Utf16ToUtf8 sink(out);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        appendCompressed(data + 2, size - 2, out, sink);
    else
        appendPlain(data, size, out, sink);
    sink.finish();
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // fail raises an Error, so the code after a call to bad() can rely on the check having passed.
    const auto bad = []() -> void { fail("text is not valid UTF-8"); };
    while (i < text.size()) {
        const auto b0 = static_cast<std::uint8_t>(text[i]);
        char32_t c = 0;
        std::size_t n = 1;
        if (b0 < 0x80) {
            c = b0;
            n = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            c = b0 & 0x1F;
            n = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            c = b0 & 0x0F;
            n = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            c = b0 & 0x07;
            n = 4;
        } else {
            bad();
        }
        // Tested before the loop below reads the following bytes, so a sequence cut off at the end
        // is refused without reading past the text.
        if (i + n > text.size()) bad();
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<std::uint8_t>(text[i + k]);
            if ((b & 0xC0) != 0x80) bad();
            c = (c << 6) | (b & 0x3F);
        }
        static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length and refuses overlong forms: C0 80 decodes to 0,
        // below the 0x80 that two bytes must reach.
        if (c < minimum[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) bad();
        if (c >= 0x10000) {
            // Splits the remaining 20 bits in two: U+1F600 leaves 0xF600, giving D83D and DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += n;
    }
    return out;
}

// Does not fail on bad input. Lone surrogates turn into U+FFFD, so such text does not survive a
// round trip.
std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    Utf16ToUtf8 sink(out);
    for (char16_t u : text)
        sink.put(u);
    sink.finish();
    return out;
}

std::vector<std::uint8_t> encodeStoredText(std::u16string_view text, bool allowCompression) {
    // The two mark bytes only pay off from three characters on: three take 5 bytes instead of 6,
    // while two take 4 either way.
    bool compress = allowCompression && text.size() > 2;
    for (std::size_t i = 0; compress && i < text.size(); ++i)
        compress = text[i] >= 0x01 && text[i] <= 0xFF;
    // Readers take a leading FF FE as the mark of the compressed form.
    if (!compress && !text.empty() && text[0] == 0xFEFF) fail("a text cannot start with U+FEFF");
    std::vector<std::uint8_t> out;
    if (compress) {
        out.reserve(text.size() + 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (char16_t u : text)
            out.push_back(static_cast<std::uint8_t>(u));
    } else {
        out.reserve(text.size() * 2);
        for (char16_t u : text) {
            out.push_back(static_cast<std::uint8_t>(u));
            out.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    return out;
}

} // namespace jet4::detail

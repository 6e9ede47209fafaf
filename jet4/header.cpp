// Page 0: the signature, the version byte and the masked fields.
#include "jet4/header.h"

#include <array>
#include <cmath>
#include <cstring>

#include "jet4/bytes.h"
#include "jet4/format.h"

namespace jet4::detail {

namespace fh = format::header;

namespace {

// Converts page 0 between its stored form and HeaderFields. Both directions pass through
// PlainHeader, which holds the masked range in the clear and applies the same keystream to read or
// to write. readHeader checks the page type, signature and version before it unmasks anything.
// writeHeader builds the clear block first, masks it onto the page in one step, then adds the
// unmasked text and trailer.
const char kSignature[] = "Standard Jet DB";

// The RC4 keystream that masks the header's 128 bytes at 0x18.
const std::array<std::uint8_t, fh::kMaskSize>& headerMask() {
    // RC4 with the fixed key C7 DA 39 6B; no file carries a key of its own.
    static const std::array<std::uint8_t, fh::kMaskSize> mask = [] {
        const std::uint8_t key[4] = {0xC7, 0xDA, 0x39, 0x6B};
        std::array<std::uint8_t, 256> s{};
        for (int i = 0; i < 256; ++i)
            s[i] = static_cast<std::uint8_t>(i);
        // Key scheduling: each entry is swapped with one chosen by the running sum j and the key
        // bytes, repeated every 4 entries.
        for (int i = 0, j = 0; i < 256; ++i) {
            j = (j + s[i] + key[i % 4]) & 0xFF;
            std::swap(s[i], s[j]);
        }
        std::array<std::uint8_t, fh::kMaskSize> out{};
        int i = 0, j = 0;
        for (auto& b : out) {
            // i advances before use, so the first output byte starts from s[1], not s[0].
            i = (i + 1) & 0xFF;
            j = (j + s[i]) & 0xFF;
            std::swap(s[i], s[j]);
            b = s[(s[i] + s[j]) & 0xFF];
        }
        return out;
    }();
    return mask;
}

// The masked part of page 0 in the clear, addressed by page offset.
struct PlainHeader {
    std::array<std::uint8_t, fh::kMaskSize> bytes{};
    // Takes a page offset, not an index: with the mask starting at 0x18, offset 0x6A gives
    // bytes[0x52]. The range is not checked, so the whole field must lie inside the masked block.
    std::uint8_t* at(std::size_t offset) { return bytes.data() + offset - fh::kMaskStart; }
    // XOR is its own inverse, so one routine both masks and unmasks.
    void toggleMask(std::uint8_t* out, const std::uint8_t* in) const {
        const auto& mask = headerMask();
        for (std::size_t i = 0; i < fh::kMaskSize; ++i)
            out[i] = in[i] ^ mask[i];
    }
};

} // namespace

HeaderFields readHeader(const std::uint8_t* page) {
    // sizeof counts the terminating zero, so 16 bytes must match, not just the 15 letters.
    if (page[format::kPageTypeAt] != format::kPageHeader ||
        std::memcmp(page + fh::kSignature, kSignature, sizeof kSignature) != 0)
        fail("not a Jet database (the header signature is missing)");
    if (page[fh::kVersion] != fh::kJet4)
        fail("not an Access 2000 (Jet 4) file: version byte " + std::to_string(page[fh::kVersion]));
    PlainHeader plain;
    plain.toggleMask(plain.bytes.data(), page + fh::kMaskStart);
    HeaderFields fields;
    fields.codePage = load16(plain.at(fh::kCodePage));
    fields.databaseKey = load32(plain.at(fh::kDatabaseKey));
    fields.sortOrder = load32(plain.at(fh::kSortOrder));
    fields.stamp = load16(plain.at(fh::kStamp));
    const std::uint64_t date = load64(plain.at(fh::kCreationDate));
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&fields.creationDate, &date, sizeof date);
    return fields;
}

void writeHeader(std::uint8_t* page, const HeaderFields& fields) {
    page[format::kPageTypeAt] = format::kPageHeader;
    page[format::kPageMarkAt] = format::kPageMark;
    std::memcpy(page + fh::kSignature, kSignature, sizeof kSignature);
    page[fh::kVersion] = fh::kJet4;
    // Starts zeroed, so bytes not set below are stored as the bare keystream.
    PlainHeader plain;
    // Constant in every file examined; its meaning is unknown.
    const std::uint8_t constant[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                     0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                     0x04, 0x00, 0x00, 0x00, 0x05, 0x00};
    std::memcpy(plain.at(fh::kConstant), constant, sizeof constant);
    store16(plain.at(fh::kCodePage), fields.codePage);
    store32(plain.at(fh::kDatabaseKey), fields.databaseKey);
    // An empty password is stored as the mask made from the creation date.
    const auto dateMask =
        static_cast<std::uint32_t>(static_cast<std::int32_t>(std::floor(fields.creationDate)));
    // Repeats the whole day number: 36526.75 floors to 36526 (0x8EAE), stored as AE 8E 00 00 each
    // time before masking.
    for (std::size_t i = 0; i < fh::kPasswordSize; i += 4)
        store32(plain.at(fh::kPassword + i), dateMask);
    store16(plain.at(fh::kStamp), fields.stamp);
    store32(plain.at(fh::kSortOrder), fields.sortOrder);
    std::uint64_t date;
    std::memcpy(&date, &fields.creationDate, sizeof date);
    store64(plain.at(fh::kCreationDate), date);
    // Must follow every store into plain, since later changes would not reach the page.
    plain.toggleMask(page + fh::kMaskStart, plain.bytes.data());
    const std::uint8_t version[] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};
    std::memcpy(page + fh::kVersionText, version, sizeof version);
    const std::uint8_t trailerStart[] = {0x01, 0x01, 0x00, 0x01};
    std::memcpy(page + fh::kTrailer, trailerStart, sizeof trailerStart);
    // Fills the rest of the page with 00 01 pairs; the span must be even, or the last pair would
    // run past the page.
    for (std::size_t i = fh::kTrailer + sizeof trailerStart; i < format::kPageSize; i += 2) {
        page[i] = 0x00;
        page[i + 1] = 0x01;
    }
}

} // namespace jet4::detail

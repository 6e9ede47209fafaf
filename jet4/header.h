// Page 0, the database header: the fields the reader takes from it and the writer puts
// into it, behind the fixed mask over its 128 bytes at 0x18.
#pragma once

#include <cstdint>

namespace jet4::detail {

struct HeaderFields {
    std::uint16_t codePage = 0;
    std::uint32_t databaseKey = 0; // non-zero: encrypted
    std::uint32_t sortOrder = 0;   // LCID in the low 16 bits
    double creationDate = 0;       // days since 1899-12-30
    std::uint16_t stamp = 0;       // the 2 bytes at 0x6A
};

// Checks the signature and the version byte of a whole page 0 and unmasks its fields;
// throws Error for another kind of file.
HeaderFields readHeader(const std::uint8_t* page);

// Fills page 0 (zeroed, kPageSize bytes) for these fields and an empty password.
void writeHeader(std::uint8_t* page, const HeaderFields& fields);

} // namespace jet4::detail

// Damaged, truncated and hostile files end in jet4::Error, never in a crash or a hang.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/jet4/ProgramRoad.h"
#include "tests/jet4/TestSupport.h"
#include "tools/mkdb/ArticleDatabase.h"

using namespace jet4test;

namespace {

// Walks every table the way the program does, then reads every value of every table;
// reports "ok", "error", or a foreign exception or disagreement.
std::string outcome(const Bytes& bytes) {
    // Handlers are tried in order, so a jet4::Error stops at the first one and only other types
    // reach the second. Both kinds of failure begin with "foreign", the prefix the random and
    // fuzzer tests look for.
    try {
        const auto db = jet4::Database::fromBytes(bytes);
        auto names = db.tableNames();
        for (const auto& name : db.systemTableNames())
            names.push_back(name);
        for (const auto& name : names) {
            const std::string problem = walkAsTheProgramDoes(db.table(name));
            if (!problem.empty()) return "foreign: " + problem;
        }
        readEverything(db);
        return "ok";
    } catch (const jet4::Error&) {
        return "error";
    } catch (const std::exception& e) {
        return std::string("foreign exception: ") + e.what();
    }
}

// Walks every memo of Article the way the list does before it defers them.
std::string checkOutcome(const Bytes& bytes) {
    // Unlike outcome(), this has no handler for other exceptions: one would leave the function and
    // fail the running test. Column 2 is the memo, and only the rows of Article are visited.
    try {
        const auto db = jet4::Database::fromBytes(bytes);
        db.table("Article").scan([](const jet4::RowView& r) { r.checkText(2); });
        return "ok";
    } catch (const jet4::Error&) {
        return "error";
    }
}

const Bytes& sample() {
    static const Bytes bytes = mkdb::writeArticleDatabase(boundaryRows(), 1);
    return bytes;
}

// articlePage is a page number, to be multiplied by kPage; the other three are byte offsets into
// the whole file.
struct Located {
    std::uint32_t articlePage;
    std::size_t ownedMapRow; // byte offset of the owned-pages map row
    std::size_t chainField;  // byte offset of the 9664-digit body's memo field
    std::size_t singleField; // byte offset of a one-row memo field
};

// Finds the structures the mutations below aim at, from the raw bytes.
Located locate(const Bytes& bytes) {
    const auto db = jet4::Database::fromBytes(bytes);
    const auto table = db.table("Article");
    Located l{};
    l.articlePage = table.definitionPage();
    // The pointer holds the page in its upper 24 bits and the row in the low 8: 0x00000501 is row
    // 1 of page 5.
    const std::uint32_t map = u32(bytes, l.articlePage * kPage + 0x37);
    l.ownedMapRow = rowBounds(bytes, map >> 8, map & 0xFF).first;
    table.scan([&](const jet4::RowView& r) {
        const auto [begin, end] = rowBounds(bytes, r.page(), r.rowNumber());
        // Counting back from the row's end: one byte of null mask, two of variable-column count,
        // two for the title's offset, then the memo's offset and the offset where the data ends.
        // Offsets are relative to the start of the row.
        const std::size_t memoAt = u16(bytes, end - 1 - 2 - 2 - 2);
        const std::size_t eod = u16(bytes, end - 1 - 2 - 2 - 4);
        if (eod == memoAt) return;
        const std::uint32_t word = u32(bytes, begin + memoAt);
        // The top two bits tell the storage kind and the lower 30 the length in bytes; 9664 digits
        // at two bytes each make 19328. Kind 1 is a memo in a single row, and the last such row
        // found wins.
        if ((word & 0x3FFFFFFF) == 19328) l.chainField = begin + memoAt;
        if (word >> 30 == 1) l.singleField = begin + memoAt;
    });
    return l;
}

} // namespace

TEST(Damage, TruncatedAtEveryPageBoundary) {
    const Bytes& full = sample();
    ASSERT_EQ(outcome(full), "ok");
    // Starts with no pages at all and stops one short of the full file, so even the loss of the
    // last page alone must be noticed.
    for (std::size_t pages = 0; pages < full.size() / kPage; ++pages) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(pages * kPage));
        EXPECT_EQ(outcome(cut), "error") << pages << " pages";
    }
}

TEST(Damage, HeaderProblems) {
    // The key byte is flipped with XOR, so it changes whatever it held before.
    const struct {
        const char* what;
        std::function<void(Bytes&)> mutate;
    } cases[] = {
        {"zeroed page 0", [](Bytes& b) { std::fill(b.begin(), b.begin() + kPage, 0); }},
        {"version byte 0 (Jet 3)", [](Bytes& b) { b[0x14] = 0x00; }},
        {"version byte 2 (ACE)", [](Bytes& b) { b[0x14] = 0x02; }},
        {"no signature", [](Bytes& b) { b[4] = 'X'; }},
        {"a database key (encryption)", [](Bytes& b) { b[0x3E] ^= 0x01; }},
        {"a byte past the last page", [](Bytes& b) { b.push_back(0); }},
        {"a byte short of the last page", [](Bytes& b) { b.pop_back(); }},
        {"an empty file", [](Bytes& b) { b.clear(); }},
    };
    for (const auto& c : cases) {
        Bytes b = sample();
        c.mutate(b);
        EXPECT_EQ(outcome(b), "error") << c.what;
    }
}

TEST(Damage, PointersPastTheEndOrInCircles) {
    const Bytes& original = sample();
    const Located at = locate(original);
    // Zero means that locate() found no such field. The mutations below would then hit the start
    // of the file and test something else.
    ASSERT_NE(at.chainField, 0u);
    ASSERT_NE(at.singleField, 0u);
    const std::uint32_t end = static_cast<std::uint32_t>(original.size() / kPage);
    // Pointers are packed as in locate(): end << 8 is row 0 of the first page that does not exist.
    // Page 2 exists but holds the catalog definition, not a bitmap. Setting 0xC0 in the field's
    // top byte gives storage kind 3, while the length 0x3FFFFFFF leaves kind 0, so that field
    // still counts as a chain.
    const struct {
        const char* what;
        std::function<void(Bytes&)> mutate;
    } cases[] = {
        {"owned-pages map names a bitmap page past the end",
         [&](Bytes& b) { put32(b, at.ownedMapRow + 1, end + 5); }},
        {"owned-pages map names a page that is not a bitmap",
         [&](Bytes& b) { put32(b, at.ownedMapRow + 1, 2); }},
        {"table definition points at a map on a page past the end",
         [&](Bytes& b) { put32(b, at.articlePage * kPage + 0x37, (end + 1) << 8); }},
        {"table definition continues past the end",
         [&](Bytes& b) { put32(b, at.articlePage * kPage + 4, end); }},
        {"table definition continues into itself",
         [&](Bytes& b) { put32(b, at.articlePage * kPage + 4, at.articlePage); }},
        {"memo row on a page past the end",
         [&](Bytes& b) { put32(b, at.singleField + 4, end << 8); }},
        {"memo row that does not exist", [&](Bytes& b) { b[at.singleField + 4] = 200; }},
        {"memo longer than its row",
         [&](Bytes& b) { put32(b, at.singleField, u32(b, at.singleField) + 1); }},
        {"memo of an unknown storage type", [&](Bytes& b) { b[at.singleField + 3] |= 0xC0; }},
        {"memo chain longer than the file", [&](Bytes& b) { put32(b, at.chainField, 0x3FFFFFFF); }},
        {"memo chain that loops back to its start",
         [&](Bytes& b) {
             // Walk to the last chunk and point it at the first.
             const std::uint32_t first = u32(b, at.chainField + 4);
             std::uint32_t link = first;
             std::size_t last = 0;
             // Each chunk starts with the pointer to the next, and 0 ends the chain. The bound
             // stops the walk; whatever chunk it has reached by then can still close a loop.
             for (int i = 0; i < 10 && link; ++i) {
                 last = rowBounds(b, link >> 8, link & 0xFF).first;
                 link = u32(b, last);
             }
             // The memo's length is unchanged and the chunks already supply it, so the false link
             // at the end is what the reader has to notice.
             put32(b, last, first);
         }},
        {"memo chain cut short",
         [&](Bytes& b) {
             const std::uint32_t first = u32(b, at.chainField + 4);
             // The chain now ends after its first chunk while the field still promises 19328
             // bytes.
             put32(b, rowBounds(b, first >> 8, first & 0xFF).first, 0);
         }},
    };
    // The check without decoding finds the same faults as reading the text.
    ASSERT_EQ(checkOutcome(original), "ok");
    jet4::Database::fromBytes(original).table("Article").scan([](const jet4::RowView& r) {
        std::string text;
        EXPECT_EQ(r.checkText(2), r.appendText(2, text));
        EXPECT_EQ(r.checkText(1), r.appendText(1, text));
        EXPECT_THROW(r.checkText(0), jet4::Error); // a number is not text
    });
    for (const auto& c : cases) {
        Bytes b = original;
        c.mutate(b);
        EXPECT_EQ(outcome(b), "error") << c.what;
        EXPECT_EQ(checkOutcome(b), "error") << c.what << " (check only)";
    }
}

TEST(Damage, MissingTableOrCatalogColumn) {
    const auto db = jet4::Database::fromBytes(sample());
    EXPECT_THROW(db.table("Articles"), jet4::Error);
    EXPECT_THROW(db.table(""), jet4::Error);
    EXPECT_NO_THROW(db.table("ARTICLE")); // names match without regard to case
    // Rename the catalog's Name column: the catalog can no longer be read.
    Bytes b = sample();
    // The length is given because the literal holds zero bytes: the name is UTF-16LE, and a plain
    // C string would end after the N.
    const std::string name = std::string("N\0a\0m\0e\0", 8);
    const auto tdef = b.begin() + 2 * kPage;
    const auto it = std::search(tdef, tdef + kPage, name.begin(), name.end());
    ASSERT_NE(it, tdef + kPage);
    *(it + 2) = 'x';
    EXPECT_EQ(outcome(b), "error");
    // A row asked for a column it does not have.
    db.table("Article").scan([](const jet4::RowView& r) {
        EXPECT_THROW(r.value(3), jet4::Error);
        EXPECT_THROW(r.isNull(99), jet4::Error);
    });
}

TEST(Damage, MalformedRowsAndPages) {
    const Bytes& original = sample();
    const auto db = jet4::Database::fromBytes(original);
    const auto table = db.table("Article");
    const std::uint32_t dataPage = table.dataPages().front();
    const std::size_t base = dataPage * kPage;
    const struct {
        const char* what;
        std::function<void(Bytes&)> mutate;
    } cases[] = {
        {"data page claims more rows than fit",
         [&](Bytes& b) {
             // 0x07FF is 2047 rows. Their two-byte offsets start at byte 14 and would reach to
             // 4108, past the 4096 bytes of a page.
             b[base + 12] = 0xFF;
             b[base + 13] = 0x07;
         }},
        {"row offset before the offset table",
         [&](Bytes& b) {
             b[base + 14] = 2;
             b[base + 15] = 0;
         }},
        {"rows overlap backwards",
         [&](Bytes& b) {
             // The second row's offset becomes 0x0FFF, or 4095. Rows fill a page from its end
             // downwards, so this one has to start below the first.
             b[base + 16] = 0xFF;
             b[base + 17] = 0x0F;
         }},
        {"data page of another table", [&](Bytes& b) { put32(b, base + 4, 3); }},
        {"data page replaced by zeros",
         [&](Bytes& b) {
             std::fill(b.begin() + static_cast<std::ptrdiff_t>(base),
                       b.begin() + static_cast<std::ptrdiff_t>(base + kPage), 0);
         }},
        {"row claims 60000 columns",
         [&](Bytes& b) {
             const auto [begin, end] = rowBounds(b, dataPage, 1);
             // 60000 is 0xEA60, stored low byte first.
             b[begin] = 0x60;
             b[begin + 1] = 0xEA;
         }},
        {"variable offsets out of order",
         [&](Bytes& b) {
             const auto [begin, end] = rowBounds(b, dataPage, 2);
             b[end - 1 - 2 - 2] = 0xF0; // the title's offset, past the row
         }},
        {"catalog definition replaced by a data page", [&](Bytes& b) { b[2 * kPage] = 0x01; }},
    };
    for (const auto& c : cases) {
        Bytes b = original;
        c.mutate(b);
        EXPECT_EQ(outcome(b), "error") << c.what;
    }
}

// Random damage anywhere: each mutant is read fully and must end in success or Error.
// Run under the sanitizer build this also checks that no read leaves its buffer.
TEST(Damage, RandomMutationsEndInErrorOrSuccess) {
    const Bytes original = mkdb::writeArticleDatabase({{1, std::string("abc"), hexDigits(40)},
                                                       {-7, std::string("梦"), hexDigits(3000)},
                                                       {9, std::nullopt, hexDigits(200)}},
                                                      3);
    // The standard fixes this generator's output for a given seed, so the round number in a
    // failure message leads to the same mutant again.
    std::mt19937 random(1234);
    std::size_t errors = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes b = original;
        for (unsigned k = 0, n = 1 + random() % 8; k < n; ++k) {
            // Mostly page headers and the rows at page ends, where the structure is.
            const std::size_t page = random() % (b.size() / kPage);
            // About half the hits land in bytes 0 to 63 of the page, the others in its last 256
            // bytes, 3840 to 4095.
            const std::size_t offset = random() % 2 ? random() % 64 : kPage - 1 - random() % 256;
            b[page * kPage + offset] = static_cast<std::uint8_t>(random());
        }
        const std::string result = outcome(b);
        // rfind at position 0 tests for a prefix: it gives 0 for a result that starts with
        // "foreign" and npos for any other.
        ASSERT_NE(result.rfind("foreign", 0), 0u) << result << " in round " << round;
        errors += result == "error";
    }
    EXPECT_GT(errors, 0u);
}

// Inputs the fuzzer once found troublesome, kept as regression cases.
TEST(Damage, FuzzerFindings) {
    const std::filesystem::path folder = JET4_REGRESSIONS;
    // Iterating over a missing folder would throw. The README shows that the path is right even
    // when the folder holds no inputs.
    ASSERT_TRUE(std::filesystem::exists(folder / "README.md")) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string()[0] == '.' ||
            entry.path().extension() == ".md")
            continue;
        const std::string result = outcome(readFile(entry.path()));
        EXPECT_NE(result.rfind("foreign", 0), 0u) << entry.path() << ": " << result;
    }
}

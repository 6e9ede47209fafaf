// Writing indexes: the key bytes of each row, the tree of leaf and node pages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "jet4/plan.h"
#include "jet4/text.h"

namespace jet4::detail {

namespace fi = format::index;

namespace {

// Index bytes of a text as the engine writes them for ASCII names, in the sort orders
// 1033 and 2052 alike: one code per character (two for the underscore), then 01 00.
// Every code was read from the keys of engine-made files (see README); upper and lower
// case share a code. A character without a known code is refused rather than guessed.
std::optional<std::array<std::uint8_t, 2>> textKeyCode(char16_t c) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    static constexpr std::uint8_t kLetters[26] = {
        0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
        0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x00, 0x00, 0x75, 0x76, 0x00};
    static constexpr std::uint8_t kDigits[10] = {0x00, 0x38, 0x3A, 0x3C, 0x3E,
                                                 0x00, 0x00, 0x00, 0x00, 0x00};
    std::uint8_t code = 0;
    if (c >= u'a' && c <= u'z') code = kLetters[c - u'a'];
    if (c >= u'0' && c <= u'9') code = kDigits[c - u'0'];
    if (c == u'_') return std::array<std::uint8_t, 2>{0x2B, 0x03};
    if (code == 0) return std::nullopt;
    return std::array<std::uint8_t, 2>{code, 0x00};
}

void appendTextKey(Bytes& key, const std::u16string& text) {
    for (char16_t c : text) {
        const auto code = textKeyCode(c);
        if (!code) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
            fail(std::string("no index key is known for the character U+") + hex);
        }
        key.push_back((*code)[0]);
        if ((*code)[1]) key.push_back((*code)[1]);
    }
    key.push_back(0x01);
    key.push_back(0x00);
}

// Ascending keys: a present or NULL mark, then the value with its sign bit flipped,
// big-endian, so that byte order is value order.
Bytes indexKey(const TablePlan& plan, const IndexDef& index, std::size_t row,
               const PageResolver& pages) {
    Bytes key;
    for (int column : index.columns) {
        const ColumnDef& c = plan.layout->columns[static_cast<std::size_t>(column)];
        const Cell& cell = plan.layout->rows[row][static_cast<std::size_t>(column)];
        if (cell.kind == Cell::Kind::Null) {
            key.push_back(fi::kNull);
            continue;
        }
        key.push_back(fi::kPresent);
        const std::string at = "index " + utf16ToUtf8(index.name);
        switch (c.type) {
        case ColumnType::Byte:
            appendBigEndian(key, static_cast<std::uint64_t>(integerOf(cell, pages, at)), 1);
            break;
        case ColumnType::Int:
            appendBigEndian(key, static_cast<std::uint16_t>(integerOf(cell, pages, at)) ^ 0x8000u,
                            2);
            break;
        case ColumnType::Long:
            appendBigEndian(
                key, static_cast<std::uint32_t>(integerOf(cell, pages, at)) ^ 0x80000000u, 4);
            break;
        case ColumnType::Text:
            appendTextKey(key, cell.text);
            break;
        default:
            fail(at + ": columns of this type cannot be indexed by this writer");
        }
    }
    return key;
}

void sortEntries(const TablePlan& plan, IndexPlan& ix, const PageResolver& pages) {
    const IndexDef& def = *ix.def;
    for (std::size_t r = 0; r < plan.rows.size(); ++r)
        ix.entries.push_back({indexKey(plan, def, r, pages), r});
    std::stable_sort(ix.entries.begin(), ix.entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.key < b.key; });
    if (def.flags & 0x01)
        for (std::size_t i = 1; i < ix.entries.size(); ++i)
            if (ix.entries[i].key == ix.entries[i - 1].key)
                fail("table " + plan.layout->name + ": the unique index " + utf16ToUtf8(def.name) +
                     " would hold the same value twice");
}

// Leaves filled in order; returns their node numbers.
std::vector<int> packLeaves(IndexPlan& ix) {
    std::vector<int> leaves;
    std::size_t used = fi::kSpace;
    for (std::size_t e = 0; e < ix.entries.size(); ++e) {
        const std::size_t size = ix.entries[e].key.size() + 4;
        if (used + size > fi::kSpace) {
            ix.nodes.push_back({});
            leaves.push_back(static_cast<int>(ix.nodes.size() - 1));
            used = 0;
        }
        ix.nodes.back().items.push_back(e);
        used += size;
    }
    if (leaves.empty()) {
        ix.nodes.push_back({});
        leaves.push_back(0);
    }
    return leaves;
}

// Bytes of the node entry for a child: its last key, the row pointer and the child page.
std::size_t nodeEntrySize(const IndexPlan& ix, int node) {
    while (ix.nodes[static_cast<std::size_t>(node)].level > 0)
        node = static_cast<int>(ix.nodes[static_cast<std::size_t>(node)].items.back());
    const auto& leaf = ix.nodes[static_cast<std::size_t>(node)];
    return ix.entries[leaf.items.back()].key.size() + 4 + 4;
}

// Node levels above the leaves up to one root. A node entry repeats the last entry of its
// child plus the child's page; the last leaf has no entry and hangs from the right edge
// as the tail.
int buildNodes(IndexPlan& ix, std::vector<int> level) {
    for (int depth = 1; level.size() > 1; ++depth) {
        std::vector<int> children = level;
        if (depth == 1) children.pop_back(); // the tail leaf
        std::vector<int> parents;
        std::size_t used = fi::kSpace;
        for (int child : children) {
            const std::size_t size = nodeEntrySize(ix, child);
            if (used + size > fi::kSpace) {
                IndexNode node;
                node.level = depth;
                ix.nodes.push_back(node);
                parents.push_back(static_cast<int>(ix.nodes.size() - 1));
                used = 0;
            }
            ix.nodes.back().items.push_back(static_cast<std::size_t>(child));
            used += size;
        }
        level = parents;
    }
    return level.back();
}

// Links along each level, the right edge, and the page order with the root first.
void linkLevels(IndexPlan& ix) {
    std::map<int, std::vector<int>> byLevel;
    for (std::size_t i = 0; i < ix.nodes.size(); ++i)
        byLevel[ix.nodes[i].level].push_back(static_cast<int>(i));
    for (auto& [lvl, ids] : byLevel)
        for (std::size_t k = 0; k < ids.size(); ++k) {
            IndexNode& node = ix.nodes[static_cast<std::size_t>(ids[k])];
            node.prev = k > 0 ? ids[k - 1] : -1;
            node.next = k + 1 < ids.size() ? ids[k + 1] : -1;
            node.rightmost = k + 1 == ids.size();
        }
    ix.pageOrder.push_back(ix.root);
    for (std::size_t i = 0; i < ix.nodes.size(); ++i)
        if (static_cast<int>(i) != ix.root) ix.pageOrder.push_back(static_cast<int>(i));
}

// Full leaf entries: the key, then the row's page (3 bytes) and row, big-endian.
std::vector<Bytes> leafEntries(const TablePlan& plan, const IndexPlan& ix) {
    std::vector<Bytes> full;
    for (const auto& e : ix.entries) {
        Bytes b = e.key;
        const RowImage& row = plan.rows[e.row];
        appendBigEndian(b, row.page, 3);
        b.push_back(static_cast<std::uint8_t>(row.row));
        full.push_back(std::move(b));
    }
    return full;
}

// The last full entry under each node, for the node entries above it.
std::vector<const Bytes*> lastEntries(const IndexPlan& ix, const std::vector<Bytes>& full) {
    std::vector<const Bytes*> last(ix.nodes.size(), nullptr);
    for (std::size_t i = 0; i < ix.nodes.size(); ++i)
        if (ix.nodes[i].level == 0 && !ix.nodes[i].items.empty())
            last[i] = &full[ix.nodes[i].items.back()];
    for (int lvl = 1;; ++lvl) {
        bool any = false;
        for (std::size_t i = 0; i < ix.nodes.size(); ++i)
            if (ix.nodes[i].level == lvl) {
                any = true;
                last[i] = last[ix.nodes[i].items.back()];
            }
        if (!any) return last;
    }
}

void fillIndexPage(std::uint8_t* p, const IndexPlan& ix, const IndexNode& node, std::uint32_t owner,
                   std::uint32_t tail, const std::vector<Bytes>& full,
                   const std::vector<const Bytes*>& last) {
    p[format::kPageTypeAt] = node.level == 0 ? format::kPageIndexLeaf : format::kPageIndexNode;
    p[format::kPageMarkAt] = format::kPageMark;
    store32(p + fi::kOwner, owner);
    const auto pageOf = [&](int n) {
        return n < 0 ? 0u : ix.nodes[static_cast<std::size_t>(n)].page;
    };
    store32(p + fi::kPrevPage, pageOf(node.prev));
    store32(p + fi::kNextPage, pageOf(node.next));
    store32(p + fi::kTailPage, node.level > 0 && node.rightmost ? tail : 0);
    store16(p + fi::kPrefixLength, 0);
    p[fi::kLevel] = static_cast<std::uint8_t>(node.level);
    std::size_t offset = 0;
    for (std::size_t item : node.items) {
        Bytes entry;
        if (node.level == 0) {
            entry = full[item];
        } else {
            entry = *last[item];
            appendBigEndian(entry, ix.nodes[item].page, 4);
        }
        std::memcpy(p + fi::kEntries + offset, entry.data(), entry.size());
        offset += entry.size();
        // Mark where the next entry starts, or where the data ends.
        p[fi::kBitmap + offset / 8] =
            static_cast<std::uint8_t>(p[fi::kBitmap + offset / 8] | (1u << (offset % 8)));
    }
    store16(p + fi::kFreeSpace, static_cast<std::uint16_t>(fi::kSpace - offset));
}

} // namespace

void planIndex(TablePlan& plan, IndexPlan& ix, const PageResolver& pages) {
    sortEntries(plan, ix, pages);
    const std::vector<int> leaves = packLeaves(ix);
    ix.finalLeaf = leaves.back();
    ix.root = buildNodes(ix, leaves);
    linkLevels(ix);
}

void writeIndex(const TablePlan& plan, const IndexPlan& ix, PageImages& out) {
    const std::vector<Bytes> full = leafEntries(plan, ix);
    const std::vector<const Bytes*> last = lastEntries(ix, full);
    const std::uint32_t tail = ix.nodes[static_cast<std::size_t>(ix.finalLeaf)].page;
    for (const IndexNode& node : ix.nodes)
        fillIndexPage(out.at(node.page), ix, node, plan.definitionPage, tail, full, last);
}

} // namespace jet4::detail

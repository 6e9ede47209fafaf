// Writing memo and OLE values: in the row up to 64 bytes, on one LVAL row up to 4076,
// as a chain of 4072-byte chunks beyond.
#include <algorithm>

#include "jet4/plan.h"

namespace jet4::detail {

namespace lv = format::longValue;

Bytes longValueField(Bytes data, TablePlan& plan, int column, RowImage& image) {
    Bytes field(lv::kHeader, 0);
    const std::size_t length = data.size();
    if (length > lv::kLengthMask) fail("a long value is too long");
    auto& rows = plan.lval[column];
    const auto word = static_cast<std::uint32_t>(length);
    if (length <= lv::kInlineMax) {
        store32(field.data() + lv::kLengthWord, word | lv::kInline);
        field.insert(field.end(), data.begin(), data.end());
        return field;
    }
    image.links.push_back({0, column, static_cast<int>(rows.size())});
    if (length <= lv::kSingleMax) {
        store32(field.data() + lv::kLengthWord, word | lv::kSingle);
        rows.push_back({std::move(data)});
        return field;
    }
    store32(field.data() + lv::kLengthWord, word);
    for (std::size_t at = 0; at < length; at += lv::kChainChunk) {
        const std::size_t take = std::min(lv::kChainChunk, length - at);
        LvalRow chunk;
        chunk.bytes.assign(lv::kChainLink, 0);
        chunk.bytes.insert(chunk.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + take));
        if (at + take < length) chunk.next = static_cast<int>(rows.size() + 1);
        rows.push_back(std::move(chunk));
    }
    return field;
}

// First fit over the most recent pages: LVAL rows need no order.
void packLvalPages(TablePlan& plan) {
    constexpr std::size_t kWindow = 16;
    for (auto& [column, rows] : plan.lval) {
        auto& pages = plan.lvalPages[column];
        std::vector<std::size_t> used;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::size_t need = rows[r].bytes.size() + 2;
            std::size_t chosen = pages.size();
            for (std::size_t p = pages.size() > kWindow ? pages.size() - kWindow : 0;
                 p < pages.size(); ++p)
                if (pages[p].size() < format::data::kMaxRows &&
                    format::data::kRowTable + used[p] + need <= format::kPageSize) {
                    chosen = p;
                    break;
                }
            if (chosen == pages.size()) {
                pages.emplace_back();
                used.push_back(0);
            }
            pages[chosen].push_back(r);
            used[chosen] += need;
        }
    }
}

void linkLongValues(TablePlan& plan) {
    for (auto& [column, rows] : plan.lval)
        for (auto& r : rows)
            if (r.next >= 0)
                store32(r.bytes.data(), rows[static_cast<std::size_t>(r.next)].pointer());
    for (auto& row : plan.rows)
        for (const auto& link : row.links)
            store32(row.bytes.data() + link.at,
                    plan.lval[link.column][static_cast<std::size_t>(link.lval)].pointer());
}

} // namespace jet4::detail

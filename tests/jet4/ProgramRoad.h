// The road the program takes through a table, shared by the damage tests and the fuzz
// target: a scan that reads the short columns and only checks each memo (checkText),
// then every row found read again by its place (readRow) with its memos decoded.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "jet4/jet4.h"

namespace jet4test {

// Empty when the road ends well or in a jet4::Error during the scan. Otherwise says how
// the second pass failed or disagreed with the first: a row the scan accepted must read
// back by its place, with the same values and the same memos present.
inline std::string walkAsTheProgramDoes(const jet4::Table& table) {
    const auto& columns = table.columns();
    struct Found {
        std::uint32_t page;
        unsigned row;
        std::vector<jet4::Value> values; // the short columns
        std::vector<bool> memos;
    };
    const auto shortValues = [&](const jet4::RowView& row) {
        std::vector<jet4::Value> out;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].type != jet4::ColumnType::Memo) out.push_back(row.value(i));
        return out;
    };
    const auto same = [](const std::vector<jet4::Value>& a, const std::vector<jet4::Value>& b) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].kind != b[i].kind || a[i].integer != b[i].integer || a[i].text != b[i].text ||
                std::bit_cast<std::uint64_t>(a[i].real) != std::bit_cast<std::uint64_t>(b[i].real))
                return false;
        return a.size() == b.size();
    };
    std::vector<Found> found;
    try {
        table.scan([&](const jet4::RowView& row) {
            Found f{row.page(), row.rowNumber(), shortValues(row), {}};
            for (std::size_t i = 0; i < columns.size(); ++i)
                if (columns[i].type == jet4::ColumnType::Memo) f.memos.push_back(row.checkText(i));
            found.push_back(std::move(f));
        });
    } catch (const jet4::Error&) {
        return {};
    }
    for (const auto& f : found) {
        const std::string where = "row " + std::to_string(f.row) + " of page " +
                                  std::to_string(f.page) + " of '" + table.name() + "'";
        std::string problem;
        try {
            table.readRow(f.page, f.row, [&](const jet4::RowView& view) {
                if (view.page() != f.page || view.rowNumber() != f.row)
                    problem = "read back from another place";
                else if (!same(shortValues(view), f.values))
                    problem = "read back with other values";
                std::size_t k = 0;
                std::string text;
                for (std::size_t i = 0; i < columns.size() && problem.empty(); ++i)
                    if (columns[i].type == jet4::ColumnType::Memo &&
                        view.appendText(i, text) != f.memos[k++])
                        problem = "read back with a memo present where the scan had none, or none "
                                  "where it had one";
            });
        } catch (const jet4::Error& e) {
            problem = std::string("passed the scan but not readRow: ") + e.what();
        }
        if (!problem.empty()) return where + " " + problem;
    }
    return {};
}

} // namespace jet4test

/*
 * Inner-joins two geometry tables on equal key values. key_join collects matching (left row, right
 * row) index pairs, and joined builds the output by taking those rows from each side's columns.
 * Pairs come out in left-row order, and each left row's matches follow in right-row order. There
 * are three matching paths: a chained hash index when the single key column is integer on both
 * sides, a hash map of normalised Values for any other single key, and an ordered map over whole
 * key lists from row_keys for several keys. A row whose key is missing matches nothing on any
 * path.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>

#include "support/error.h"
#include "geometry/geometry_table.h"

namespace vantrel {

namespace {

// Whole-valued reals become integers so that 5 and 5.0 meet; NaN is missing.
Value normalised(Value v)
{
    // Only doubles are changed. For example, 5.0 becomes 5 and 5.5 stays 5.5. An infinity, or
    // 1e19, stays a double, because the bound keeps the cast inside the int64 range.
    if (const auto* d = std::get_if<double>(&v)) {
        if (std::isnan(*d)) return std::monostate{};
        if (std::trunc(*d) == *d && std::fabs(*d) < 9.2e18) return static_cast<std::int64_t>(*d);
    }
    return v;
}

// The key of each row; nullopt when one of its values is missing.
std::vector<std::optional<std::vector<Value>>> row_keys(const GeometryTable& table, const std::vector<std::string>& keys)
{
    // Every key column is resolved and checked before the row loop, so a geometry key throws
    // before any row is read.
    std::vector<const Column*> columns;
    for (const std::string& k : keys) {
        const Column& c = table.column(k);
        if (c.type() == ColumnType::Geometry) throw Error("Cannot join on the geometry column");
        columns.push_back(&c);
    }
    // Every row starts as nullopt and only complete keys are filled in, so a key with any missing
    // part is left out of matching entirely.
    std::vector<std::optional<std::vector<Value>>> out(table.row_count());
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        std::vector<Value> key;
        bool complete = true;
        for (const Column* c : columns) {
            key.push_back(normalised(c->value(r)));
            complete = complete && !std::holds_alternative<std::monostate>(key.back());
        }
        if (complete) out[r] = std::move(key);
    }
    return out;
}

// The joined table of the matching row pairs.
GeometryTable joined(const GeometryTable& left, const GeometryTable& right, const std::vector<std::string>& keys,
                     const std::vector<std::size_t>& left_rows, const std::vector<std::size_t>& right_rows)
{
    // The output has one row per pair, and every left column is taken in pair order, including the
    // left's key columns and geometry.
    GeometryTable out(left_rows.size());
    for (const Column& c : left.columns()) out.add_column(c.take(left_rows));
    bool right_geometry = false;
    for (const Column& c : right.columns()) {
        // The right's key columns are dropped because the left's copy is kept; after a 5 / 5.0
        // match, the left's value is the one that appears.
        if (std::find(keys.begin(), keys.end(), c.name()) != keys.end()) continue;
        // When both sides have geometry, only the left's survives.
        if (c.type() == ColumnType::Geometry && left.has_geometry()) continue;
        // Any other name found on both sides is refused rather than renamed or overwritten.
        if (out.has_column(c.name())) throw Error("Column " + c.name() + " is on both sides of a key join");
        out.add_column(c.take(right_rows));
        right_geometry = right_geometry || c.type() == ColumnType::Geometry;
    }
    // The CRS follows whichever side's geometry reached the output; with no geometry at all, none
    // is set.
    if (left.has_geometry()) {
        out.set_crs(left.crs());
    } else if (right_geometry) {
        out.set_crs(right.crs());
    }
    return out;
}

}  // namespace

GeometryTable key_join(const GeometryTable& left, const GeometryTable& right, const std::vector<std::string>& keys)
{
    if (keys.empty()) throw Error("A key join needs at least one key column");
    std::vector<std::size_t> left_rows;
    std::vector<std::size_t> right_rows;
    if (keys.size() == 1) {
        // One key column, as every join of a run has: hashed single values
        // meet exactly as the general key lists below do.
        const Column& left_column = left.column(keys[0]);
        const Column& right_column = right.column(keys[0]);
        if (left_column.type() == ColumnType::Geometry || right_column.type() == ColumnType::Geometry)
            throw Error("Cannot join on the geometry column");
        // Only integer-on-both-sides takes this path. An integer key against a real key goes to
        // the Value path below, where normalisation lets 5 meet 5.0.
        if (left_column.type() == ColumnType::Integer && right_column.type() == ColumnType::Integer) {
            // Integers meet as themselves: no Value per row. Each key's right
            // rows are chained in their order.
            const std::vector<std::int64_t>& left_keys = left_column.integer_values();
            const std::vector<std::int64_t>& right_keys = right_column.integer_values();
            // first_and_last maps each key to its first and last right row, and next[r] links a
            // row to the following row with the same key, with kNoRow ending the chain. For right
            // keys 7, 3, 7: first_and_last[7] = (0, 2), next[0] = 2 and next[2] = kNoRow.
            std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> first_and_last;
            first_and_last.reserve(right.row_count());
            std::vector<std::size_t> next(right.row_count(), kNoRow);
            for (std::size_t r = 0; r < right.row_count(); ++r) {
                if (right_column.is_missing(r)) continue;
                // On first sight of a key, both ends are set to r; later rows are appended after
                // the current last row, so each chain stays in ascending row order.
                const auto [at, added] = first_and_last.try_emplace(right_keys[r], r, r);
                if (!added) {
                    next[at->second.second] = r;
                    at->second.second = r;
                }
            }
            for (std::size_t l = 0; l < left.row_count(); ++l) {
                if (left_column.is_missing(l)) continue;
                const auto found = first_and_last.find(left_keys[l]);
                if (found == first_and_last.end()) continue;
                for (std::size_t r = found->second.first; r != kNoRow; r = next[r]) {
                    left_rows.push_back(l);
                    right_rows.push_back(r);
                }
            }
            // This returns early with the same joined call as the end of the function.
            return joined(left, right, keys, left_rows, right_rows);
        }
        std::unordered_map<Value, std::vector<std::size_t>> right_rows_by_key;
        right_rows_by_key.reserve(right.row_count());
        for (std::size_t r = 0; r < right.row_count(); ++r) {
            // Missing or NaN right keys never enter the map, so no left row can meet them; rows
            // are pushed in ascending order.
            Value key = normalised(right_column.value(r));
            if (!std::holds_alternative<std::monostate>(key)) right_rows_by_key[std::move(key)].push_back(r);
        }
        for (std::size_t l = 0; l < left.row_count(); ++l) {
            const Value key = normalised(left_column.value(l));
            if (std::holds_alternative<std::monostate>(key)) continue;
            const auto found = right_rows_by_key.find(key);
            if (found == right_rows_by_key.end()) continue;
            for (std::size_t r : found->second) {
                left_rows.push_back(l);
                right_rows.push_back(r);
            }
        }
    } else {
        const auto left_keys = row_keys(left, keys);
        const auto right_keys = row_keys(right, keys);
        // Whole key lists are compared in order, column by column, using std::variant's ordering.
        std::map<std::vector<Value>, std::vector<std::size_t>> right_rows_by_key;
        for (std::size_t r = 0; r < right_keys.size(); ++r)
            if (right_keys[r]) right_rows_by_key[*right_keys[r]].push_back(r);
        for (std::size_t l = 0; l < left_keys.size(); ++l) {
            if (!left_keys[l]) continue;
            const auto found = right_rows_by_key.find(*left_keys[l]);
            if (found == right_rows_by_key.end()) continue;
            for (std::size_t r : found->second) {
                left_rows.push_back(l);
                right_rows.push_back(r);
            }
        }
    }

    return joined(left, right, keys, left_rows, right_rows);
}

}  // namespace vantrel

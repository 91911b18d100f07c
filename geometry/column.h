#pragma once
// One named column of a geometry table: a contiguous typed array plus a
// missing-value flag per row. An integer column keeps integers when values go
// missing, so it still compares by value with integer columns elsewhere.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geometry/geometry.h"

namespace vantrel {

enum class ColumnType { Integer, Real, Text, Geometry };

// One attribute value; std::monostate is a missing value.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

// The name the geometry column always has.
inline constexpr const char* kGeometryColumn = "geometry";

// A row position that take() turns into a missing value.
inline constexpr std::size_t kNoRow = std::numeric_limits<std::size_t>::max();

class Column {
public:
    Column(std::string name, ColumnType type);
    static Column integers(std::string name, std::vector<std::int64_t> values);
    static Column reals(std::string name, std::vector<double> values);
    static Column texts(std::string name, std::vector<std::string> values);
    // Named "geometry"; an empty geometry is the missing value.
    static Column geometries(std::vector<Geometry> values);

    const std::string& name() const { return name_; }
    // The geometry column keeps its name and no other column may take it.
    void set_name(std::string name);
    ColumnType type() const { return static_cast<ColumnType>(values_.index()); }
    std::size_t size() const;

    bool is_missing(std::size_t row) const;
    // Typed reads; each throws Error for a missing value or another type.
    std::int64_t integer(std::size_t row) const;
    double real(std::size_t row) const;
    const std::string& text(std::size_t row) const;
    // An integer or real value as a real; NaN when missing.
    double number(std::size_t row) const;
    const Geometry& geometry(std::size_t row) const;
    // Any attribute value; throws Error on the geometry column.
    Value value(std::size_t row) const;

    // The whole array; entries at missing rows hold 0, 0.0 or "".
    const std::vector<std::int64_t>& integer_values() const;
    const std::vector<double>& real_values() const;
    const std::vector<std::string>& text_values() const;
    const std::vector<Geometry>& geometry_values() const;

    // An integer goes into a real column as a real; other mismatches throw Error.
    void push_back(const Value& value);
    void push_back(Geometry geometry);
    void set(std::size_t row, const Value& value);

    // The rows at the given positions, in that order; kNoRow gives a missing value.
    Column take(const std::vector<std::size_t>& rows) const;
    // Appends other's rows; integers join a real column as reals.
    void append(const Column& other);

private:
    void check_row(std::size_t row) const;
    void check_type(ColumnType wanted) const;

    std::string name_;
    std::variant<std::vector<std::int64_t>, std::vector<double>, std::vector<std::string>, std::vector<Geometry>>
        values_;
    std::vector<unsigned char> missing_;  // attribute columns only
};

// A numeric value cut to a whole number; nothing when missing or NaN.
std::optional<long long> whole_value(const Column& column, std::size_t row);

// Order of values: integers and reals by numeric value, then texts by their
// bytes, then missing values and NaN. Returns <0, 0 or >0.
int compare_values(const Value& a, const Value& b);

const char* column_type_name(ColumnType type);

}  // namespace vantrel

/*
 * Holds one table column as a variant of vectors (integers, reals, texts or geometries), with a
 * parallel missing_ flag per row for the three attribute types. Geometry columns keep no flags; an
 * empty geometry counts as missing. Typed readers check the type, then the row, and throw Error on
 * either mismatch. set and push_back store a Value and accept integers into real columns, while
 * take and append build columns by row index or by concatenation. compare_values and whole_value
 * work on the Values and columns these produce.
 */
#include "geometry/column.h"

#include <cmath>

#include "support/error.h"

namespace vantrel {

namespace {

template <typename T>
using Array = std::vector<T>;

// set calls this only after a missing value has already returned, so anything that is neither an
// integer nor a real is named a text.
const char* value_kind(const Value& value)
{
    if (std::holds_alternative<std::int64_t>(value)) return "an integer";
    if (std::holds_alternative<double>(value)) return "a real";
    return "a text";
}

}  // namespace

const char* column_type_name(ColumnType type)
{
    switch (type) {
    case ColumnType::Integer: return "integer";
    case ColumnType::Real: return "real";
    case ColumnType::Text: return "text";
    case ColumnType::Geometry: return "geometry";
    }
    // Reached only for a value outside the four enumerators.
    return "unknown";
}

Column::Column(std::string name, ColumnType type) : name_(std::move(name))
{
    // Name and type must agree both ways: a geometry column must be named kGeometryColumn, and no
    // other type may take that name.
    if ((type == ColumnType::Geometry) != (name_ == kGeometryColumn))
        throw Error("Only the geometry column is named geometry, and it always is");
    // The vector chosen here is the alternative that every later std::get for this type expects,
    // so it must match the type's case.
    switch (type) {
    case ColumnType::Integer: values_ = Array<std::int64_t>{}; break;
    case ColumnType::Real: values_ = Array<double>{}; break;
    case ColumnType::Text: values_ = Array<std::string>{}; break;
    case ColumnType::Geometry: values_ = Array<Geometry>{}; break;
    }
}

Column Column::integers(std::string name, std::vector<std::int64_t> values)
{
    Column c(std::move(name), ColumnType::Integer);
    // The flags are sized from values before the move into values_ leaves values unspecified;
    // every row starts present.
    c.missing_.assign(values.size(), 0);
    c.values_ = std::move(values);
    return c;
}

Column Column::reals(std::string name, std::vector<double> values)
{
    Column c(std::move(name), ColumnType::Real);
    c.missing_.assign(values.size(), 0);
    c.values_ = std::move(values);
    return c;
}

Column Column::texts(std::string name, std::vector<std::string> values)
{
    Column c(std::move(name), ColumnType::Text);
    c.missing_.assign(values.size(), 0);
    c.values_ = std::move(values);
    return c;
}

Column Column::geometries(std::vector<Geometry> values)
{
    // No flags are set up: a geometry row is missing only when its geometry is empty.
    Column c(kGeometryColumn, ColumnType::Geometry);
    c.values_ = std::move(values);
    return c;
}

void Column::set_name(std::string name)
{
    // Keeping the same name is allowed even for the geometry column; only a real rename is
    // checked.
    if (name == name_) return;
    if (type() == ColumnType::Geometry || name == kGeometryColumn) throw Error("The geometry column keeps its name");
    name_ = std::move(name);
}

std::size_t Column::size() const
{
    return std::visit([](const auto& v) { return v.size(); }, values_);
}

void Column::check_row(std::size_t row) const
{
    // For example, row 5 of a 3-row column "Depth" gives "Row 5 is outside column Depth".
    if (row >= size()) throw Error("Row " + std::to_string(row) + " is outside column " + name_);
}

void Column::check_type(ColumnType wanted) const
{
    if (type() != wanted)
        throw Error("Column " + name_ + " holds " + column_type_name(type()) + " values, not " +
                    column_type_name(wanted) + " values");
}

bool Column::is_missing(std::size_t row) const
{
    check_row(row);
    if (type() == ColumnType::Geometry) return std::get<Array<Geometry>>(values_)[row].empty();
    return missing_[row] != 0;
}

std::int64_t Column::integer(std::size_t row) const
{
    check_type(ColumnType::Integer);
    // A missing row throws here; number() is the reader that turns missing into NaN instead.
    if (is_missing(row)) throw Error("Column " + name_ + " has no value in row " + std::to_string(row));
    return std::get<Array<std::int64_t>>(values_)[row];
}

double Column::real(std::size_t row) const
{
    check_type(ColumnType::Real);
    if (is_missing(row)) throw Error("Column " + name_ + " has no value in row " + std::to_string(row));
    return std::get<Array<double>>(values_)[row];
}

const std::string& Column::text(std::size_t row) const
{
    check_type(ColumnType::Text);
    if (is_missing(row)) throw Error("Column " + name_ + " has no value in row " + std::to_string(row));
    return std::get<Array<std::string>>(values_)[row];
}

// Accepts integer and real columns only (others throw from check_type) and gives NaN for a missing
// row, so an integer 7 reads as 7.0 and a missing one as NaN.
double Column::number(std::size_t row) const
{
    if (type() == ColumnType::Integer) {
        return is_missing(row) ? std::nan("") : static_cast<double>(std::get<Array<std::int64_t>>(values_)[row]);
    }
    check_type(ColumnType::Real);
    return is_missing(row) ? std::nan("") : std::get<Array<double>>(values_)[row];
}

const Geometry& Column::geometry(std::size_t row) const
{
    check_type(ColumnType::Geometry);
    check_row(row);
    return std::get<Array<Geometry>>(values_)[row];
}

Value Column::value(std::size_t row) const
{
    // A geometry column never yields a Value: an empty geometry throws here, and a non-empty one
    // falls through to the throw below.
    if (is_missing(row)) {
        if (type() == ColumnType::Geometry) throw Error("Column geometry holds no attribute values");
        return std::monostate{};
    }
    switch (type()) {
    case ColumnType::Integer: return std::get<Array<std::int64_t>>(values_)[row];
    case ColumnType::Real: return std::get<Array<double>>(values_)[row];
    case ColumnType::Text: return std::get<Array<std::string>>(values_)[row];
    case ColumnType::Geometry: break;
    }
    throw Error("Column geometry holds no attribute values");
}

const std::vector<std::int64_t>& Column::integer_values() const
{
    check_type(ColumnType::Integer);
    return std::get<Array<std::int64_t>>(values_);
}

const std::vector<double>& Column::real_values() const
{
    check_type(ColumnType::Real);
    return std::get<Array<double>>(values_);
}

const std::vector<std::string>& Column::text_values() const
{
    check_type(ColumnType::Text);
    return std::get<Array<std::string>>(values_);
}

const std::vector<Geometry>& Column::geometry_values() const
{
    check_type(ColumnType::Geometry);
    return std::get<Array<Geometry>>(values_);
}

void Column::push_back(const Value& value)
{
    // A default slot flagged missing is appended first so that set can do the type checks and
    // conversion; if set throws, both are popped so values and flags keep the same length.
    if (type() == ColumnType::Geometry) throw Error("Column geometry takes geometries only");
    std::visit([](auto& v) { v.emplace_back(); }, values_);
    missing_.push_back(1);
    try {
        set(size() - 1, value);
    } catch (...) {
        std::visit([](auto& v) { v.pop_back(); }, values_);
        missing_.pop_back();
        throw;
    }
}

void Column::push_back(Geometry geometry)
{
    check_type(ColumnType::Geometry);
    std::get<Array<Geometry>>(values_).push_back(std::move(geometry));
}

void Column::set(std::size_t row, const Value& value)
{
    check_row(row);
    if (type() == ColumnType::Geometry) throw Error("Column geometry takes geometries only");
    // Marking a row missing leaves its stored value as it was; readers check the flag first.
    if (std::holds_alternative<std::monostate>(value)) {
        missing_[row] = 1;
        return;
    }
    const auto* i = std::get_if<std::int64_t>(&value);
    const auto* d = std::get_if<double>(&value);
    const auto* t = std::get_if<std::string>(&value);
    if (type() == ColumnType::Integer && i != nullptr) {
        std::get<Array<std::int64_t>>(values_)[row] = *i;
    } else if (type() == ColumnType::Real && (i != nullptr || d != nullptr)) {
        std::get<Array<double>>(values_)[row] = i != nullptr ? static_cast<double>(*i) : *d;
    } else if (type() == ColumnType::Text && t != nullptr) {
        std::get<Array<std::string>>(values_)[row] = *t;
    } else {
        throw Error("Column " + name_ + " holds " + column_type_name(type()) + " values and cannot take " +
                    value_kind(value));
    }
    // The flag is cleared only after a store succeeded, so a refused value leaves the row's flag
    // unchanged.
    missing_[row] = 0;
}

Column Column::take(const std::vector<std::size_t>& rows) const
{
    // Rows may repeat and come in any order. kNoRow gives a default value flagged missing (for
    // geometry an empty geometry, which also counts as missing), and any other row past the end
    // throws from check_row.
    Column out(name_, type());
    const bool attribute = type() != ColumnType::Geometry;
    if (attribute) out.missing_.reserve(rows.size());
    std::visit(
        [&](const auto& source) {
            // decay_t names the source's own vector type, so the target is the same alternative in
            // out.
            auto& target = std::get<std::decay_t<decltype(source)>>(out.values_);
            target.reserve(rows.size());
            for (std::size_t r : rows) {
                if (r == kNoRow) {
                    target.emplace_back();
                    if (attribute) out.missing_.push_back(1);
                } else {
                    check_row(r);
                    target.push_back(source[r]);
                    if (attribute) out.missing_.push_back(missing_[r]);
                }
            }
        },
        values_);
    return out;
}

void Column::append(const Column& other)
{
    // Integers appended to a real column are converted one by one; every other type mismatch,
    // including reals into an integer column, throws below.
    if (type() == ColumnType::Real && other.type() == ColumnType::Integer) {
        auto& target = std::get<Array<double>>(values_);
        for (std::int64_t v : std::get<Array<std::int64_t>>(other.values_)) target.push_back(static_cast<double>(v));
        missing_.insert(missing_.end(), other.missing_.begin(), other.missing_.end());
        return;
    }
    if (type() != other.type())
        throw Error("Column " + name_ + " holds " + column_type_name(type()) + " values and cannot take " +
                    column_type_name(other.type()) + " values");
    std::visit(
        [&](auto& target) {
            const auto& source = std::get<std::decay_t<decltype(target)>>(other.values_);
            target.insert(target.end(), source.begin(), source.end());
        },
        values_);
    // For geometry columns both flag vectors are empty, so this adds nothing.
    missing_.insert(missing_.end(), other.missing_.begin(), other.missing_.end());
}

int compare_values(const Value& a, const Value& b)
{
    // NaN sorts with the missing values, as a data-frame treats it.
    const auto rank = [](const Value& v) {
        // Ranks order numbers (0) before texts (1) before missing values and NaN (2); the result
        // is always -1, 0 or 1.
        if (std::holds_alternative<std::monostate>(v)) return 2;
        if (const auto* d = std::get_if<double>(&v); d != nullptr && std::isnan(*d)) return 2;
        return std::holds_alternative<std::string>(v) ? 1 : 0;
    };
    const int ra = rank(a);
    const int rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    // Two missing or NaN values are equal, whatever they held.
    if (ra == 2) return 0;
    if (ra == 1) {
        const int c = std::get<std::string>(a).compare(std::get<std::string>(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const auto* ia = std::get_if<std::int64_t>(&a);
    const auto* ib = std::get_if<std::int64_t>(&b);
    // Two integers are compared as int64 so that large values which round to the same double still
    // order correctly; mixed pairs are compared as doubles, e.g. 2 against 2.5 gives -1.
    if (ia != nullptr && ib != nullptr) return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
    const double da = ia != nullptr ? static_cast<double>(*ia) : std::get<double>(a);
    const double db = ib != nullptr ? static_cast<double>(*ib) : std::get<double>(b);
    return da < db ? -1 : (da > db ? 1 : 0);
}

std::optional<long long> whole_value(const Column& column, std::size_t row)
{
    // Gives nullopt for a missing row or a NaN and otherwise truncates toward zero: 2.9 gives 2
    // and -2.9 gives -2. Text and geometry columns throw through number().
    if (column.is_missing(row)) return std::nullopt;
    const double v = column.number(row);
    if (std::isnan(v)) return std::nullopt;
    return static_cast<long long>(v);
}

}  // namespace vantrel

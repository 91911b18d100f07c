/*
 * Reads one dataset of the area's geometry group whole through read_array and turns it into a
 * PlanTable, checking its shape and the kind of its elements. has_geometry_dataset lets a caller
 * test first for a dataset that a plan may lack.
 */
#include "hecras/plan_tables.h"

#include <string>
#include <type_traits>
#include <variant>

#include "hecras/dataset_reader.h"
#include "hecras/plan_access.h"
#include "hecras/plan_paths.h"
#include "support/error.h"

namespace vantrel {

namespace {

std::string plan_dataset(const char* name) { return std::string("The plan's \"") + name + "\""; }

}  // namespace

PlanTable read_geometry_table(const PlanResults& plan, const char* name, std::size_t cols, bool whole_numbers)
{
    const AnyArray array = read_array(file_of(plan), geometry_path(plan, name));
    const auto& shape = shape_of(array);
    PlanTable out;
    // HEC-RAS writes an empty table as 0 x 0.
    if (shape.size() == 2 && shape[0] == 0) return out;
    // With cols 0 any width is accepted. A dataset that is not 2-D always throws, as does a width
    // other than cols.
    if (shape.size() != 2 || (cols != 0 && shape[1] != cols))
        throw Error(plan_dataset(name) + " is " + shape_text(shape) + ", where rows of " +
                    (cols ? std::to_string(cols) : std::string("several")) + " values are expected");
    out.rows = shape[0];
    out.cols = shape[1];
    std::visit(
        [&](const auto& a) {
            using V = typename std::decay_t<decltype(a.data)>::value_type;
            // Integer data fill integers whatever whole_numbers says; real data fill reals only
            // when reals are allowed.
            if constexpr (std::is_integral_v<V>) {
                out.integers.assign(a.data.begin(), a.data.end());
            } else {
                if (whole_numbers) throw Error(plan_dataset(name) + " holds reals where whole numbers are expected");
                out.reals.assign(a.data.begin(), a.data.end());
            }
        },
        array);
    // When reals were asked for but the data are integers, they are copied into reals as doubles
    // too, so callers can use reals alone.
    if (!whole_numbers && out.reals.empty() && !out.integers.empty())
        out.reals.assign(out.integers.begin(), out.integers.end());
    return out;
}

bool has_geometry_dataset(const PlanResults& plan, const char* name)
{
    return file_of(plan).has_dataset(geometry_path(plan, name));
}

}  // namespace vantrel

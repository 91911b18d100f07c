#pragma once
// Small tables of the area's geometry group (the mesh, the face tables),
// read whole as typed rows.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hecras/plan_results.h"

namespace vantrel {

// A 2-D dataset read whole: whole numbers in `integers`, reals in `reals`
// (and whole numbers as reals too when reals were asked for).
struct PlanTable {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> reals;
    std::vector<std::int64_t> integers;
};

// The dataset `name` of the area's geometry group, with rows of `cols`
// values (any number when 0); an empty table as HEC-RAS writes it (0 x 0)
// gives no rows. Throws Error naming the dataset for another shape, and for
// reals where whole_numbers are asked for.
PlanTable read_geometry_table(const PlanResults& plan, const char* name, std::size_t cols, bool whole_numbers);

bool has_geometry_dataset(const PlanResults& plan, const char* name);

}  // namespace vantrel

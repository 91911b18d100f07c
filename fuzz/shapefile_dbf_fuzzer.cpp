// The attribute table of a shapefile: the input is the .dbf, beside a .shp
// and .shx of three polygons written once, read through the shapefile reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "geometry/geometry.h"
#include "geometry/shapefile.h"
#include "support/error.h"

namespace {

// Writes the three-polygon shapefile once and returns the path of its .shp.
const std::string& shapefile_path()
{
    static const std::string path = [] {
        using namespace vantrel;
        const std::string p = fuzz::scratch_folder() + "/cells.shp";
        std::vector<Geometry> polygons;
        for (int i = 0; i < 3; ++i) {
            const double x = i;
            polygons.push_back(make_polygon({{{x, 0}, {x + 1, 0}, {x + 1, 1}, {x, 1}, {x, 0}}}));
        }
        GeometryTable table(3);
        table.add_column(Column::integers("CellIndex", {0, 1, 2}));
        table.add_column(Column::geometries(std::move(polygons)));
        write_shapefile(table, p);
        // Without a .cpg the .dbf's own language driver byte picks the encoding.
        std::remove((p.substr(0, p.size() - 4) + ".cpg").c_str());
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string& shp = shapefile_path();
    fuzz::write_bytes(shp.substr(0, shp.size() - 4) + ".dbf", data, size);
    GeometryTable table;
    try {
        table = read_shapefile(shp);
    } catch (const Error&) {
        return 0;
    }
    for (const Column& column : table.columns()) {
        fuzz::require(column.size() == table.row_count(), "every column has every row");
        if (column.type() == ColumnType::Geometry) continue;
        for (std::size_t row = 0; row < column.size(); ++row) column.value(row);
    }
    return 0;
}

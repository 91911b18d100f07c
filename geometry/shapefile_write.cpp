// Field widths: integers take 9 digits (read back as 32-bit) or 18 (read back
// as 64-bit); reals get 17 significant digits, at least one decimal so that
// they read back as reals, at most 15; texts the longest value's bytes, up to
// the format's 254. Non-finite reals are written as missing (DBF has no NaN).
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "support/atomic_file.h"
#include "support/error.h"
#include "geometry/gdal_support.h"
#include "geometry/shapefile.h"

namespace vantrel {

namespace {

// The widest field a DBF may hold, which is also the cap on text widths.
constexpr int kMaxFieldWidth = 254;

// This counts the digits of the rounded integer part: 999.6 prints as "1000", giving 4, and 0
// gives 1. The buffer fits the largest double's 309 digits, and max guards a negative return.
int digit_count(double magnitude)
{
    char text[400];
    const int n = std::snprintf(text, sizeof text, "%.0f", magnitude);
    return std::max(n, 1);
}

struct FieldSpec {
    OGRFieldType type;
    int width;
    int precision;
};

FieldSpec field_for(const Column& column)
{
    const std::size_t rows = column.size();
    switch (column.type()) {
    // The width is the longest value's decimal text, including its minus sign. -123456789 has 10
    // characters, so it gets an OFTInteger64 of width 18; 19 characters throw.
    case ColumnType::Integer: {
        const std::vector<std::int64_t>& values = column.integer_values();
        std::size_t width = 1;
        for (std::size_t r = 0; r < rows; ++r)
            if (!column.is_missing(r)) width = std::max(width, std::to_string(values[r]).size());
        if (width > 18) throw Error("column " + column.name() + " holds an integer too long for a shapefile field");
        return width <= 9 ? FieldSpec{OFTInteger, 9, 0} : FieldSpec{OFTInteger64, 18, 0};
    }
    // For example, largest 1234.5 gives 4 digits, 13 decimals and width 4 + 1 + 1 + 13 = 19, or 20
    // with a negative value. All zeros give 1 digit, decimals clamped from 16 to 15, and width 18.
    // 1e300 gives 301 digits, 1 decimal, width 304, and throws.
    case ColumnType::Real: {
        const std::vector<double>& values = column.real_values();
        double largest = 0.0;
        bool negative = false;
        for (std::size_t r = 0; r < rows; ++r) {
            if (column.is_missing(r)) continue;
            const double v = values[r];
            if (!std::isfinite(v)) continue;
            largest = std::max(largest, std::fabs(v));
            negative = negative || v < 0;
        }
        const int digits = digit_count(largest);
        const int decimals = std::clamp(17 - digits, 1, 15);
        // One spare position for a carry when rounding to the decimals.
        const int width = (negative ? 1 : 0) + digits + 1 + 1 + decimals;
        if (width > kMaxFieldWidth) throw Error("column " + column.name() + " holds a real too large for a shapefile field");
        return {OFTReal, width, decimals};
    }
    case ColumnType::Text: {
        const std::vector<std::string>& values = column.text_values();
        // Starts at 1 so an all-missing or all-empty column still gets a width.
        std::size_t longest = 1;
        for (std::size_t r = 0; r < rows; ++r)
            if (!column.is_missing(r)) longest = std::max(longest, values[r].size());
        return {OFTString, static_cast<int>(std::min<std::size_t>(longest, kMaxFieldWidth)), 0};
    }
    case ColumnType::Geometry: break;
    }
    throw Error("the geometry column is not a field");
}

// Polygons and multipolygons share wkbPolygon because a shapefile polygon holds several rings.
// Empty geometries are ignored, and a table with no non-empty geometry gets a polygon layer.
OGRwkbGeometryType layer_type(const std::vector<Geometry>& geometries)
{
    std::optional<OGRwkbGeometryType> type;
    for (const Geometry& g : geometries) {
        OGRwkbGeometryType t = wkbUnknown;
        switch (g.type()) {
        case GeometryType::Empty: continue;
        case GeometryType::Point: t = wkbPoint; break;
        case GeometryType::LineString: t = wkbLineString; break;
        case GeometryType::Polygon:
        case GeometryType::MultiPolygon: t = wkbPolygon; break;
        }
        if (type && *type != t) throw Error("a shapefile holds one kind of geometry, and the table mixes them");
        type = t;
    }
    return type.value_or(wkbPolygon);
}

// The ring's coordinates run from ring_begin(ring) up to ring_ends()[ring] in the flat coordinate
// array. The new ring is handed to its polygon by addRingDirectly.
OGRLinearRing* ogr_ring(const Geometry& g, std::size_t ring)
{
    auto* out = new OGRLinearRing;
    const std::size_t begin = g.ring_begin(ring);
    const std::size_t end = g.ring_ends()[ring];
    out->setNumPoints(static_cast<int>(end - begin), FALSE);
    for (std::size_t i = begin; i < end; ++i) out->setPoint(static_cast<int>(i - begin), g.coords()[i].x, g.coords()[i].y);
    return out;
}

// The rings [first_ring, end_ring) go in order; the first becomes the exterior ring.
OGRPolygon* ogr_polygon(const Geometry& g, std::size_t first_ring, std::size_t end_ring)
{
    auto* polygon = new OGRPolygon;
    for (std::size_t r = first_ring; r < end_ring; ++r) polygon->addRingDirectly(ogr_ring(g, r));
    return polygon;
}

// The returned object is handed to the feature by SetGeometryDirectly; nullptr leaves the feature
// without a shape.
OGRGeometry* to_ogr(const Geometry& g)
{
    switch (g.type()) {
    case GeometryType::Empty: return nullptr;
    case GeometryType::Point: return new OGRPoint(g.coords()[0].x, g.coords()[0].y);
    case GeometryType::LineString: {
        auto* line = new OGRLineString;
        line->setNumPoints(static_cast<int>(g.coords().size()), FALSE);
        for (std::size_t i = 0; i < g.coords().size(); ++i) line->setPoint(static_cast<int>(i), g.coords()[i].x, g.coords()[i].y);
        return line;
    }
    case GeometryType::Polygon: return ogr_polygon(g, 0, g.ring_ends().size());
    case GeometryType::MultiPolygon: {
        auto* multi = new OGRMultiPolygon;
        std::size_t first_ring = 0;
        // part_ends holds each polygon's exclusive end ring. With part_ends {2, 3}, rings 0–1 form
        // the first polygon and ring 2 the second.
        for (std::size_t end_ring : g.part_ends()) {
            multi->addGeometryDirectly(ogr_polygon(g, first_ring, end_ring));
            first_ring = end_ring;
        }
        return multi;
    }
    }
    return nullptr;
}

void set_field(OGRFeature& feature, int field, const Column& column, std::size_t row)
{
    if (column.is_missing(row)) {
        feature.SetFieldNull(field);
        return;
    }
    switch (column.type()) {
    case ColumnType::Integer: feature.SetField(field, static_cast<GIntBig>(column.integer_values()[row])); break;
    case ColumnType::Real: {
        const double v = column.real_values()[row];
        if (std::isfinite(v)) {
            feature.SetField(field, v);
        } else {
            // A non-finite real is stored as null because DBF has no NaN.
            feature.SetFieldNull(field);
        }
        break;
    }
    case ColumnType::Text: feature.SetField(field, column.text_values()[row].c_str()); break;
    case ColumnType::Geometry: break;
    }
}

void write_layer(GDALDataset& dataset, const GeometryTable& table, const std::string& layer_name)
{
    OGRSpatialReference srs;
    if (table.crs()) {
        if (srs.importFromWkt(table.crs()->c_str()) != OGRERR_NONE)
            throw Error("its coordinate reference system is not valid WKT");
        // Traditional order keeps x as easting or longitude, whatever axis order the WKT declares.
        srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    // This layer creation option sets UTF-8 as the encoding the layer records.
    const char* const options[] = {"ENCODING=UTF-8", nullptr};
    OGRLayer* layer = dataset.CreateLayer(layer_name.c_str(), table.crs() ? &srs : nullptr,
                                          layer_type(table.geometry()), const_cast<char**>(options));
    if (layer == nullptr) throw Error("the layer cannot be created");

    std::vector<const Column*> fields;
    for (const Column& column : table.columns()) {
        if (column.type() == ColumnType::Geometry) continue;
        const FieldSpec format = field_for(column);
        OGRFieldDefn field(column.name().c_str(), format.type);
        field.SetWidth(format.width);
        field.SetPrecision(format.precision);
        // Field f is created in the same order fields is filled, so set_field's index f matches
        // its column.
        if (layer->CreateField(&field, TRUE) != OGRERR_NONE) throw Error("field " + column.name() + " cannot be created");
        fields.push_back(&column);
    }
    const std::vector<Geometry>& geometries = table.geometry();
    for (std::size_t row = 0; row < table.row_count(); ++row) {
        OGRFeature feature(layer->GetLayerDefn());
        for (std::size_t f = 0; f < fields.size(); ++f) set_field(feature, static_cast<int>(f), *fields[f], row);
        feature.SetGeometryDirectly(to_ogr(geometries[row]));
        if (layer->CreateFeature(&feature) != OGRERR_NONE)
            throw Error("feature " + std::to_string(row) + " cannot be written");
    }
}

}  // namespace

// The steps run in order: the table is written into a staging folder, any existing shapefile is
// deleted through the driver, then the staged files are moved beside the target.
void write_shapefile(const GeometryTable& table, const std::string& path)
{
    namespace fs = std::filesystem;
    gdal::ensure_registered();
    gdal::ErrorCollector errors;
    const std::string prefix = "Cannot write the shapefile " + path + ": ";
    if (!table.has_geometry()) throw WriteError(prefix + "the table has no geometry column");
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
    if (driver == nullptr) throw WriteError(prefix + "GDAL has no shapefile driver");

    // The files are written under the same name in a staging folder beside
    // the target and moved into place only when complete, the .shp last, so
    // a failed or killed write never leaves a truncated layer under its name.
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::path staging = folder / (target.filename().string() + std::string(kPartialSuffix));
    std::error_code ec;
    // This removes any staging folder left by an earlier killed write.
    fs::remove_all(staging, ec);
    // After remove_all, create_directory returning false means the folder could not be made.
    if (!fs::create_directory(staging, ec) || ec)
        throw WriteError(prefix + write_failure(staging.string(), ec ? ec.message() : "the folder cannot be created"));
    // The destructor deletes the staging folder on every exit, including throws; after success it
    // is already empty.
    struct RemoveStaging {
        fs::path folder;
        ~RemoveStaging()
        {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } cleanup{staging};

    const fs::path staged = staging / target.filename();
    {
        // Created inside staging under the target's own file name, so the staged files already
        // carry their final names.
        GDALDatasetUniquePtr dataset(driver->Create(staged.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!dataset) throw WriteError(prefix + errors.message("the file cannot be created"));
        restated([&] { write_layer(*dataset, table, target.stem().string()); },
                 [&](const Error& e) {
                     return WriteError(prefix + e.what() + (errors.failed() ? ": " + errors.message("") : std::string()));
                 });
        // The dataset must close before its collected errors are checked and before any file is
        // moved.
        dataset.reset();  // closing flushes the files
        if (errors.failed()) throw WriteError(prefix + errors.message("the file cannot be written"));
    }

    // Deleting through the driver also removes the old sidecars (.prj, .cpg)
    // that the new table may not write.
    VSIStatBufL stat;
    // If deletion fails, the call throws before any staged file is moved, so the existing
    // shapefile stays in place.
    if (VSIStatL(path.c_str(), &stat) == 0 && driver->Delete(path.c_str()) != CE_None)
        throw WriteError(prefix + errors.message("the existing file cannot be replaced"));
    std::vector<fs::path> parts;
    for (const auto& entry : fs::directory_iterator(staging)) parts.push_back(entry.path());
    // Non-.shp files keep their order and the .shp moves to the end, so it is moved last.
    std::stable_partition(parts.begin(), parts.end(), [](const fs::path& p) { return p.extension() != ".shp"; });
    for (const fs::path& part : parts) {
        // Each staged file moves from its folder inside the target's folder into that folder.
        fs::rename(part, folder / part.filename(), ec);
        if (ec) throw WriteError(prefix + write_failure((folder / part.filename()).string(), ec.message()));
    }
}

}  // namespace vantrel

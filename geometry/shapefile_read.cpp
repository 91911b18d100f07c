/*
 * Reads a single-layer shapefile through GDAL into a GeometryTable. read_shapefile first checks
 * the sidecar sizes, opens the file with only the shapefile driver and requires exactly one layer.
 * read_layer then makes one typed column per attribute field, walks the features converting each
 * value and geometry (from_ogr), and attaches the CRS exported as single-line WKT2. Helper errors
 * are rethrown with the file-name prefix, any GDAL error collected during the read aborts it, and
 * warnings for mended text are printed only after the read succeeds.
 */
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <filesystem>

#include "support/console.h"
#include "support/error.h"
#include "support/utf8_text.h"
#include "geometry/gdal_support.h"
#include "geometry/shapefile.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

std::vector<Coord> ring_coords(const OGRSimpleCurve& curve)
{
    // Only x and y are read; Z and M values are dropped here.
    std::vector<Coord> coords(static_cast<std::size_t>(curve.getNumPoints()));
    for (int i = 0; i < curve.getNumPoints(); ++i) coords[static_cast<std::size_t>(i)] = {curve.getX(i), curve.getY(i)};
    return coords;
}

Geometry from_ogr_polygon(const OGRPolygon& polygon)
{
    // An empty member yields the empty Geometry; inside a multipolygon, empty members are skipped
    // instead.
    if (polygon.IsEmpty()) return Geometry{};
    std::vector<std::vector<Coord>> rings;
    rings.push_back(ring_coords(*polygon.getExteriorRing()));
    for (int i = 0; i < polygon.getNumInteriorRings(); ++i) rings.push_back(ring_coords(*polygon.getInteriorRing(i)));
    return make_polygon(rings);
}

Geometry from_ogr(const OGRGeometry* g)
{
    // A feature without a shape gives a null pointer here and becomes an empty Geometry.
    if (g == nullptr || g->IsEmpty()) return Geometry{};
    // wkbFlatten strips the Z/M flags, so 3D and measured types land in the same cases.
    switch (wkbFlatten(g->getGeometryType())) {
    case wkbPoint: {
        const auto* p = g->toPoint();
        return make_point({p->getX(), p->getY()});
    }
    case wkbLineString: return make_line(ring_coords(*g->toLineString()));
    case wkbPolygon: return from_ogr_polygon(*g->toPolygon());
    case wkbMultiPolygon: {
        std::vector<Geometry> polygons;
        for (const OGRPolygon* p : *g->toMultiPolygon())
            if (!p->IsEmpty()) polygons.push_back(from_ogr_polygon(*p));
        return make_multi_polygon(polygons);
    }
    // Multipoints, multilines and other types throw; read_shapefile later adds the file prefix to
    // the message.
    default: throw Error(std::string("unsupported geometry type ") + g->getGeometryName());
    }
}

ColumnType column_type(OGRFieldType type)
{
    switch (type) {
    case OFTInteger:
    case OFTInteger64: return ColumnType::Integer;
    case OFTReal: return ColumnType::Real;
    // Dates, lists and every other field type become Text, read through GetFieldAsString.
    default: return ColumnType::Text;
    }
}

std::optional<std::string> crs_text(const OGRSpatialReference* srs)
{
    if (srs == nullptr) return std::nullopt;
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
    if (srs->exportToWkt(&wkt, options) != OGRERR_NONE || wkt == nullptr) {
        // Any partial output is freed before throwing.
        CPLFree(wkt);
        throw Error("its coordinate reference system cannot be written as WKT");
    }
    std::string text = wkt;
    CPLFree(wkt);
    return text;
}

// repaired: the fields whose text was not UTF-8 and was mended.
GeometryTable read_layer(OGRLayer& layer, std::vector<std::string>& repaired)
{
    OGRFeatureDefn* definition = layer.GetLayerDefn();
    const int field_count = definition->GetFieldCount();
    std::vector<Column> columns;
    for (int i = 0; i < field_count; ++i) {
        const OGRFieldDefn* field = definition->GetFieldDefn(i);
        columns.emplace_back(field->GetNameRef(), column_type(field->GetType()));
    }
    std::vector<Geometry> geometries;
    // Tracked per field, so a field warns once however many of its values were mended.
    std::vector<bool> mended(static_cast<std::size_t>(field_count), false);
    layer.ResetReading();
    // GetNextFeature returns null both at the end and on some errors, which is why read_shapefile
    // checks the collected errors afterwards.
    for (OGRFeatureUniquePtr feature(layer.GetNextFeature()); feature; feature.reset(layer.GetNextFeature())) {
        for (int i = 0; i < field_count; ++i) {
            Column& column = columns[static_cast<std::size_t>(i)];
            // Unset and null fields both become the missing value.
            if (!feature->IsFieldSetAndNotNull(i)) {
                column.push_back(std::monostate{});
            } else if (column.type() == ColumnType::Integer) {
                column.push_back(static_cast<std::int64_t>(feature->GetFieldAsInteger64(i)));
            } else if (column.type() == ColumnType::Real) {
                column.push_back(feature->GetFieldAsDouble(i));
            } else {
                // GDAL passes the bytes on unchecked when the declared encoding is UTF-8.
                const char* text = feature->GetFieldAsString(i);
                if (is_valid_utf8(text)) {
                    column.push_back(std::string(text));
                } else {
                    column.push_back(valid_utf8(text));
                    mended[static_cast<std::size_t>(i)] = true;
                }
            }
        }
        geometries.push_back(from_ogr(feature->GetGeometryRef()));
    }
    GeometryTable table(geometries.size());
    for (Column& column : columns) table.add_column(std::move(column));
    table.add_column(Column::geometries(std::move(geometries)));
    table.set_crs(crs_text(layer.GetSpatialRef()));
    for (int i = 0; i < field_count; ++i)
        if (mended[static_cast<std::size_t>(i)]) repaired.push_back(definition->GetFieldDefn(i)->GetNameRef());
    return table;
}

// GDAL reads the .prj and .cpg whole; one too large is refused by its size first.
void check_sidecar_sizes(const std::string& path, const std::string& prefix)
{
    const struct {
        const char* extension;
        const char* kind;
    } sidecars[] = {{".prj", "projection"}, {".PRJ", "projection"}, {".cpg", "code page"}, {".CPG", "code page"}};
    for (const auto& sidecar : sidecars) {
        // Both cases of each extension are checked. A sidecar that does not exist gives an error
        // code and is skipped.
        const std::string file = fs::path(path).replace_extension(sidecar.extension).string();
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        if (!ec && size > kMaxSidecarBytes)
            throw Error(prefix + "its " + sidecar.kind + " file " + file + " holds " + std::to_string(size) +
                        " bytes, more than the 1 MiB such a file may hold");
    }
}

}  // namespace

GeometryTable read_shapefile(const std::string& path)
{
    gdal::ensure_registered();
    gdal::ErrorCollector errors;
    const std::string prefix = "Cannot read the shapefile " + path + ": ";
    check_sidecar_sizes(path, prefix);
    const char* const drivers[] = {"ESRI Shapefile", nullptr};
    // The driver list stops GDAL from opening the path as any other format.
    GDALDatasetUniquePtr dataset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
    if (!dataset) throw Error(prefix + errors.message("the file is missing or is not a shapefile"));
    if (dataset->GetLayerCount() != 1) throw Error(prefix + "expected one layer");
    std::vector<std::string> repaired;
    // Errors thrown while reading the layer are rethrown with the file prefix and the same kind.
    GeometryTable table = restated([&] { return read_layer(*dataset->GetLayer(0), repaired); },
                                   [&](const Error& e) { return Error(prefix + e.what(), e.kind()); });
    // GDAL ends the feature loop early on a damaged file; only its error tells.
    if (errors.failed()) throw Error(prefix + errors.message(""));
    for (const std::string& field : repaired)
        console_print("Warning: field \"" + field + "\" of the shapefile " + path +
                      " holds text that is not valid UTF-8 (its .cpg, or the .dbf, does not name the encoding "
                      "the text is in); each byte sequence that cannot be read became U+FFFD");
    return table;
}

}  // namespace vantrel

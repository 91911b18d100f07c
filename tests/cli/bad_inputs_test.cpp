// Bad inputs through vantrel-cli, one table per input: each row spoils one
// thing in a copy of the sample project and states what a modeller should
// see: the exit status, the error line naming the file and the problem, and
// an output folder holding no product that looks complete but is not.
#include <gtest/gtest.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <hdf5.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sample/plan_writer.h"
#include "sample/sample_project.h"
#include "tests/shell_command.h"
#include "tests/temp_folder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using vantrel::fixtures::read_text;
using vantrel::fixtures::shell_quoted;

// Paths inside the plan's HDF5 file. kAreaSeries joins the two, so a time series of the one 2D
// area can be named by its dataset name alone, e.g. kAreaSeries + "Face Flow".
const std::string kArea = "/Geometry/2D Flow Areas/Sample Area/";
const std::string kSeries = "/Results/Unsteady/Output/Output Blocks/Base Output/Unsteady Time Series/";
const std::string kAreaSeries = kSeries + "2D Flow Areas/Sample Area/";
// These values are written into plan arrays by the PlanValuesThatAreNotNumbers rows, each array
// getting one row per value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Holds what one command run left behind: its exit status and everything it printed.
struct Outcome {
    int status = -1;  // -1: ended by a signal
    std::string text;  // standard output, then standard error
    // Returns the first line that begins with "Error", without its newline, or an empty string
    // when no line does. Because text holds standard output first, an "Error" line on standard
    // output wins over one on standard error.
    std::string error_line() const
    {
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Error", 0) == 0) return line;
        return "";
    }
};

// Runs the tool through the shell with its two streams sent to files in the row's own folder, so
// each row keeps its own transcript. A later run in the same folder overwrites both files.
Outcome run_cli(const fs::path& dir, const std::vector<std::string>& args)
{
    // command_line builds the shell text from VANTREL_CLI, a path fixed at build time, and the
    // arguments.
    std::string command = vantrel::fixtures::command_line(VANTREL_CLI, args);
    const fs::path out = dir / "cli_out.txt", err = dir / "cli_err.txt";
    // A hang is a failure too: the run is stopped after two minutes.
    command = "timeout 120 " + command + " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
    // std::system returns a wait status, not the exit code; WEXITSTATUS gives the code only when
    // the process exited normally.
    const int raw = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // The two streams are joined in that order, so the order of lines across the two streams is
    // not kept.
    o.text = read_text(out) + read_text(err);
    return o;
}

// ---- Spoiling the sample's files ----

void write_file(const fs::path& path, const std::string& bytes)
{
    // Writes through a temporary stream, truncated and in binary so embedded zero bytes survive;
    // the stream closes at the end of the statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The sample plan rewritten from contents changed in memory.
using PlanEdit = std::function<void(PlanContents&)>;
// Builds the plan afresh from build_sample_plan, not from the file on disk, so the written plan
// differs from the sample only by the given edit.
void rewrite_plan(const fs::path& dir, const PlanEdit& edit)
{
    PlanContents plan = build_sample_plan();
    edit(plan);
    write_plan_file((dir / kSamplePlanFile).string(), plan);
}

// One dataset of the plan replaced by another of any type and shape.
void replace_dataset(const fs::path& dir, const std::string& path, hid_t type, const std::vector<hsize_t>& shape,
                     const std::vector<double>& values)
{
    const std::string plan = (dir / kSamplePlanFile).string();
    const hid_t file = H5Fopen(plan.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    // An ASSERT in a void function returns from it on failure, so a missing plan or dataset ends
    // the spoil step early.
    ASSERT_GE(file, 0);
    // The old link is deleted first because H5Dcreate2 cannot create a dataset under a name that
    // already exists.
    ASSERT_GE(H5Ldelete(file, path.c_str(), H5P_DEFAULT), 0) << path;
    const hid_t space = H5Screate_simple(static_cast<int>(shape.size()), shape.data(), nullptr);
    const hid_t set = H5Dcreate2(file, path.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    // count is the product of the dimensions. A shape with any zero dimension, e.g. {0, 308},
    // gives 0, and the dataset is left empty.
    std::size_t count = 1;
    for (hsize_t d : shape) count *= d;
    // String types are filled with the byte 'x' over each element's fixed size and ignore values;
    // for example, 25 × 308 elements of 4 bytes give 30800 bytes.
    if (H5Tget_class(type) == H5T_STRING) {
        const std::vector<char> text(count * H5Tget_size(type), 'x');
        if (count > 0) H5Dwrite(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data());
    } else {
        // Numbers are written as native doubles and HDF5 converts them to the file type. Positions
        // past the end of values keep 1.0, so an empty values list gives a dataset of all ones.
        std::vector<double> data(count, 1.0);
        for (std::size_t i = 0; i < count && i < values.size(); ++i) data[i] = values[i];
        if (count > 0) H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, data.data());
    }
    H5Dclose(set);
    H5Sclose(space);
    H5Fclose(file);
}

// The same dataset with another shape, its values kept where they fit.
void reshape_dataset(const fs::path& dir, const std::string& path, const std::vector<hsize_t>& shape)
{
    // Every element is read as a double, whatever its stored type, before the dataset is replaced.
    std::vector<double> values;
    {
        const std::string plan = (dir / kSamplePlanFile).string();
        const hid_t file = H5Fopen(plan.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
        const hid_t set = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
        const hid_t space = H5Dget_space(set);
        // The buffer holds every element of the old shape in flat row-major order.
        values.resize(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
        H5Dread(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Sclose(space);
        H5Dclose(set);
        H5Fclose(file);
    }
    // The dataset is rewritten as 32-bit floats and values are kept in flat order. For example,
    // when Face Flow goes from 25×514 to 25×513, the first 12825 values are copied, so each later
    // row starts one value earlier than before.
    replace_dataset(dir, path, H5T_IEEE_F32LE, shape, values);
}

// One whole number of a dataset changed in place; `field` picks a field of
// a record dataset.
void set_whole_number(const fs::path& dir, const std::string& path, const char* field, std::size_t position,
                      long long value)
{
    const std::string plan = (dir / kSamplePlanFile).string();
    const hid_t file = H5Fopen(plan.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hid_t set = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
    ASSERT_GE(set, 0) << path;
    const hid_t space = H5Dget_space(set);
    std::vector<long long> values(static_cast<std::size_t>(H5Sget_simple_extent_npoints(space)));
    // The memory type starts as a plain 64-bit integer. For a record dataset it becomes a compound
    // holding only the member named field, so HDF5 reads and writes just that member of each
    // record and leaves the other fields untouched.
    hid_t memory = H5Tcopy(H5T_NATIVE_LLONG);
    if (field) {
        H5Tclose(memory);
        // The compound is one long long wide with its member at offset 0, which lets the values
        // vector serve as an array of one-field records.
        memory = H5Tcreate(H5T_COMPOUND, sizeof(long long));
        H5Tinsert(memory, field, 0, H5T_NATIVE_LLONG);
    }
    ASSERT_GE(H5Dread(set, memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
    // position is a flat element index, and at() throws std::out_of_range past the last element.
    // For example, position 83 of Faces Cell Indexes is the one the rows expect to be reported for
    // face 41, since 83 = 2 × 41 + 1.
    values.at(position) = value;
    ASSERT_GE(H5Dwrite(set, memory, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), 0);
    H5Tclose(memory);
    H5Sclose(space);
    H5Dclose(set);
    H5Fclose(file);
}

// A text attribute of a group of the plan replaced.
void set_text_attribute(const fs::path& dir, const char* group, const char* name, const std::string& text)
{
    const std::string plan = (dir / kSamplePlanFile).string();
    const hid_t file = H5Fopen(plan.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    const hid_t g = H5Gopen2(file, group, H5P_DEFAULT);
    ASSERT_GE(g, 0) << group;
    // The attribute is deleted and created again because the new text may need a string size
    // different from the old one.
    ASSERT_GE(H5Adelete(g, name), 0) << name;
    const hid_t type = H5Tcopy(H5T_C_S1);
    // The string type is sized to the text's length.
    H5Tset_size(type, text.size());
    // A scalar dataspace means the attribute holds a single string.
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(g, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(H5Awrite(attribute, type, text.data()), 0);
    H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
    H5Gclose(g);
    H5Fclose(file);
}

// Edits each feature of a shapefile in place; the edit may delete it.
using FeatureEdit = std::function<void(OGRLayerH, OGRFeatureH, int position)>;
void edit_shapefile(const fs::path& shp, const FeatureEdit& edit)
{
    // Drivers must be registered before GDALOpenEx, and this helper may be the first GDAL call of
    // the process.
    GDALAllRegister();
    const GDALDatasetH data = GDALOpenEx(shp.string().c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    ASSERT_NE(data, nullptr) << shp;
    const OGRLayerH layer = GDALDatasetGetLayer(data, 0);
    // Feature ids are gathered in a first pass, and each feature is fetched again by id, so an
    // edit that deletes a feature does not disturb the layer's reading cursor.
    std::vector<GIntBig> ids;
    OGR_L_ResetReading(layer);
    // The loop's third clause destroys each feature after its id is read.
    for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f)) ids.push_back(OGR_F_GetFID(f));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const OGRFeatureH f = OGR_L_GetFeature(layer, ids[i]);
        // position is the 0-based order in which features were read, so rows that spoil "feature
        // 5" edit the sixth feature.
        edit(layer, f, static_cast<int>(i));
        OGR_F_Destroy(f);
    }
    // For the shapefile driver, REPACK removes records marked as deleted from the files, so
    // deletions made by an edit are gone before the tool reads the layer. The layer is named by
    // the file's stem.
    GDALDatasetExecuteSQL(data, ("REPACK " + shp.stem().string()).c_str(), nullptr, nullptr);
    GDALClose(data);
}

// A null wkt leaves g null, so the feature's geometry is removed; otherwise the text is parsed in
// the layer's reference system.
void set_geometry_wkt(OGRLayerH layer, OGRFeatureH f, const char* wkt)
{
    OGRGeometryH g = nullptr;
    // OGR_G_CreateFromWkt advances the pointer it is given, so it needs a non-const pointer
    // variable.
    char* text = const_cast<char*>(wkt);
    if (wkt) OGR_G_CreateFromWkt(&text, OGR_L_GetSpatialRef(layer), &g);
    // SetGeometryDirectly hands g to the feature, which owns it from then on.
    OGR_F_SetGeometryDirectly(f, g);
    EXPECT_EQ(OGR_L_SetFeature(layer, f), OGRERR_NONE);
}

// nullopt sets the field to null rather than zero, so the tool sees a missing CellIndex.
void set_cell_index(OGRLayerH layer, OGRFeatureH f, std::optional<long long> value)
{
    const int field = OGR_F_GetFieldIndex(f, "CellIndex");
    if (value) OGR_F_SetFieldInteger64(f, field, *value);
    else OGR_F_SetFieldNull(f, field);
    EXPECT_EQ(OGR_L_SetFeature(layer, f), OGRERR_NONE);
}

// The polygon of a feature with its first two corners swapped: it crosses itself.
void make_bow_tie(OGRLayerH layer, OGRFeatureH f)
{
    // Ring 0 is the outer ring of the feature's polygon, and it is changed in place.
    OGRGeometryH ring = OGR_G_GetGeometryRef(OGR_F_GetGeometryRef(f), 0);
    double x0, y0, z0, x1, y1, z1;
    OGR_G_GetPoint(ring, 0, &x0, &y0, &z0);
    OGR_G_GetPoint(ring, 1, &x1, &y1, &z1);
    // Swapping corners 0 and 1 of a square A B C D A gives B A C D B, whose edges A–C and D–B
    // cross in the middle.
    OGR_G_SetPoint_2D(ring, 0, x1, y1);
    OGR_G_SetPoint_2D(ring, 1, x0, y0);
    // The last point is set to the new first point so the ring stays closed.
    OGR_G_SetPoint_2D(ring, OGR_G_GetPointCount(ring) - 1, x1, y1);
    EXPECT_EQ(OGR_L_SetFeature(layer, f), OGRERR_NONE);
}

// A point shapefile under the name of a polygon one, with the same fields.
void replace_with_points(const fs::path& shp)
{
    // Works in two passes: everything needed is read while the old file is open, then the file is
    // deleted and written anew.
    GDALAllRegister();
    std::vector<std::pair<double, double>> centres;
    std::vector<long long> indexes;
    std::string wkt;
    {
        const GDALDatasetH data = GDALOpenEx(shp.string().c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        const OGRLayerH layer = GDALDatasetGetLayer(data, 0);
        char* text = nullptr;
        // The reference system is saved as WKT text before the file is deleted, so the new file
        // carries the same one.
        OSRExportToWkt(OGR_L_GetSpatialRef(layer), &text);
        wkt = text;
        CPLFree(text);
        for (OGRFeatureH f; (f = OGR_L_GetNextFeature(layer)) != nullptr; OGR_F_Destroy(f)) {
            OGRGeometryH c = OGR_G_CreateGeometry(wkbPoint);
            // Each polygon becomes its centroid, kept in the order the features were read.
            OGR_G_Centroid(OGR_F_GetGeometryRef(f), c);
            centres.emplace_back(OGR_G_GetX(c, 0), OGR_G_GetY(c, 0));
            OGR_G_DestroyGeometry(c);
            const int field = OGR_F_GetFieldIndex(f, "CellIndex");
            // Each point keeps its feature's CellIndex, or 0 when the layer has no such field.
            indexes.push_back(field >= 0 ? OGR_F_GetFieldAsInteger64(f, field) : 0);
        }
        GDALClose(data);
    }
    const GDALDriverH driver = GDALGetDriverByName("ESRI Shapefile");
    // GDALDeleteDataset removes the .shp together with its sidecar files, so no old .dbf or .shx
    // mixes with the new ones.
    GDALDeleteDataset(driver, shp.string().c_str());
    // A vector dataset is created with zero size and no bands; its layer takes the file's stem as
    // its name.
    const GDALDatasetH data = GDALCreate(driver, shp.string().c_str(), 0, 0, 0, GDT_Unknown, nullptr);
    OGRSpatialReferenceH crs = OSRNewSpatialReference(wkt.c_str());
    const OGRLayerH layer = GDALDatasetCreateLayer(data, shp.stem().string().c_str(), crs, wkbPoint, nullptr);
    OGRFieldDefnH field = OGR_Fld_Create("CellIndex", OFTInteger64);
    OGR_L_CreateField(layer, field, TRUE);
    OGR_Fld_Destroy(field);
    for (std::size_t i = 0; i < centres.size(); ++i) {
        OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        // CellIndex is the only field, so it sits at index 0.
        OGR_F_SetFieldInteger64(f, 0, indexes[i]);
        OGRGeometryH p = OGR_G_CreateGeometry(wkbPoint);
        OGR_G_SetPoint_2D(p, 0, centres[i].first, centres[i].second);
        OGR_F_SetGeometryDirectly(f, p);
        EXPECT_EQ(OGR_L_CreateFeature(layer, f), OGRERR_NONE);
        OGR_F_Destroy(f);
    }
    OSRDestroySpatialReference(crs);
    GDALClose(data);
}

// ---- The matrix ----

// The files a run or a grid check writes into the output folder; any of
// them present after a failure came from the failing run.
bool is_partial(const fs::path& p) { return p.string().find(".partial") != std::string::npos; }

// One spoiling of the sample and what the command line must do with it.
struct Row {
    std::string name;
    // spoil changes the row's fresh copy of the sample before the command runs.
    std::function<void(const fs::path& dir)> spoil;
    int status;                      // of `vantrel-cli run` (or the row's own command)
    std::vector<std::string> says;   // each a part of the error line; empty for a completed run
    std::function<std::vector<std::string>(const fs::path& dir)> args = {};  // default: run the project
    // The failure comes after the two early products, which stay, complete.
    bool early_products = false;
};

// Google Test prints a parameter through PrintTo, so a failing row shows its name instead of raw
// bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// One sample project is built per test suite in a temporary folder. Every row works on its own
// copy, so a spoil never reaches another row.
class BadInputs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder lives from here until TearDownTestSuite deletes it.
        folder_ = new fixtures::TempFolder();
        make_sample_project((folder_->path() / "sample").string());
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    // A fresh copy of the sample for one row.
    static fs::path copy_of_sample(const std::string& name)
    {
        // Characters other than letters and digits become '_', so "no .shx" becomes "no__shx".
        std::string folder = name;
        for (char& c : folder)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        const fs::path dir = folder_->path() / folder;
        // Whatever an earlier row or run left under that name is removed first, so the copy starts
        // exactly as the sample.
        fs::remove_all(dir);
        fs::copy(folder_->path() / "sample", dir, fs::copy_options::recursive);
        return dir;
    }

    // For each row: copy the sample, spoil it, run the command, check the output folder, then for
    // a failure check the error line and the log.
    static void check_rows(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            const fs::path dir = copy_of_sample(row.name);
            row.spoil(dir);
            // A row without args runs the project with the sample's outlet line.
            const std::vector<std::string> args =
                row.args ? row.args(dir)
                         : std::vector<std::string>{"run", (dir / kSampleProjectFile).string(), "--outlet",
                                                    kSampleOutletLine};
            const Outcome o = run_cli(dir, args);
            // Setting MATRIX_TRACE prints one summary line per row on standard error, with its
            // status and error line.
            if (std::getenv("MATRIX_TRACE"))
                std::cerr << "ROW " << row.name << " | " << o.status << " | " << o.error_line() << "\n";
            // A failing ASSERT returns from check_rows, so later rows in the same list are not
            // checked.
            ASSERT_NE(o.status, -1) << "ended by a signal or stopped after two minutes\n" << o.text;
            EXPECT_EQ(o.status, row.status) << o.text;
            // The output folder is checked before the skip for status 0, so completed runs are
            // checked too.
            check_output(dir / kSampleOutputFolder, o, row.early_products);
            if (row.status == 0) continue;
            const std::string line = o.error_line();
            // Each expected part must appear somewhere in the first error line; their order is not
            // checked.
            for (const std::string& part : row.says) EXPECT_NE(line.find(part), std::string::npos) << o.text;
            // A failing run ends on the outer path and leaves its error log.
            if (args[0] == "run" && row.status == 1 && line.rfind("Error occurred: ", 0) == 0 &&
                line.find("The output folder") == std::string::npos) {
                const std::string log = read_text(dir / kSampleOutputFolder / "Vantrel Log.log");
                // The log must hold exactly the rest of the error line, with no newline after it.
                EXPECT_EQ("Error occurred: " + log, line);
            }
        }
    }

    // Nothing half written; after a failure, nothing but the error log (and
    // a grid check's own report); after a completed run, no text that is not a number.
    static void check_output(const fs::path& out, const Outcome& o, bool early_products)
    {
        // Holds paths relative to the output folder, e.g. "Incomplete run/SegmentVolume.csv".
        std::set<std::string> written;
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) continue;
            // A ".partial" anywhere in a file's path fails the row, whether the run completed or
            // not.
            EXPECT_FALSE(is_partial(entry.path())) << entry.path();
            written.insert(fs::relative(entry.path(), out).string());
        }
        if (o.status == 0) {
            // An absent product is skipped. A present one fails if "nan" or "inf" appears anywhere
            // in its text; only lower case is looked for.
            for (const char* product : {"Hydrodynamic.txt", "SegmentVolume.csv"}) {
                if (!written.count(product)) continue;
                const std::string text = read_text(out / product);
                EXPECT_EQ(text.find("nan"), std::string::npos) << product;
                EXPECT_EQ(text.find("inf"), std::string::npos) << product;
            }
            return;
        }
        // A failed run's early products are kept apart from the results.
        const std::string apart = "Incomplete run/";
        // After a failure each file must be one of the allowed names. Early products count only
        // for rows that set early_products, and only inside "Incomplete run/".
        for (const std::string& file : written)
            // minima.csv is the command line's copy of its input, not a product.
            EXPECT_TRUE(file == "Vantrel Log.log" || file == "minima.csv" || file == ".vantrel.lock" ||
                        file.rfind("Grid Check.", 0) == 0 ||
                        (early_products && (file == apart + "SegmentVolume.csv" ||
                                            file.rfind(apart + "Initial-WASP-Segments.", 0) == 0)))
                << file << "\n" << o.text;
        if (!early_products) return;
        // Whole: a header and a row per segment, each with every time step.
        std::ifstream csv(out / "Incomplete run" / "SegmentVolume.csv");
        // 25 commas per line means 26 columns, and 13 lines means a header plus 12 segments,
        // matching the 12 features expected in the shapefile below.
        std::size_t lines = 0;
        for (std::string line; std::getline(csv, line); ++lines)
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), 25) << line;
        EXPECT_EQ(lines, 13u);
        GDALAllRegister();
        const GDALDatasetH data = GDALOpenEx((out / "Incomplete run" / "Initial-WASP-Segments.shp").string().c_str(), GDAL_OF_VECTOR,
                                             nullptr, nullptr, nullptr);
        ASSERT_NE(data, nullptr);
        // TRUE forces an exact count even where the driver could only estimate one.
        EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayer(data, 0), TRUE), 12);
        GDALClose(data);
    }

    static fixtures::TempFolder* folder_;
};

// A static data member needs this definition outside the class.
fixtures::TempFolder* BadInputs::folder_ = nullptr;

// Gives the arguments for the check-grid command on the row's project, for rows that test it
// instead of a run.
std::vector<std::string> check_grid(const fs::path& dir) { return {"check-grid", (dir / kSampleProjectFile).string()}; }

// The sample's project file with line n (1-based) replaced.
void set_project_line(const fs::path& dir, int n, const std::string& text)
{
    std::vector<std::string> lines;
    {
        std::ifstream in(dir / kSampleProjectFile);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    lines.at(static_cast<std::size_t>(n - 1)) = text;
    std::ofstream out(dir / kSampleProjectFile, std::ios::binary | std::ios::trunc);
    // Every line is written back followed by "\n", the last one included.
    for (const std::string& line : lines) out << line << "\n";
}

// These rows spoil the project file, mostly by replacing one line through set_project_line.
std::vector<Row> ProjectFile_rows()
{
    return std::vector<Row>({
        {"binary bytes", [](const fs::path& d) { write_file(d / kSampleProjectFile, std::string("\0\x01\xff\xfe", 4)); },
         2, {kSampleProjectFile, "the file has 1 lines"}},
        {"a folder", [](const fs::path&) {}, 2, {"cannot read the project file: it is a folder"},
         [](const fs::path& d) { return std::vector<std::string>{"run", d.string()}; }},
        {"output folder is a file", [](const fs::path& d) { set_project_line(d, 4, kSamplePlanFile); }, 1,
         {"The output folder", kSamplePlanFile, "does not exist"}},
        {"output folder missing", [](const fs::path& d) { set_project_line(d, 4, "gone"); }, 1,
         {"The output folder", "gone", "does not exist"}},
        // The command line takes the interval from the plan, as the window does on opening it.
        {"time step of zero", [](const fs::path& d) { set_project_line(d, 12, "0"); }, 0, {}},
        {"minimum depth not a number", [](const fs::path& d) { set_project_line(d, 6, "nan"); }, 2,
         {kSampleProjectFile, "line 6, the minimum depth, holds no finite number: 'nan'"}},
        {"infinite minimum volume", [](const fs::path& d) { set_project_line(d, 7, "inf"); }, 2,
         {kSampleProjectFile, "line 7, the minimum volume, holds no finite number: 'inf'"}},
        {"infinite sediment depth", [](const fs::path& d) { set_project_line(d, 14, "-inf"); }, 2,
         {kSampleProjectFile, "line 14", "'-inf'"}},
        {"filter on with a sampling rate of zero",
         [](const fs::path& d) {
             // Two lines are changed in one spoil, because the row's name asks for the filter on
             // and a sampling rate of zero at the same time.
             set_project_line(d, 10, "2");
             set_project_line(d, 15, "0");
         },
         1, {"sampling rate is 0"}},
        {"check-grid of a binary project",
         [](const fs::path& d) { write_file(d / kSampleProjectFile, std::string("\0\x01\xff\xfe", 4)); }, 2,
         {kSampleProjectFile}, check_grid},
    });
}

// These rows spoil the cell shapefile by removing sidecars, replacing the whole file, or editing
// one feature's geometry or CellIndex.
std::vector<Row> CellShapefile_rows()
{
    const auto cells = [](const fs::path& d) { return d / kSampleCellsFile; };
    // sidecar(ext) makes a spoil that deletes the file with that extension beside the .shp.
    const auto sidecar = [cells](const char* extension) {
        return [cells, extension](const fs::path& d) { fs::remove(fs::path(cells(d)).replace_extension(extension)); };
    };
    // each_cell wraps a per-feature edit into a spoil that applies it to the row's copy of the
    // cells shapefile.
    const auto each_cell = [cells](std::function<void(OGRLayerH, OGRFeatureH, int)> edit) {
        return [cells, edit](const fs::path& d) { edit_shapefile(cells(d), edit); };
    };
    return std::vector<Row>({
        {"no .shx", sidecar(".shx"), 2, {kSampleCellsFile, "line 1"}},
        {"no .dbf", sidecar(".dbf"), 2, {kSampleCellsFile, "CellIndex"}},
        {"no .prj", sidecar(".prj"), 1, {kSampleCellsFile, "no coordinate reference system"}},
        {"no .prj, grid check", sidecar(".prj"), 1, {kSampleCellsFile, "no coordinate reference system"}, check_grid},
        {"points", [cells](const fs::path& d) { replace_with_points(cells(d)); }, 2,
         {kSampleCellsFile, "holds points, not polygons"}},
        {"no features", each_cell([](OGRLayerH l, OGRFeatureH f, int) { EXPECT_EQ(OGR_L_DeleteFeature(l, OGR_F_GetFID(f)), OGRERR_NONE); }),
         2, {kSampleCellsFile, "has no features"}},
        {"a polygon crossing itself", each_cell([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 5) make_bow_tie(l, f); }),
         2, {kSampleCellsFile, "the polygon of feature 5 is not valid"}},
        {"a feature without geometry",
         each_cell([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 5) set_geometry_wkt(l, f, nullptr); }), 2,
         {kSampleCellsFile, "feature 5 has no geometry"}},
        {"a missing CellIndex", each_cell([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 5) set_cell_index(l, f, std::nullopt); }),
         2, {kSampleCellsFile, "feature 5", "CellIndex"}},
        {"a negative CellIndex", each_cell([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 5) set_cell_index(l, f, -3); }),
         2, {kSampleCellsFile, "feature 5 holds CellIndex -3"}},
        {"a repeated CellIndex", each_cell([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 5) set_cell_index(l, f, 7); }),
         2, {kSampleCellsFile, "both hold CellIndex 7"}},
        {"a CellIndex beyond the plan's cells",
         each_cell([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 5) set_cell_index(l, f, 308); }), 2,
         {kSampleCellsFile, kSamplePlanFile, "CellIndex 308 of feature 5"}},
        {"a CellIndex beyond the plan's cells, grid check",
         each_cell([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 5) set_cell_index(l, f, 100000); }), 2,
         {kSampleCellsFile, "CellIndex 100000"}, check_grid},
    });
}

// The same kinds of rows for the WASP grid shapefile, with feature 3 as the one spoiled.
std::vector<Row> WaspGridShapefile_rows()
{
    const auto grid = [](const fs::path& d) { return d / kSampleWaspFile; };
    const auto sidecar = [grid](const char* extension) {
        return [grid, extension](const fs::path& d) { fs::remove(fs::path(grid(d)).replace_extension(extension)); };
    };
    const auto each_polygon = [grid](std::function<void(OGRLayerH, OGRFeatureH, int)> edit) {
        return [grid, edit](const fs::path& d) { edit_shapefile(grid(d), edit); };
    };
    return std::vector<Row>({
        {"no .shx", sidecar(".shx"), 2, {kSampleWaspFile, "line 2"}},
        {"no .prj", sidecar(".prj"), 1, {kSampleWaspFile, "no coordinate reference system"}},
        {"points", [grid](const fs::path& d) { replace_with_points(grid(d)); }, 2,
         {kSampleWaspFile, "holds points, not polygons"}},
        {"no features",
         each_polygon([](OGRLayerH l, OGRFeatureH f, int) { EXPECT_EQ(OGR_L_DeleteFeature(l, OGR_F_GetFID(f)), OGRERR_NONE); }), 2,
         {kSampleWaspFile, "has no features"}},
        {"a polygon crossing itself",
         each_polygon([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 3) make_bow_tie(l, f); }), 2,
         {kSampleWaspFile, "the polygon of feature 3 is not valid"}},
        {"a feature without geometry",
         each_polygon([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 3) set_geometry_wkt(l, f, nullptr); }), 2,
         {kSampleWaspFile, "feature 3 has no geometry"}},
        {"a feature without geometry, grid check",
         each_polygon([](OGRLayerH l, OGRFeatureH f, int i) { if (i == 3) set_geometry_wkt(l, f, nullptr); }), 2,
         {kSampleWaspFile, "feature 3 has no geometry"}, check_grid},
    });
}

std::vector<Row> PlanFile_rows()
{
    const auto plan = [](const fs::path& d) { return d / kSamplePlanFile; };
    // Keeps the first half of the plan's bytes and drops the rest.
    const auto truncate = [plan](const fs::path& d) { fs::resize_file(plan(d), fs::file_size(plan(d)) / 2); };
    return std::vector<Row>({
        {"not HDF5", [plan](const fs::path& d) { write_file(plan(d), "Plan results\n"); }, 2,
         {kSamplePlanFile, "line 3"}},
        {"cut in half", truncate, 2, {kSamplePlanFile, "line 3", "damaged or was not written to the end"}},
        // Refused before the first stage, not after every one.
        {"start past the year 9999",
         [](const fs::path& d) {
             // Replaces the attribute whole through set_text_attribute.
             set_text_attribute(d, "/Plan Data/Plan Information", "Simulation Start Time", "31DEC9999 2400");
         },
         1, {kSamplePlanFile, "\"Simulation Start Time\" = \"31DEC9999 2400\", a start outside the years 1 to 9999"}},
        {"cut in half, grid check", truncate, 2, {kSamplePlanFile, "line 3", "damaged"}, check_grid},
        {"water surface of rank 1",
         [](const fs::path& d) { reshape_dataset(d, kAreaSeries + "Water Surface", {25 * 308}); }, 1,
         {kSamplePlanFile, "Water Surface of shape 7700, where time steps x cells are expected"}},
        {"water surface as text",
         [](const fs::path& d) {
             // A fixed 4-byte string type, so replace_dataset fills 25 × 308 × 4 bytes with 'x'.
             const hid_t text = H5Tcopy(H5T_C_S1);
             H5Tset_size(text, 4);
             replace_dataset(d, kAreaSeries + "Water Surface", text, {25, 308}, {});
             H5Tclose(text);
         },
         1, {kSamplePlanFile, "Water Surface"}},
        {"cell areas as whole numbers",
         [](const fs::path& d) { replace_dataset(d, kArea + "Cells Surface Area", H5T_STD_I32LE, {308}, {}); }, 1,
         {kSamplePlanFile, "Cells Surface Area of int32 elements, where reals are expected"}},
        {"face flows one face short",
         [](const fs::path& d) { reshape_dataset(d, kAreaSeries + "Face Flow", {25, 513}); }, 1,
         {kSamplePlanFile, "Face Flow"}},
        {"face velocities one step short",
         [](const fs::path& d) { reshape_dataset(d, kAreaSeries + "Face Velocity", {24, 514}); }, 1,
         {kSamplePlanFile, "Face Velocity"}},
        {"face flows one step short",
         [](const fs::path& d) { reshape_dataset(d, kAreaSeries + "Face Flow", {24, 514}); }, 1,
         {kSamplePlanFile, "Face Flow"}},
        {"cell volumes one cell short",
         [](const fs::path& d) { reshape_dataset(d, kAreaSeries + "Cell Volume", {25, 307}); }, 1,
         {kSamplePlanFile, "Cell Volume"}},
        {"a boundary line's flows one step short",
         [](const fs::path& d) {
             // The inflow series exists under two paths, and both are cut to 24 steps of 10 faces.
             reshape_dataset(d, kSeries + "Boundary Conditions/Upstream Inflow - Flow per Face", {24, 10});
             reshape_dataset(d, kAreaSeries + "Boundary Conditions/Upstream Inflow - Flow per Face", {24, 10});
         },
         1, {kSamplePlanFile, "Upstream Inflow"}},
        // The run takes its times from the interval, not from this dataset.
        {"times one step short", [](const fs::path& d) { reshape_dataset(d, kSeries + "Time", {24}); }, 0, {}},
        {"no time steps",
         [](const fs::path& d) {
             // All four per-step series get zero rows, so replace_dataset writes nothing and
             // leaves them empty.
             for (const char* name : {"Water Surface", "Cell Volume"}) reshape_dataset(d, kAreaSeries + name, {0, 308});
             for (const char* name : {"Face Flow", "Face Velocity"}) reshape_dataset(d, kAreaSeries + name, {0, 514});
         },
         1, {kSamplePlanFile, "Water Surface with no time steps"}},
        {"no cells",
         [](const fs::path& d) {
             // The cell count goes to zero in both the time series and the per-cell geometry
             // arrays.
             for (const char* name : {"Water Surface", "Cell Volume"}) reshape_dataset(d, kAreaSeries + name, {25, 0});
             for (const char* name : {"Cells Surface Area", "Cells Minimum Elevation"})
                 reshape_dataset(d, kArea + name, {0});
         },
         2, {kSamplePlanFile, kSampleCellsFile, "has only 0 cells"}},
        {"a face between cells past the last",
         [](const fs::path& d) { set_whole_number(d, kArea + "Faces Cell Indexes", nullptr, 83, 5000); }, 1,
         {kSamplePlanFile, "Faces Cell Indexes", "face 41 names cell 5000"}},
        {"a face between cells past the last, grid check",
         [](const fs::path& d) { set_whole_number(d, kArea + "Faces Cell Indexes", nullptr, 83, 5000); }, 0, {},
         check_grid},
        {"a boundary face past the last face",
         [](const fs::path& d) {
             // Only the "Face Index" field of the third record (position 2) changes; the record's
             // other fields are kept.
             set_whole_number(d, "/Geometry/Boundary Condition Lines/External Faces", "Face Index", 2, 9999);
         },
         1, {kSamplePlanFile, "External Faces", "naming face 9999"}},
    });
}

// Values that are not finite numbers in each array of the plan.
std::vector<Row> PlanValuesThatAreNotNumbers_rows()
{
    // One plan array to spoil, together with how to reach it inside PlanContents.
    struct Array {
        const char* dataset;
        // Returns a reference into the contents, so the rewrite edits them in place.
        std::function<std::vector<float>&(PlanContents&)> values;
        bool nan_is_missing;  // a missing value here has a meaning of its own
        // When set, this array's failing rows expect the early products to be kept.
        bool read_after_early_products = false;
    };
    const Array arrays[] = {
        {"Water Surface", [](PlanContents& p) -> std::vector<float>& { return p.water_surface; }, true},
        {"Cells Minimum Elevation", [](PlanContents& p) -> std::vector<float>& { return p.cell_minimum_elevation; }, true},
        {"Cells Surface Area", [](PlanContents& p) -> std::vector<float>& { return p.cell_surface_area; }, true},
        {"Cell Volume", [](PlanContents& p) -> std::vector<float>& { return p.cell_volume; }, false},
        {"Face Flow", [](PlanContents& p) -> std::vector<float>& { return p.face_flow; }, false},
        {"Face Velocity", [](PlanContents& p) -> std::vector<float>& { return p.face_velocity; }, false},
        {"Upstream Inflow - Flow per Face",
         [](PlanContents& p) -> std::vector<float>& { return p.lines[0].flow_per_face; }, false, true},
    };
    // Seven arrays times three values give 21 rows.
    std::vector<Row> rows;
    for (const Array& a : arrays) {
        for (const float value : {kNaN, kInf, -kInf}) {
            // The std::function is copied so the row's spoil does not refer to arrays, which ends
            // when this function returns.
            const auto values = a.values;
            // A NaN in an array where NaN means missing is accepted and the run completes.
            // Infinities, and NaN in any other array, must fail with status 1.
            const bool completes = std::isnan(value) && a.nan_is_missing;
            rows.push_back({std::string(a.dataset) + " holding " + std::to_string(value),
                            [values, value](const fs::path& d) {
                                rewrite_plan(d, [&](PlanContents& p) {
                                    std::vector<float>& v = values(p);
                                    // The element a third of the way in is spoiled; in an array of
                                    // 7700 values that is index 2566.
                                    v[v.size() / 3] = value;
                                });
                            },
                            completes ? 0 : 1,
                            {kSamplePlanFile, a.dataset, "not a finite number"},
                            {},
                            !completes && a.read_after_early_products});
        }
    }
    return rows;
}

// These rows test the --minimum-csv input, written as minima.csv in the row's folder.
std::vector<Row> MinimumCsv_rows()
{
    const auto with_csv = [](const std::string& content) {
        return [content](const fs::path& d) { write_file(d / "minima.csv", content); };
    };
    // Every row here passes run_with_csv, so the file is named on the command line even when it
    // does not exist.
    const auto run_with_csv = [](const fs::path& d) {
        return std::vector<std::string>{"run", (d / kSampleProjectFile).string(), "--outlet", kSampleOutletLine,
                                        "--minimum-csv", (d / "minima.csv").string()};
    };
    return std::vector<Row>({
        {"missing", [](const fs::path&) {}, 2, {"minima.csv"}, run_with_csv},
        {"empty", with_csv(""), 2, {"minima.csv"}, run_with_csv},
        {"binary bytes", with_csv(std::string("\0\x01\x02\xff", 4)), 2, {"minima.csv"}, run_with_csv},
        {"a column missing", with_csv("Segment,Minimum Volume\n1,5\n"), 2, {"minima.csv", "Minimum Depth"},
         run_with_csv},
        {"segments as text", with_csv("Segment,Minimum Volume,Minimum Depth\na,1,1\nb,1,1\nc,1,1\n"), 1,
         {"minima.csv", "Segment"}, run_with_csv, true},
        {"an infinite minimum volume", with_csv("Segment,Minimum Volume,Minimum Depth\n1,inf,0.5\n"), 1,
         {"minima.csv", "segment 1 has a Minimum Volume of inf, not a finite number"}, run_with_csv, true},
    });
}

// Each row a test of its own, so that ctest spreads them over the cores.
class BadInputRow : public BadInputs, public ::testing::WithParamInterface<Row> {};

// Each row runs check_rows alone, so its failures are reported under its own test.
TEST_P(BadInputRow, SaysWhatIsWrongAndLeavesNothingHalfWritten) { check_rows({GetParam()}); }

// Test names may hold only letters, digits and underscores, so other characters become '_'. The
// index keeps names unique even when two rows clean to the same text.
std::string row_name(const ::testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

// The suite prefix names the table, so a test reads e.g.
// PlanFile/BadInputRow.SaysWhatIsWrongAndLeavesNothingHalfWritten/cut_in_half_1.
INSTANTIATE_TEST_SUITE_P(ProjectFile, BadInputRow, ::testing::ValuesIn(ProjectFile_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(CellShapefile, BadInputRow, ::testing::ValuesIn(CellShapefile_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(WaspGridShapefile, BadInputRow, ::testing::ValuesIn(WaspGridShapefile_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(PlanFile, BadInputRow, ::testing::ValuesIn(PlanFile_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(PlanValuesThatAreNotNumbers, BadInputRow, ::testing::ValuesIn(PlanValuesThatAreNotNumbers_rows()), row_name);
INSTANTIATE_TEST_SUITE_P(MinimumCsv, BadInputRow, ::testing::ValuesIn(MinimumCsv_rows()), row_name);

// The observations command gets no output-folder check. Instead, the row's folder must hold no
// partial file and no WASP_Boundaries.sdb after the failure.
TEST_F(BadInputs, ObservationCsv)
{
    const auto observations = [](const fs::path& d) {
        return std::vector<std::string>{"observations", (d / "obs.csv").string()};
    };
    // Only the top level of the row's folder is listed, not its subfolders.
    const auto no_database = [](const fs::path& d) {
        for (const auto& entry : fs::directory_iterator(d)) {
            EXPECT_FALSE(is_partial(entry.path())) << entry.path();
            EXPECT_NE(entry.path().filename(), "WASP_Boundaries.sdb");
        }
    };
    const struct {
        const char* name;
        std::string content;  // nothing written when empty and `folder` is set
        bool folder;
        const char* says;
    } cases[] = {
        {"missing", "", false, "obs.csv"},
        {"a folder", "", true, "obs.csv"},
        {"empty", "", false, "obs.csv"},
        {"binary bytes", std::string("\0\x01\x02\xff", 4), false, "obs.csv"},
        {"rows longer than the header", "Station_ID,Date_Time\nS1,2024-01-01,5,6\n", false, "obs.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = copy_of_sample(std::string("obs ") + c.name);
        // "a folder" makes obs.csv a directory and "missing" writes nothing. Every other case
        // writes its content, which gives an empty file for "empty".
        if (c.folder) fs::create_directory(dir / "obs.csv");
        else if (std::string(c.name) != "missing") write_file(dir / "obs.csv", c.content);
        const Outcome o = run_cli(dir, observations(dir));
        ASSERT_NE(o.status, -1) << o.text;
        // All five cases must fail with status 1 and name obs.csv in the error line.
        EXPECT_EQ(o.status, 1) << o.text;
        EXPECT_NE(o.error_line().find(c.says), std::string::npos) << o.text;
        no_database(dir);
    }
}

}  // namespace
}  // namespace vantrel

/*
 * Checks a run's names and output folder before anything is written, and moves a run's products
 * from a staging folder into the output folder. product_collision compares the hydrodynamic name
 * and the minimum CSV's name with the fixed list from run_product_paths, then compares the file
 * identities of existing products with those of the inputs. A RunStaging clears staging folders
 * left by earlier runs and makes its own; products are written into folder(), and then exactly one
 * of complete(), keep_incomplete() or discard() (or the destructor) ends it. The open_ flag is
 * shared by all four, so whichever runs first takes effect, later ones do nothing, and complete()
 * throws.
 */
#include "convert/output_staging.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "convert/hydro_input.h"
#include "support/error.h"
#include "support/progress.h"
#include "support/system_files.h"

namespace vantrel {

namespace {

namespace fs = std::filesystem;

// The five files of one layer, matched without regard to case; .shp is in the list so that
// run_product_paths names every file of a product layer.
constexpr const char* kLayerExtensions[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The files of one input: a shapefile comes with its sidecars.
std::vector<fs::path> input_files(const std::string& path)
{
    // The extension is compared in lower case, so "cells.SHP" also brings in the sidecars
    // cells.shx, cells.dbf, cells.prj and cells.cpg beside it.
    std::vector<fs::path> out{path};
    if (lower(fs::path(path).extension().string()) == ".shp")
        for (const char* extension : kLayerExtensions) out.push_back(fs::path(path).replace_extension(extension));
    return out;
}

// Leftover staging folders are found by this name prefix alone.
constexpr const char* kStagingPrefix = ".vantrel-run-";

// symlink_status is used so that a link to a folder is not a folder here; an error gives false.
bool is_real_folder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// A link to a regular file gives false, so complete() never removes through a link.
bool is_regular_file_not_link(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// Removes what is at path without following a link: a link or file is
// removed, a folder with what it holds.
void remove_entry(const fs::path& path)
{
    // Errors are ignored; whatever cannot be removed stays where it is.
    std::error_code ec;
    fs::remove_all(path, ec);
}

// Staging folders exist only while their run holds the folder's lock, so with
// the lock held any other is what a killed run (or a power cut) left behind.
void remove_abandoned_staging(const fs::path& output)
{
    std::error_code ec;
    std::vector<fs::path> abandoned;
    // Listing stops at the first error; only real folders with the prefix are taken, and links
    // with that name are left alone.
    for (auto it = fs::directory_iterator(output, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().rfind(kStagingPrefix, 0) == 0 && is_real_folder(it->path()))
            abandoned.push_back(it->path());
    for (const fs::path& folder : abandoned) remove_entry(folder);
}

}  // namespace

// Paths are relative to the output folder; each of the four layers adds its five files. Called
// with an empty name, the list holds only the fixed products, which is how the name checks use it.
std::vector<fs::path> run_product_paths(const std::string& hydrodynamic_name)
{
    std::vector<fs::path> files = {"SegmentVolume.csv",
                                   "Segment-name.txt",
                                   "hydrolink.ctl",
                                   "Vantrel Log.txt",
                                   "Vantrel Log.log",
                                   "Run Report.pdf",
                                   fs::path("Flow Adjustment") / "adjusted flow.csv",
                                   fs::path("Boundaries") / "WASP_Boundaries.csv",
                                   fs::path("Hydrodynamic Data") / "Velocity_Stats.csv",
                                   fs::path("Hydrodynamic Data") / "Segment_Volume_Stats.csv",
                                   fs::path("Hydrodynamic Data") / "Segment_Depth_Stats.csv",
                                   fs::path("Hydrodynamic Data") / "Water Balance.csv",
                                   fs::path("Hydrodynamic Data") / "Segment Map.csv",
                                   fs::path("Hydrodynamic Data") / "Flow Adjustment Changes.csv"};
    for (const fs::path& layer : {fs::path("Initial-WASP-Segments"), fs::path("WASP-Segments"),
                                 fs::path("Boundaries") / "WASP_Boundaries",
                                 fs::path("Hydrodynamic Data") / "Water Balance"})
        for (const char* extension : kLayerExtensions) files.push_back(fs::path(layer).concat(extension));
    if (plain_file_name(hydrodynamic_name)) files.push_back(hydrodynamic_name + ".txt");
    return files;
}

std::string product_collision(const RunSnapshot& snapshot)
{
    const RunSettings& settings = snapshot.settings;
    const std::string& name = settings.hydrodynamic_name;
    // A name such as "a..b" is refused as well, because any ".." in it is rejected.
    if (!plain_file_name(name) || name.find("..") != std::string::npos)
        return "The hydrodynamic input name \"" + name +
               "\" cannot be used: it must be a plain file name, without a folder separator, \"..\" or a name "
               "the system reserves";
    // For example, the name "Vantrel Log" makes "Vantrel Log.txt", which is already a fixed
    // product, so it is refused; the case of letters is ignored.
    for (const fs::path& product : run_product_paths({}))
        if (lower(product.string()) == lower(name + ".txt"))
            return "The hydrodynamic input name \"" + name + "\" is taken by another product, \"" +
                   product.string() + "\": choose another name";
    const std::vector<fs::path> products = run_product_paths(name);
    // Without an output folder, only the name checks above apply.
    if (!settings.output_folder || settings.output_folder->empty()) return {};
    const fs::path folder(*settings.output_folder);

    const std::string& minimum = settings.minimum_csv_file_name;
    if (!minimum.empty()) {
        for (const fs::path& product : products)
            if (lower(product.string()) == lower(minimum))
                return "The minimum depth/volume CSV " + minimum + " has the name of a product of the run, " +
                       (folder / product).string() + ": rename the CSV";
        // The CSV must also not share its name with the folder that keeps a failed run's files.
        if (lower(minimum) == lower(kIncompleteRunFolder))
            return "The minimum depth/volume CSV " + minimum + " has the name of the folder \"" +
                   std::string(kIncompleteRunFolder) + "\": rename the CSV";
    }

    std::vector<std::pair<std::string, std::string>> inputs;  // what, path
    if (snapshot.inputs.cell_layer_path) inputs.emplace_back("HEC-RAS cell shapefile", *snapshot.inputs.cell_layer_path);
    if (snapshot.inputs.wasp_grid_path) inputs.emplace_back("WASP grid shapefile", *snapshot.inputs.wasp_grid_path);
    if (snapshot.inputs.plan) inputs.emplace_back("HEC-RAS plan results file", snapshot.inputs.plan->path);
    if (snapshot.inputs.project_file_path) inputs.emplace_back("project file", *snapshot.inputs.project_file_path);
    std::vector<std::pair<FileIdentity, std::string>> known;  // identity, description
    // An input whose file gives no identity takes no part in the comparison.
    for (const auto& [what, path] : inputs)
        for (const fs::path& file : input_files(path))
            if (const auto id = regular_file_identity(file.string(), true))
                known.emplace_back(*id, "the " + what + " " + file.string());
    // A product that does not yet exist has no identity and is skipped. Comparing identities, not
    // paths, also catches an input that a product would reach through another path.
    for (const fs::path& product : products) {
        const auto id = regular_file_identity((folder / product).string(), false);
        if (!id) continue;
        for (const auto& [input, description] : known)
            if (input == *id)
                return "The run would replace " + description + " with its product " + (folder / product).string() +
                       ": choose another output folder, or move or rename the input";
    }
    return {};
}

// The lock is taken only as proof that the caller holds it. Abandoned folders are removed before
// the new folder is made, so the new one is never among them.
RunStaging::RunStaging(const OutputFolderLock&, std::string output_folder) : output_(std::move(output_folder))
{
    remove_abandoned_staging(output_);
    std::error_code error;
    staging_ = make_private_folder(output_, kStagingPrefix, error);
    // An empty path means the folder could not be made, and error gives the reason.
    if (staging_.empty()) throw Error("The output folder " + output_ + " cannot be written: " + error.message());
    open_ = true;
}

RunStaging::~RunStaging() { discard(); }

// open_ is cleared first, so the destructor after an explicit discard does nothing.
void RunStaging::discard() noexcept
{
    if (!open_) return;
    open_ = false;
    std::error_code ec;
    fs::remove_all(staging_, ec);
}

std::string RunStaging::as_shown(std::string text) const
{
    if (staging_.empty()) return text;
    // Each occurrence is replaced and the search resumes just past the inserted output path. For
    // example, with staging "/out/S" and output "/out", "/out/S/a.txt, /out/S/b.txt" becomes
    // "/out/a.txt, /out/b.txt".
    for (std::size_t at = text.find(staging_); at != std::string::npos; at = text.find(staging_, at + output_.size()))
        text.replace(at, staging_.size(), output_);
    return text;
}

void RunStaging::complete(const std::vector<fs::path>& products)
{
    // complete(), keep_incomplete() and discard() all clear open_, so a second ending is refused
    // here.
    if (!open_) throw Error("The run's staging folder is gone");
    const fs::path staging(staging_), output(output_);

    // What was written, the .shp of each layer last so that a layer appears
    // only once its sidecars are there.
    std::vector<fs::path> written, folders;
    std::error_code ec;
    // The default recursive iterator does not descend into linked folders, so a link is listed as
    // a file and is moved as it is.
    for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(staging);
        if (it->is_directory(ec) && !it->is_symlink(ec))
            folders.push_back(relative);
        else
            written.push_back(relative);
    }
    if (ec) throw WriteError("The run's products in " + staging_ + " cannot be listed: " + ec.message());
    // stable_partition keeps the listing order within the non-.shp files and within the .shp
    // files.
    std::stable_partition(written.begin(), written.end(),
                          [](const fs::path& p) { return lower(p.extension().string()) != ".shp"; });
    // A path sorts before the paths beneath it, so each parent folder is created before its
    // children.
    std::sort(folders.begin(), folders.end());

    // Refused before anything moves: a folder where a file goes.
    for (const fs::path& file : written)
        if (is_real_folder(output / file))
            throw WriteError("could not write " + (output / file).string() + ": a folder of that name is in the way");

    const InterruptHold hold;
    for (const fs::path& sub : folders) {
        const fs::path place = output / sub;
        if (is_real_folder(place)) continue;
        remove_entry(place);  // a link or a file under a product folder's name
        // create_directory returns false without an error when the folder already exists.
        if (!fs::create_directory(place, ec) && ec)
            throw WriteError("could not write " + place.string() + ": " + ec.message());
    }
    for (const fs::path& file : written) {
        if (std::rename((staging / file).c_str(), (output / file).c_str()) != 0) {
            const int error = errno;
            throw WriteError("could not write " + (output / file).string() + ": " + std::strerror(error));
        }
    }
    // Products of an earlier run that this run did not write are removed, so the output folder
    // shows only this run's results.
    const std::set<fs::path> wrote(written.begin(), written.end());
    for (const fs::path& product : products) {
        if (wrote.count(product)) continue;
        const fs::path place = output / product;
        if (is_regular_file_not_link(place)) fs::remove(place, ec);
    }
    // A complete run removes any "Incomplete run" folder left by an earlier failure.
    remove_entry(output / kIncompleteRunFolder);
    // By now the staging folder holds only emptied subfolders, and discard removes them.
    discard();
}

void RunStaging::keep_incomplete() noexcept
{
    if (!open_) return;
    const fs::path staging(staging_);
    bool any = false;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(staging, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (!it->is_directory(ec)) any = true;
    if (!any) {
        discard();
        return;
    }
    const fs::path place = fs::path(output_) / kIncompleteRunFolder;
    // The earlier "Incomplete run" is removed before the rename. If the rename then fails, the
    // staged files are discarded too.
    remove_entry(place);
    if (std::rename(staging_.c_str(), place.c_str()) != 0) {
        discard();
        return;
    }
    // Cleared so that the destructor does not remove the folder that now holds the kept files.
    open_ = false;
    // It was made private; it is the modeller's folder now.
    fs::permissions(place,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    ec);
}

}  // namespace vantrel

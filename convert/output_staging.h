#pragma once
// How a run puts its products into the output folder: everything is written
// into a private staging folder inside it, and only a complete run moves its
// files into place. A failed, refused or cancelled run leaves the earlier
// complete products as they were.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/run_snapshot.h"
#include "support/output_lock.h"

namespace vantrel {

// Where a failed run's early products are kept apart from the results.
inline constexpr const char* kIncompleteRunFolder = "Incomplete run";

// Every product a run may write, relative to the output folder, the
// hydrodynamic input "<name>.txt" included when the name is a plain one.
std::vector<std::filesystem::path> run_product_paths(const std::string& hydrodynamic_name);

// Empty when the run may write into its output folder; otherwise why not,
// naming both files: a product would replace one of the inputs (compared by
// file identity: the cell shapefile, the WASP grid, the plan, the minimum
// CSV, the project file), or the hydrodynamic name is not a plain file name
// or is the name of another product.
std::string product_collision(const RunSnapshot& snapshot);

class RunStaging {
public:
    // Creates a fresh, uniquely named staging folder ".vantrel-run-*" inside
    // output_folder, whose lock the caller holds for as long as this lives;
    // first removes the staging folders of runs that ended without removing
    // theirs (killed, or cut off by a power failure). Throws Error "The output
    // folder <folder> cannot be written" when it cannot.
    RunStaging(const OutputFolderLock& held, std::string output_folder);
    // Removes the staging folder when neither complete() nor keep_incomplete() ran.
    ~RunStaging();
    RunStaging(const RunStaging&) = delete;
    RunStaging& operator=(const RunStaging&) = delete;

    // The folder to write every product into, laid out as the output folder.
    const std::string& folder() const { return staging_; }
    const std::string& output_folder() const { return output_; }

    // Moves every staged file into place by rename (a link under a product's
    // name, or a product subfolder that is a link, is replaced, never
    // followed), then removes, by exact name and only as regular files, the
    // products of `products` this run did not write, and a stale
    // "Incomplete run". Interrupts wait until it is done. Throws WriteError
    // before anything is moved when a product's place holds a folder.
    void complete(const std::vector<std::filesystem::path>& products);

    // After a failure: what was written is moved into "Incomplete run"
    // (replacing an earlier one); nothing written, nothing is left.
    void keep_incomplete() noexcept;

    // A cancelled run: the staging folder goes with everything in it.
    void discard() noexcept;

    // text with the staging folder's path shown as the output folder's.
    std::string as_shown(std::string text) const;

private:
    std::string output_;
    std::string staging_;
    bool open_ = false;
};

}  // namespace vantrel

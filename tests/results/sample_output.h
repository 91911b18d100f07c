#pragma once
// A finished sample run in a test folder: the sample project converted by the
// run driver, as `vantrel-cli run` converts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert/run_driver.h"
#include "settings/face_holders.h"
#include "tests/captured_console.h"
#include "tests/convert/sample_run_fixtures.h"

namespace vantrel::fixtures {

struct SampleRun {
    int layers = 1;
    std::string hydrodynamic_name = "Hydrodynamic";
};

// The output folder of a fresh sample run in the test folder `name`.
inline std::filesystem::path sample_output(const std::string& name, const SampleRun& run = {})
{
    const std::filesystem::path dir = fresh_sample_project(name);
    RunSnapshot snapshot = sample_snapshot(dir);
    snapshot.settings.wasp_layers = run.layers;
    snapshot.settings.hydrodynamic_name = run.hydrodynamic_name;
    FaceHolders holders;
    CapturedConsole console;
    const RunOutcome outcome = run_conversion(snapshot, holders);
    EXPECT_EQ(outcome, RunOutcome::Complete) << console.text();
    return *snapshot.settings.output_folder;
}

}  // namespace vantrel::fixtures

// vantrel-cli report as a program: the PDF it writes on a finished sample run,
// checked with poppler's tools, and the folders it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/output_lock.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Report : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new vantrel::fixtures::TempFolder();
        ASSERT_EQ(run(VANTREL_CLI, {"make-sample", sample().string()}).status, 0);
        const Outcome converted = run(VANTREL_CLI, {"run", (sample() / "sample_project.txt").string(), "--outlet",
                                                    "Downstream Outlet"});
        ASSERT_EQ(converted.status, 0) << converted.out << converted.err;
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    static fs::path sample() { return folder_->path() / "sample"; }
    static fs::path output() { return sample() / "output"; }

    static Outcome run(const std::string& program, const std::vector<std::string>& args)
    {
        const fs::path out = folder_->path() / "stdout.txt";
        const fs::path err = folder_->path() / "stderr.txt";
        std::string command = quoted(program);
        for (const std::string& a : args) command += " " + quoted(a);
        command += " >" + quoted(out.string()) + " 2>" + quoted(err.string());
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
    }

    static vantrel::fixtures::TempFolder* folder_;
};
vantrel::fixtures::TempFolder* Report::folder_ = nullptr;

// The share of pixels within a small distance of colour.
double share_near(const QImage& image, QColor colour)
{
    std::size_t near = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <= 12)
                ++near;
        }
    return static_cast<double>(near) / (static_cast<double>(image.width()) * image.height());
}

TEST_F(Report, WritesTheRunReportIntoTheOutputFolder)
{
    const fs::path pdf = output() / "Run Report.pdf";
    const Outcome made =
        run(VANTREL_CLI, {"report", output().string(), "--project", (sample() / "sample_project.txt").string()});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(fs::is_regular_file(pdf));
    for (const auto& entry : fs::directory_iterator(output()))
        EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();

    // 8 segments: settings, two maps, boundary flows, and two pages of five
    // ranked segments for each of the two rankings.
    const Outcome info = run("pdfinfo", {pdf.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           8"), std::string::npos) << info.out;

    const Outcome text = run("pdftotext", {"-layout", pdf.string(), "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* heading :
         {"Run Report", "Project settings", "Segments by mean depth", "Segments by largest water-balance residual",
          "Boundary flows", "8 segments with the largest through-flow", "8 segments with the largest residual",
          "Hydrodynamic.txt", "page 8 of 8"})
        EXPECT_NE(text.out.find(heading), std::string::npos) << heading;

    // The mean-depth map: the segments at the scale's ends wear the legend's
    // end colours, each over a large patch (a segment, not only the legend).
    const fs::path png = folder_->path() / "map";
    ASSERT_EQ(run("pdftoppm", {"-f", "2", "-l", "2", "-r", "50", "-png", "-singlefile", pdf.string(), png.string()})
                  .status,
              0);
    const QImage map(QString::fromStdString(png.string() + ".png"));
    ASSERT_FALSE(map.isNull());
    EXPECT_GT(share_near(map, QColor(0x44, 0x01, 0x54)), 0.02);
    EXPECT_GT(share_near(map, QColor(0xfd, 0xe7, 0x25)), 0.02);

    // A later complete run leaves no stale report behind.
    const Outcome again =
        run(VANTREL_CLI, {"run", (sample() / "sample_project.txt").string(), "--outlet", "Downstream Outlet"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(fs::exists(pdf));
}

// The project's conversion window is among its settings.
TEST_F(Report, NamesTheProjectsConversionWindow)
{
    const fs::path project = sample() / "windowed.txt";
    fs::copy_file(sample() / "sample_project.txt", project, fs::copy_options::overwrite_existing);
    std::ofstream(project, std::ios::app) << "From=2021-01-01 01:00:00\n";
    const fs::path pdf = folder_->path() / "windowed.pdf";
    ASSERT_EQ(run(VANTREL_CLI, {"report", output().string(), "--pdf", pdf.string(), "--project", project.string()}).status,
              0);
    const Outcome text = run("pdftotext", {"-layout", pdf.string(), "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("2021-01-01 01:00:00 to the plan's last step"), std::string::npos) << text.out;
}

TEST_F(Report, WritesElsewhereWithPdf)
{
    const fs::path pdf = folder_->path() / "elsewhere.pdf";
    const Outcome made = run(VANTREL_CLI, {"report", output().string(), "--pdf", pdf.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(fs::is_regular_file(pdf));
    EXPECT_FALSE(fs::exists(output() / "Run Report.pdf"));
}

TEST_F(Report, RefusesWhatItCannotReport)
{
    const fs::path unfinished = folder_->path() / "unfinished";
    fs::create_directories(unfinished);
    fs::copy_file(output() / "hydrolink.ctl", unfinished / "hydrolink.ctl");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"report", unfinished.string()}, 2, "\"Hydrodynamic.txt\" is missing"},
        {{"report", (folder_->path() / "none").string()}, 2, "is not a folder"},
        {{"report"}, 2, "Give one output folder."},
        {{"report", output().string(), "--colour"}, 2, "--colour"},
        {{"report", output().string(), "--project", (folder_->path() / "none.txt").string()}, 2, "none.txt"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(VANTREL_CLI, c.args);
        EXPECT_EQ(o.status, c.status) << c.message << ": " << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
    EXPECT_FALSE(fs::exists(unfinished / "Run Report.pdf"));

    // A run holding the folder's lock keeps the report out.
    {
        vantrel::OutputFolderLock lock(output().string());
        const Outcome o = run(VANTREL_CLI, {"report", output().string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("Another run is writing to"), std::string::npos) << o.err;
    }
    EXPECT_FALSE(fs::exists(output() / "Run Report.pdf"));
}

}  // namespace

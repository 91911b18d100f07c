// vantrel-cli report as a program: the PDF it writes on a finished sample run,
// checked with poppler's tools, and the folders it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/output_lock.h"
#include "tests/shell_command.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using vantrel::fixtures::read_text;
using vantrel::fixtures::shell_quoted;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// pdftotext's layout breaks long lines and pads the columns: words apart by
// single spaces.
std::string words_of(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\f';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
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
        run_console_ = new std::string(converted.out);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
        delete run_console_;
        run_console_ = nullptr;
    }
    static fs::path sample() { return folder_->path() / "sample"; }
    static fs::path output() { return sample() / "output"; }

    static Outcome run(const std::string& program, const std::vector<std::string>& args)
    {
        const fs::path out = folder_->path() / "stdout.txt";
        const fs::path err = folder_->path() / "stderr.txt";
        std::string command = vantrel::fixtures::command_line(program, args);
        command += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
        const int raw = std::system(command.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
    }

    // The lines the run printed: the figures the report's first page repeats.
    static std::string console_line(const std::string& start)
    {
        const std::size_t at = run_console_->find(start);
        if (at == std::string::npos) return {};
        return run_console_->substr(at, run_console_->find('\n', at) - at);
    }

    // The words of the first page's left column (A4 landscape, 842 x 595
    // points), where the products and the water balance stand.
    static std::string left_of_first_page(const fs::path& pdf)
    {
        const Outcome text = run("pdftotext", {"-f", "1", "-l", "1", "-layout", "-x", "0", "-y", "0", "-W", "421",
                                               "-H", "595", pdf.string(), "-"});
        EXPECT_EQ(text.status, 0) << text.err;
        return words_of(text.out);
    }

    static vantrel::fixtures::TempFolder* folder_;
    static std::string* run_console_;
};
vantrel::fixtures::TempFolder* Report::folder_ = nullptr;
std::string* Report::run_console_ = nullptr;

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

    // 8 segments: settings, four maps, boundary flows, two pages of five
    // segments ranked by through-flow, and the table of the residual ranking,
    // whose segments are all plotted already.
    const Outcome info = run("pdfinfo", {pdf.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           9"), std::string::npos) << info.out;

    const Outcome text = run("pdftotext", {"-layout", pdf.string(), "-"});
    ASSERT_EQ(text.status, 0) << text.err;
    for (const char* heading :
         {"Run Report", "Project settings", "Segments by mean depth", "Segments by largest water-balance residual",
          "Segments by water left unexplained before adjustment", "Flows changed by the adjustment",
          "Boundary flows", "8 segments with the largest through-flow", "8 segments with the largest residual",
          "Hydrodynamic.txt", "page 9 of 9", "Series on page"})
        EXPECT_NE(text.out.find(heading), std::string::npos) << heading;
    // Each segment's series are plotted on one page only.
    std::map<std::string, int> plotted;
    const std::regex ranked_heading("[0-9]+\\. Segment ([0-9]+)");
    for (auto it = std::sregex_iterator(text.out.begin(), text.out.end(), ranked_heading); it != std::sregex_iterator(); ++it)
        ++plotted[(*it)[1]];
    EXPECT_EQ(plotted.size(), 8u);
    for (const auto& [segment, times] : plotted) EXPECT_EQ(times, 1) << "segment " << segment;

    // The maps give their coordinates at the frame (thousands set apart by a
    // thin space, which pdftotext gives as a space) and a scale bar in
    // metres, the unit of the segments' .prj.
    const Outcome depth_page = run("pdftotext", {"-f", "2", "-l", "2", "-layout", pdf.string(), "-"});
    EXPECT_TRUE(std::regex_search(depth_page.out, std::regex("[0-9]{3}(\xE2\x80\x89| )[0-9]{3}"))) << depth_page.out;
    EXPECT_TRUE(std::regex_search(depth_page.out, std::regex("[0-9]+ m( |$|\n)"))) << depth_page.out;

    // The first page repeats the run's figure before the adjustment, gives
    // the one after it, and HEC-RAS's own volume accounting of the plan.
    const std::string page = left_of_first_page(pdf);
    const std::string before = console_line("Before adjustment the flows leave ");
    ASSERT_FALSE(before.empty()) << *run_console_;
    const std::string figure = before.substr(0, before.find(" % ") + 2).substr(34);  // "N %"
    EXPECT_NE(page.find("Before adjustment the flows leave " + figure + " of the water moving through the model "
                        "unexplained"),
              std::string::npos)
        << figure << "\n" << page;
    const std::size_t after = page.find("After adjustment the flows leave ");
    ASSERT_NE(after, std::string::npos) << page;
    EXPECT_LT(std::stod(page.substr(after + 33)), 1e-9) << page.substr(after);
    EXPECT_NE(page.find("holds no volume accounting"), std::string::npos) << page;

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

    // The residual map: relative residuals at round-off (about 1e-16) show
    // one colour, the scale's middle, and the legend says so.
    const fs::path residual_png = folder_->path() / "residual_map";
    ASSERT_EQ(run("pdftoppm", {"-f", "3", "-l", "3", "-r", "50", "-png", "-singlefile", pdf.string(),
                               residual_png.string()})
                  .status,
              0);
    const QImage residual_map(QString::fromStdString(residual_png.string() + ".png"));
    ASSERT_FALSE(residual_map.isNull());
    EXPECT_GT(share_near(residual_map, QColor(0x21, 0x91, 0x8c)), 0.3);
    EXPECT_LT(share_near(residual_map, QColor(0xfd, 0xe7, 0x25)), 0.001);
    EXPECT_LT(share_near(residual_map, QColor(0x44, 0x01, 0x54)), 0.001);
    const Outcome residual_text = run("pdftotext", {"-f", "3", "-l", "3", pdf.string(), "-"});
    EXPECT_NE(words_of(residual_text.out).find("one colour, as the range is too small to show"), std::string::npos)
        << residual_text.out;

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

// With a project whose plan holds HEC-RAS's volume accounting, the first
// page gives it as `inspect` does.
TEST_F(Report, FirstPageGivesThePlansVolumeAccounting)
{
    const fs::path plan = fs::path(VANTREL_TEST_DATA) / "hecras" / "test.p01.hdf";
    std::vector<std::string> lines;
    {
        std::istringstream in(read_text(sample() / "sample_project.txt"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 3u);
    lines[2] = plan.string();
    const fs::path project = folder_->path() / "accounting_project.txt";
    {
        std::ofstream out(project, std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
    }
    const Outcome inspected = run(VANTREL_CLI, {"inspect", plan.string()});
    const std::size_t at = inspected.out.find("HEC-RAS volume accounting for ");
    ASSERT_NE(at, std::string::npos) << inspected.out;
    const std::string accounting = inspected.out.substr(at, inspected.out.find('\n', at) - at);

    const fs::path pdf = folder_->path() / "accounting.pdf";
    const Outcome made = run(VANTREL_CLI, {"report", output().string(), "--pdf", pdf.string(), "--project", project.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string page = left_of_first_page(pdf);
    EXPECT_NE(page.find(words_of(accounting)), std::string::npos) << accounting << "\n" << page;
    EXPECT_EQ(page.find("holds no volume accounting"), std::string::npos) << page;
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

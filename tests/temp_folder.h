#pragma once
// A fresh folder per test (or per suite, from SetUpTestSuite), removed at
// the end. The name carries the test's name and a random part: CTest runs
// each test of a suite in its own process, in parallel.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace vantrel::fixtures {

class TempFolder {
public:
    TempFolder()
    {
        const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
        const ::testing::TestInfo* info = unit->current_test_info();
        std::string name = std::string("vantrel_") + unit->current_test_suite()->name();
        if (info != nullptr) name += std::string("_") + info->name();
        name += "_" + std::to_string(std::random_device{}());
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = std::filesystem::path(::testing::TempDir()) / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace vantrel::fixtures

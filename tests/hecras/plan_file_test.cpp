/*
 * Tests PlanFile, the handle on an open HDF5 plan file. Covered are its open failures, how copies
 * share one open file, how an opening is identified, group and dataset lookup, member and
 * attribute order, and how text attributes are decoded. Fixtures are written with H5Fixture, whose
 * scope or temporary lifetime ends before PlanFile opens the same path. fixed_length_text is
 * tested alone on raw bytes with each HDF5 padding mode.
 */
#include "hecras/plan_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/hecras/h5_fixture.h"
#include "support/error.h"
#include "tests/failure_text.h"

namespace vantrel {
namespace {

using fixtures::H5Fixture;
using fixtures::scratch_path;

using fixtures::failure_text;

// Returns the Error text raised by opening path.
std::string failure_of(const std::string& path)
{
    return failure_text([&] { PlanFile::open(path); });
}

TEST(PlanFileOpen, MissingNotHdf5AndFolderGiveDistinctMessagesNamingThePath)
{
    const std::string missing = scratch_path("absent.p01.hdf");
    const std::string text = scratch_path("notes.p01.hdf");
    std::ofstream(text) << "not an HDF5 file\n";
    // An empty name gives the scratch folder itself, which must be reported as a folder.
    const std::string folder = scratch_path("");

    const std::string m1 = failure_of(missing);
    const std::string m2 = failure_of(text);
    const std::string m3 = failure_of(folder);
    EXPECT_NE(m1.find(missing), std::string::npos) << m1;
    EXPECT_NE(m1.find("does not exist"), std::string::npos) << m1;
    EXPECT_NE(m2.find(text), std::string::npos) << m2;
    EXPECT_NE(m2.find("is not an HDF5 file"), std::string::npos) << m2;
    EXPECT_NE(m3.find("folder"), std::string::npos) << m3;
}

TEST(PlanFileOpen, CopiesShareTheOpenFileAfterTheFirstIsGone)
{
    const std::string path = scratch_path("plan.hdf");
    // The temporary H5Fixture is destroyed at the end of the statement, so the file is written and
    // closed before it is opened.
    H5Fixture(path).group("/A/B");
    PlanFile copy;
    {
        const PlanFile first = PlanFile::open(path);
        // The copy outlives first. Afterwards it must still answer lookups, and HDF5 must still
        // count the file as open through its id.
        copy = first;
    }
    EXPECT_TRUE(copy.has_group("/A/B"));
    EXPECT_EQ(copy.path(), path);
    EXPECT_GT(H5Fget_obj_count(copy.id(), H5F_OBJ_FILE), 0);
}

TEST(PlanFileOpen, AnOpeningIsKnownByItsCopiesOnly)
{
    const std::string path = scratch_path("plan.hdf");
    H5Fixture(path).group("/A");
    PlanFileOpening seen;
    // A default PlanFile matches no opening, including a default-made one.
    EXPECT_FALSE(PlanFile().is_opening(seen));
    {
        const PlanFile first = PlanFile::open(path);
        // seen is still default here, so even the opening it will later hold does not match it
        // yet.
        EXPECT_FALSE(first.is_opening(seen));
        seen = first.opening();
        const PlanFile copy = first;
        EXPECT_TRUE(copy.is_opening(seen));
        // The same path opened again is another opening: the file may have changed.
        EXPECT_FALSE(PlanFile::open(path).is_opening(seen));
    }
    // Closed, and still not mistaken for any later opening.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(PlanFile::open(path).is_opening(seen));
    EXPECT_FALSE(PlanFile().is_opening(seen));
}

TEST(PlanFileLookup, TrailingSlashNamesTheSameGroupAndMissingParentsAreNoError)
{
    const std::string path = scratch_path("plan.hdf");
    {
        H5Fixture h5(path);
        h5.float_array("/Geometry/Area/Cells", {3});
    }
    const PlanFile file = PlanFile::open(path);
    // A trailing slash names the same group. has_group and has_dataset each answer false for the
    // other kind.
    EXPECT_TRUE(file.has_group("/Geometry/Area/"));
    EXPECT_TRUE(file.has_group("/Geometry/Area"));
    EXPECT_TRUE(file.has_group("/"));
    EXPECT_TRUE(file.has_dataset("/Geometry/Area/Cells"));
    EXPECT_FALSE(file.has_group("/Geometry/Area/Cells"));
    EXPECT_FALSE(file.has_dataset("/Geometry/Area"));
    // Missing intermediate groups give false rather than an error.
    EXPECT_FALSE(file.has_group("/Nowhere/Deeper/Still/"));
    EXPECT_FALSE(file.has_dataset("/Geometry/Area/Cells/Below"));
    EXPECT_EQ(file.member_names("/Geometry/"), std::vector<std::string>{"Area"});
}

TEST(PlanFileLookup, MissingGroupAndDatasetMessagesNameFileAndPath)
{
    const std::string path = scratch_path("plan.hdf");
    H5Fixture(path).group("/Results");
    const PlanFile file = PlanFile::open(path);
    // Returns the Error text, or "no failure" when the call returns normally.
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    // The message drops the trailing slash given in the call.
    EXPECT_EQ(message([&] { file.open_group("/Results/Unsteady/"); }),
              "The plan results file " + path + " has no group /Results/Unsteady");
    EXPECT_EQ(message([&] { file.member_names("/Results/Unsteady"); }),
              "The plan results file " + path + " has no group /Results/Unsteady");
    EXPECT_EQ(message([&] { file.open_dataset("/Results/Face Flow"); }),
              "The plan results file " + path + " has no dataset /Results/Face Flow");
}

TEST(PlanFileMembers, OrderIsByNameUnlessTheGroupTracksCreationOrder)
{
    struct Case {
        bool track_order;
        std::vector<std::string> expected;
    };
    // Untracked groups list members by name; tracked ones list them in creation order, with groups
    // and datasets mixed.
    const Case cases[] = {
        {false, {"Alpha", "Mid", "Zeta"}},
        {true, {"Zeta", "Alpha", "Mid"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track_order);
        const std::string path = scratch_path(c.track_order ? "tracked.hdf" : "named.hdf");
        {
            H5Fixture h5(path);
            h5.group("/Areas", c.track_order);
            // Zeta is created before Alpha, and the Mid dataset last.
            for (const char* name : {"Zeta", "Alpha"}) h5.group(std::string("/Areas/") + name);
            h5.float_array("/Areas/Mid", {1});
        }
        EXPECT_EQ(PlanFile::open(path).member_names("/Areas"), c.expected);
    }
}

TEST(PlanFileAttributes, TextIsReadToItsDeclaredSizeWhateverItsStringForm)
{
    const std::string path = scratch_path("plan.hdf");
    {
        H5Fixture h5(path);
        h5.group("/Info");
        // The attribute names start with A to F so the untracked group's name order matches the
        // list below.
        h5.text_attribute("/Info", "A null padded", "30MIN", H5T_STR_NULLPAD);
        h5.text_attribute("/Info", "B null terminated", "1HOUR", H5T_STR_NULLTERM);
        h5.text_attribute("/Info", "C space padded", "15MIN   ", H5T_STR_SPACEPAD);
        h5.variable_text_attribute("/Info", "D variable", "1DAY");
        h5.variable_text_attribute("/Info", "E utf8", "D\xC3\xA9part");
        h5.int_attribute("/Info", "F number", 7);
        // A dataset in the group is a member, not an attribute, so it does not count toward the
        // six.
        h5.array("/Info/x", H5T_IEEE_F32LE, {1}, {0});  // a member, not an attribute
    }
    const std::vector<TextAttribute> attributes = PlanFile::open(path).attributes("/Info/");
    ASSERT_EQ(attributes.size(), 6u);
    const std::pair<const char*, const char*> expected[] = {
        {"A null padded", "30MIN"}, {"B null terminated", "1HOUR"}, {"C space padded", "15MIN"},
        {"D variable", "1DAY"},     {"E utf8", "D\xC3\xA9part"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(attributes[i].name, expected[i].first);
        EXPECT_EQ(attributes[i].text, std::optional<std::string>(expected[i].second)) << expected[i].first;
    }
    EXPECT_EQ(attributes[5].name, "F number");
    // A numeric attribute is still listed, but with no text.
    EXPECT_FALSE(attributes[5].text.has_value());
}

TEST(PlanFileAttributes, FileOrderIsCreationOrderWhereTheGroupTracksIt)
{
    const std::string path = scratch_path("plan.hdf");
    {
        H5Fixture h5(path);
        // The group tracks creation order, so Zulu comes first although Alpha sorts before it.
        h5.group("/Info", true);
        h5.text_attribute("/Info", "Zulu", "1");
        h5.text_attribute("/Info", "Alpha", "2");
    }
    const std::vector<TextAttribute> attributes = PlanFile::open(path).attributes("/Info");
    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].name, "Zulu");
    EXPECT_EQ(attributes[1].name, "Alpha");
}

TEST(FixedLengthText, StopsAtTheFirstNulAndTrimsOnlySpacePadding)
{
    struct Case {
        std::string bytes;
        H5T_str_t pad;
        std::string text;
    };
    // Null padding stops at the first NUL ("a\0b" gives "a") and keeps trailing spaces. Only space
    // padding trims them, and empty bytes give empty text.
    const Case cases[] = {
        {"2HOUR", H5T_STR_NULLPAD, "2HOUR"},
        {std::string("inlet\0\0\0", 8), H5T_STR_NULLTERM, "inlet"},
        {"inlet   ", H5T_STR_SPACEPAD, "inlet"},
        {"inlet   ", H5T_STR_NULLPAD, "inlet   "},
        {std::string("a\0b", 3), H5T_STR_NULLPAD, "a"},
        {"", H5T_STR_NULLPAD, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fixed_length_text(c.bytes.data(), c.bytes.size(), c.pad), c.text);
}

}  // namespace
}  // namespace vantrel

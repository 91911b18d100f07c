/*
 * Tests parsing of plan information texts. Output intervals with a unit suffix become seconds, and
 * start times in many written forms become six date and time numbers. parse_output_interval and
 * parse_start_time throw Error on text whose number cannot be read. read_output_interval and
 * read_start_time report the same cases without throwing. start_time_text gives the fixed text
 * form used both for output and for comparing results here.
 */
#include "hecras/plan_information.h"

#include <gtest/gtest.h>

#include "support/error.h"
#include "support/number_text.h"

namespace vantrel {
namespace {

struct IntervalCase {
    const char* text;
    // Empty means the text is expected to give no seconds, without any failure.
    std::optional<double> seconds;
};

TEST(OutputInterval, UnitsConvertToSecondsInTheirOwnOrder)
{
    // Seconds are compared exactly, so "2.2HOUR" must give exactly 7920. An unknown or lower-case
    // unit, or a truncated one, gives no value instead of throwing.
    const IntervalCase cases[] = {
        {"30SEC", 30.0},
        {"15MIN", 900.0},
        {"1HR", 3600.0},
        {"1HOUR", 3600.0},
        {"1DAY", 86400.0},
        {"2HOUR", 7200.0},
        {"2.2HOUR", 7920.0},  // 2.2 * 3600 would end in ...001
        {"1.5MIN", 90.0},
        {"0.1DAY", 8640.0},
        {" 5 MIN ", 300.0},
        {"+10SEC", 10.0},
        {"30MIN", 1800.0},
        {"30MI", std::nullopt},  // the text a read that drops the last byte sees
        {"1HOU", std::nullopt},
        {"1WEEK", std::nullopt},
        {"", std::nullopt},
        {"15min", std::nullopt},  // units are upper case
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> seconds = parse_output_interval(c.text);
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (seconds) {
            EXPECT_EQ(*seconds, *c.seconds);  // exact, not near
        }
    }
}

TEST(OutputInterval, NumberTextShowsTheSecondsAsTheTimeStepBoxDoes)
{
    // Whole seconds print with one decimal: 7920 gives "7920.0".
    EXPECT_EQ(number_text(*parse_output_interval("2.2HOUR")), "7920.0");
    EXPECT_EQ(number_text(*parse_output_interval("1.5MIN")), "90.0");
}

TEST(OutputInterval, RestThatIsNoNumberFails)
{
    // These have no readable number before a known unit, so parsing throws, unlike the unknown
    // units above, which just give no value.
    for (const char* text : {"MIN", "10MINUTES", "1,5MIN", "ten SEC", "1 2 HR", "+-3SEC", "0x10SEC"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_output_interval(text), Error);
        EXPECT_FALSE(read_output_interval(text).readable);
    }
}

TEST(OutputInterval, FailureNamesTheTextAndItsSource)
{
    try {
        // The second argument names where the text came from, and the message must include both it
        // and the quoted text.
        parse_output_interval("10MINUTES", "the plan results file /p/x.hdf");
        FAIL() << "no failure";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("\"10MINUTES\""), std::string::npos) << message;
        EXPECT_NE(message.find("/p/x.hdf"), std::string::npos) << message;
    }
}

struct StartCase {
    const char* text;
    StartDateTime start;
};

TEST(StartTime, CommonFormsGiveTheSixNumbers)
{
    // Results are compared through start_time_text so a mismatch shows as readable dates. 24:00
    // rolls to the next day: 28FEB2000 2400 becomes 29 Feb, 2000 being a leap year. Seconds are
    // cut, not rounded.
    const StartCase cases[] = {
        {"01Jan1999 12:00:00", {1999, 1, 1, 12, 0, 0}},
        {"02JAN1900 00:30:00", {1900, 1, 2, 0, 30, 0}},
        {"30Dec1899 00:00:00", {1899, 12, 30, 0, 0, 0}},
        {"1999-01-01 12:00:00", {1999, 1, 1, 12, 0, 0}},
        {"1999-01-01T12:00:00", {1999, 1, 1, 12, 0, 0}},
        {"01/01/1999 12:00", {1999, 1, 1, 12, 0, 0}},
        {"03/04/2010 06:07:08", {2010, 3, 4, 6, 7, 8}},  // month first
        {"Jan 1 1999 12:00:00", {1999, 1, 1, 12, 0, 0}},
        {"March 5, 2001 7:05", {2001, 3, 5, 7, 5, 0}},
        {"5 mar 2001 17:45:59", {2001, 3, 5, 17, 45, 59}},
        {"01-Feb-2020 10:00:00", {2020, 2, 1, 10, 0, 0}},
        {"  01Jan1999   12:00:00 ", {1999, 1, 1, 12, 0, 0}},
        {"01Jan1999 12:00:07.9", {1999, 1, 1, 12, 0, 7}},  // fraction dropped, not rounded
        {"01Jan1999 1230", {1999, 1, 1, 12, 30, 0}},
        {"31Dec1999 24:00:00", {2000, 1, 1, 0, 0, 0}},
        {"28FEB2000 2400", {2000, 2, 29, 0, 0, 0}},
        {"01Jan1999 12:00 PM", {1999, 1, 1, 12, 0, 0}},
        {"01Jan1999 12:00 AM", {1999, 1, 1, 0, 0, 0}},
        {"01Jan1999 1:15:00 pm", {1999, 1, 1, 13, 15, 0}},
        {"01Jan1999", {1999, 1, 1, 0, 0, 0}},
        {"Jan 1 1999", {1999, 1, 1, 0, 0, 0}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(start_time_text(parse_start_time(c.text)), start_time_text(c.start));
    }
}

TEST(StartTime, UnreadableTextsFail)
{
    // Rejected are an impossible day or month, an unknown month, hours past 24 or 24 with minutes,
    // minute 60, and 13 with PM. "13/01/1999" fails because the first number is read as the month.
    for (const char* text : {"", "yesterday", "32Jan1999 12:00:00", "01Foo1999 12:00:00", "01Jan1999 25:00:00",
                             "01Jan1999 24:30:00", "01Jan1999 12:60:00", "30Feb2001 00:00:00",
                             "13/01/1999 12:00", "01Jan1999 13:00 PM"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_start_time(text), Error);
        EXPECT_FALSE(read_start_time(text).has_value());
    }
}

TEST(StartTime, TextIsZeroPadded)
{
    // Each field is zero padded to a fixed width, in year-month-day order.
    EXPECT_EQ(start_time_text({1899, 12, 30, 0, 0, 0}), "1899-12-30 00:00:00");
    EXPECT_EQ(start_time_text({2024, 2, 9, 7, 5, 3}), "2024-02-09 07:05:03");
}

}  // namespace
}  // namespace vantrel

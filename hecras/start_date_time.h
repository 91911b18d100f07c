#pragma once
// The simulation start, as the plan reader finds it and the date-time
// editor sets it: six whole numbers, seconds without fraction.
namespace vantrel {

struct StartDateTime {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;

    friend bool operator==(const StartDateTime& a, const StartDateTime& b)
    {
        return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
               a.Minute == b.Minute && a.Second == b.Second;
    }
    friend bool operator!=(const StartDateTime& a, const StartDateTime& b) { return !(a == b); }
};

}  // namespace vantrel

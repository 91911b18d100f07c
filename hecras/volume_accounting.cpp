/*
 * Reads HEC-RAS's own volume accounting for one 2D flow area and the time its solution went
 * unstable, and turns both into report lines. read_volume_accounting tries the per-area summary
 * attributes first, then the Volume Accounting group. Each form takes its unit from a text
 * attribute and converts every volume to cubic metres through volume_unit_in_cubic_metres. Number
 * attributes are read directly through HDF5, and text attributes through PlanFile.
 */
#include "hecras/volume_accounting.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "hecras/plan_access.h"
#include "support/number_text.h"

namespace vantrel {

namespace {

constexpr const char* kAreaSummaries = "/Results/Unsteady/Output/Output Blocks/Base Output/Summary Output/2D Flow Areas";
constexpr const char* kSummary = "/Results/Unsteady/Summary";
constexpr const char* kVolumeAccounting = "/Results/Unsteady/Summary/Volume Accounting";
// These are the cubic metres in one acre-foot and in one cubic foot, the factors
// volume_unit_in_cubic_metres returns.
constexpr double kAcreFoot = 1233.48183754752;
constexpr double kCubicFoot = 0.028316846592;

// A number held by the object's attribute `name`; nothing when it is absent
// or is not one number.
std::optional<double> number_attribute(hid_t object, const std::string& name)
{
    // H5Aexists returns a negative value on error and zero when the attribute is absent; both give
    // nothing.
    if (H5Aexists(object, name.c_str()) <= 0) return std::nullopt;
    hdf5::Attribute attribute(H5Aopen(object, name.c_str(), H5P_DEFAULT));
    if (!attribute) return std::nullopt;
    hdf5::Datatype type(H5Aget_type(attribute.id()));
    const H5T_class_t kind = H5Tget_class(type.id());
    // Only float and integer attributes count; a string attribute holding digits is not parsed.
    if (kind != H5T_FLOAT && kind != H5T_INTEGER) return std::nullopt;
    hdf5::Dataspace space(H5Aget_space(attribute.id()));
    // The attribute must hold exactly one element, so an empty dataspace or a longer array gives
    // nothing.
    if (H5Sget_simple_extent_npoints(space.id()) != 1) return std::nullopt;
    double value = 0.0;
    if (H5Aread(attribute.id(), H5T_NATIVE_DOUBLE, &value) < 0) return std::nullopt;
    return value;
}

std::optional<std::string> text_attribute(const PlanFile& file, const std::string& group, const std::string& name)
{
    // The first attribute with that name wins.
    for (const TextAttribute& a : file.attributes(group))
        if (a.name == name) return a.text;
    return std::nullopt;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<VolumeAccounting> from_area_summary(const PlanFile& file, const std::string& area)
{
    const std::string group = join_path(kAreaSummaries, area);
    if (!file.has_group(group)) return std::nullopt;
    // In this form the unit text sits in the attribute named just "Vol Accounting", beside the
    // numbers whose names carry the "Vol Accounting " prefix.
    const std::optional<std::string> unit_text = text_attribute(file, group, "Vol Accounting");
    if (!unit_text) return std::nullopt;
    const std::optional<double> unit = volume_unit_in_cubic_metres(*unit_text);
    if (!unit) return std::nullopt;
    const hdf5::Group g = file.open_group(group);
    const auto number = [&](const char* name) { return number_attribute(g.id(), std::string("Vol Accounting ") + name); };
    const auto error = number("Error"), percent = number("Error Percentage");
    const auto external_in = number("External Inflow"), internal_in = number("Internal Inflow");
    const auto external_out = number("External Outflow"), internal_out = number("Internal Outflow");
    // Error, percentage and both external flows are required. Internal flows default to zero, so
    // an area without neighbours still gets an inflow and an outflow.
    if (!error || !percent || !external_in || !external_out) return std::nullopt;
    VolumeAccounting out;
    out.area = area;
    out.error = *error * *unit;
    out.error_percent = *percent;
    // For example, external inflow 5 and internal inflow 2 in a 1000 m³ unit gives (5 + 2) × 1000
    // = 7000 m³.
    out.inflow = (*external_in + internal_in.value_or(0.0)) * *unit;
    out.outflow = (*external_out + internal_out.value_or(0.0)) * *unit;
    // A missing starting or ending volume becomes NaN, and stays NaN after the unit factor, rather
    // than reading as zero.
    out.starting = number("Starting Volume").value_or(NAN) * *unit;
    out.ending = number("Ending Volume").value_or(NAN) * *unit;
    return out;
}

std::optional<VolumeAccounting> from_volume_accounting(const PlanFile& file, const std::string& area)
{
    const std::string group = join_path(kVolumeAccounting, area);
    if (!file.has_group(group)) return std::nullopt;
    // The area's own unit attribute is preferred; the shared one on the Volume Accounting group is
    // the fallback.
    std::optional<std::string> unit_text = text_attribute(file, group, "Vol Accounting in");
    if (!unit_text) unit_text = text_attribute(file, kVolumeAccounting, "Vol Accounting in");
    if (!unit_text) return std::nullopt;
    const std::optional<double> unit = volume_unit_in_cubic_metres(*unit_text);
    if (!unit) return std::nullopt;
    const hdf5::Group g = file.open_group(group);
    const auto number = [&](const char* name) { return number_attribute(g.id(), name); };
    const auto error = number("Error"), percent = number("Error Percent");
    const auto inflow = number("Cum Inflow"), outflow = number("Cum Outflow");
    if (!error || !percent || !inflow || !outflow) return std::nullopt;
    VolumeAccounting out;
    out.area = area;
    out.error = *error * *unit;
    out.error_percent = *percent;
    out.inflow = *inflow * *unit;
    out.outflow = *outflow * *unit;
    out.starting = number("Vol Starting").value_or(NAN) * *unit;
    out.ending = number("Vol Ending").value_or(NAN) * *unit;
    return out;
}

// Three significant digits; whole numbers from 1000 on.
std::string volume_text(double v)
{
    // From 1000 on, fixed_text with zero decimals is used. Below that, %.3g keeps three
    // significant digits: 0.012345 gives "0.0123" and 123.456 gives "123".
    if (std::fabs(v) >= 1000.0) return fixed_text(v, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}

}  // namespace

std::optional<double> volume_unit_in_cubic_metres(const std::string& unit)
{
    // Matching is by substring on lower-cased text, so "Volume Accounting in 1000 m^3" matches.
    // Acre is tested first and ignores any "1000" in the text.
    const std::string u = lower(unit);
    if (u.find("acre") != std::string::npos) return kAcreFoot;
    const bool thousand = u.find("1000") != std::string::npos;
    if (u.find("m^3") != std::string::npos || u.find("m3") != std::string::npos || u.find("cubic m") != std::string::npos)
        return thousand ? 1000.0 : 1.0;
    // For example, "1000 cu ft" gives 1000 × 0.0283168… = 28.3168… m³ per unit.
    if (u.find("ft^3") != std::string::npos || u.find("ft3") != std::string::npos ||
        u.find("cubic f") != std::string::npos || u.find("cu ft") != std::string::npos)
        return thousand ? 1000.0 * kCubicFoot : kCubicFoot;
    return std::nullopt;
}

std::optional<VolumeAccounting> read_volume_accounting(const PlanResults& plan, const std::string& area)
{
    const PlanFile& file = file_of(plan);
    // The Volume Accounting group is read only when the summary form gives nothing for any reason,
    // an unknown unit included.
    if (auto out = from_area_summary(file, area)) return out;
    return from_volume_accounting(file, area);
}

std::optional<std::string> unstable_solution_time(const PlanResults& plan)
{
    const PlanFile& file = file_of(plan);
    if (!file.has_group(kSummary)) return std::nullopt;
    const hdf5::Group summary = file.open_group(kSummary);
    const std::optional<double> time = number_attribute(summary.id(), "Time Solution Went Unstable");
    // A NaN time is treated the same as an absent attribute: no instability.
    if (!time || std::isnan(*time)) return std::nullopt;
    const std::optional<std::string> stamp = text_attribute(file, kSummary, "Time Stamp Solution Went Unstable");
    // The stamp is used only when present, non-empty and not "not applicable" in any letter case.
    // Otherwise the number itself is formatted.
    if (stamp && !stamp->empty() && lower(*stamp) != "not applicable") return *stamp;
    return number_text(*time);
}

std::vector<std::string> volume_accounting_lines(const VolumeAccounting& a)
{
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.3g", a.error_percent);
    std::vector<std::string> out = {"HEC-RAS volume accounting for " + a.area + ": error " + volume_text(a.error) +
                                    " m³ (" + percent + " %) of inflow " + volume_text(a.inflow) + " m³ and outflow " +
                                    volume_text(a.outflow) + " m³"};
    // The negated <= makes a NaN percentage raise the check too, and -1.5 % counts as much as 1.5
    // %.
    if (!(std::fabs(a.error_percent) <= 1.0))
        out.push_back("Check: HEC-RAS's own volume accounting for " + a.area + " is off by " + percent +
                      " %: the simulation itself lost or made water, which no conversion can mend");
    return out;
}

std::vector<std::string> plan_accounting_lines(const PlanResults& plan)
{
    std::vector<std::string> out;
    // Only plan.area is read. The result is empty when neither the accounting nor an unstable time
    // is found.
    if (const auto accounting = read_volume_accounting(plan, plan.area))
        out = volume_accounting_lines(*accounting);
    if (const auto time = unstable_solution_time(plan)) out.push_back(unstable_solution_line(*time));
    return out;
}

std::string unstable_solution_line(const std::string& time)
{
    return "Check: HEC-RAS says the solution went unstable at " + time +
           ": the results after it are not to be trusted, and no conversion can mend them";
}

}  // namespace vantrel

#pragma once
// Whole-dataset reads from the plan file, and the header-only look at a
// dataset that the plan check needs. Every failure names the file and the
// dataset.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hecras/plan_file.h"
#include "hecras/typed_array.h"

namespace vantrel {

// Element type and shape from the dataset's header; no data is read.
// nullopt when there is no dataset at path.
std::optional<DatasetInfo> find_dataset_info(const PlanFile& file, std::string_view path);
DatasetInfo dataset_info(const PlanFile& file, std::string_view path);

// The whole numeric dataset in its stored element type.
AnyArray read_array(const PlanFile& file, std::string_view path);

// Compound (record) datasets, field by field.
std::vector<std::string> compound_field_names(const PlanFile& file, std::string_view path);
std::vector<std::int64_t> read_integer_field(const PlanFile& file, std::string_view path,
                                             std::string_view field);
// A text field of every record: the bytes as stored (UTF-8), padding removed.
std::vector<std::string> read_text_field(const PlanFile& file, std::string_view path,
                                         std::string_view field);

// A one-dimensional dataset of fixed-length or variable text, each element
// with its padding removed.
std::vector<std::string> read_text_array(const PlanFile& file, std::string_view path);
// The whole-number attribute `name` of the group or dataset at path (its
// first element); nullopt when absent or not a whole number.
std::optional<std::int64_t> read_integer_attribute(const PlanFile& file, const std::string& path,
                                                   const std::string& name);
// The whole-number attribute `name` of the dataset at path, as a list;
// nullopt when the dataset has no such attribute or it holds no whole numbers.
std::optional<std::vector<std::int64_t>> read_integer_list_attribute(const PlanFile& file, const std::string& path,
                                                                     const std::string& name);

}  // namespace vantrel

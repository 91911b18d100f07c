#pragma once
// Lists and names in messages: "1, 2 and 3", "\"a\", \"b\"".
#include <cstddef>
#include <string>
#include <vector>

namespace vantrel {

// "a, b and c"; past at_most items, the rest counted: "a, b and 3 more".
std::string english_list(const std::vector<std::string>& items, std::size_t at_most = std::string::npos);
// "a, b, c".
std::string comma_list(const std::vector<std::string>& items);

// Each item in double quotes.
std::vector<std::string> quoted_texts(const std::vector<std::string>& items);
// The text in double quotes.
std::string quoted(const std::string& text);

bool ends_with(const std::string& text, const std::string& end);

template <typename Number>
std::vector<std::string> number_texts(const std::vector<Number>& values)
{
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const Number v : values) out.push_back(std::to_string(v));
    return out;
}

}  // namespace vantrel

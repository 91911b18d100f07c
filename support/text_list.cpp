/*
 * Builds the short lists and quoted names used in messages by joining strings.
 */
#include "support/text_list.h"

namespace vantrel {

std::string english_list(const std::vector<std::string>& items, std::size_t at_most)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Reaching at_most ends the list early. With items a to e and at_most 2, out is "a, b" and
        // the result is "a, b and 3 more". The default npos is never reached.
        if (i == at_most) return out + " and " + std::to_string(items.size() - at_most) + " more";
        // The last item is joined by " and ", any earlier one by ", ".
        if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
        out += items[i];
    }
    return out;
}

std::string comma_list(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

std::vector<std::string> quoted_texts(const std::vector<std::string>& items)
{
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const std::string& item : items) out.push_back(quoted(item));
    return out;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace vantrel

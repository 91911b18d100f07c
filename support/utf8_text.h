#pragma once
// UTF-8 checked and mended: the text of the files a run writes must be UTF-8
// whatever bytes an input held.
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

namespace utf8_detail {

// The length of the well-formed character at text[i], or 0 with `bad` set to
// the bytes of its longest start that could still have become one (at least 1).
inline std::size_t character_length(std::string_view text, std::size_t i, std::size_t& bad)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t follow = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the first following byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    std::size_t k = 1;
    for (; k <= follow && i + k < text.size(); ++k) {
        const unsigned char b = byte(i + k);
        if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) break;
    }
    if (k > follow) return follow + 1;
    bad = k;
    return 0;
}

}  // namespace utf8_detail

inline bool is_valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t bad = 0;
        const std::size_t length = utf8_detail::character_length(text, i, bad);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// The text with each ill-formed part replaced by U+FFFD, one for each
// maximal part that could have begun a character, as Unicode recommends.
inline std::string valid_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t bad = 0;
        const std::size_t length = utf8_detail::character_length(text, i, bad);
        if (length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            i += bad;
        }
    }
    return out;
}

}  // namespace vantrel

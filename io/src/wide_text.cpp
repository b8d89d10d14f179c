/*
 * Converts the wide strings of the C interface to narrow text, failing the whole string with
 * nullopt at the first unusable character.
 */
#include "wide_text.h"

#include <cstdint>

namespace lumio {

std::optional<std::string> ToUtf8(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        // Going through int32_t first turns a negative wchar_t into a huge value, so it fails the
        // range check instead of being encoded.
        const auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(*p));
        // Surrogate halves and values past U+10FFFF have no UTF-8 form, so the conversion stops
        // there.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return std::nullopt;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> ToAscii(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        const auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(*p));
        if (c >= 0x80) {
            return std::nullopt;
        }
        out += static_cast<char>(c);
    }
    return out;
}

} // namespace lumio

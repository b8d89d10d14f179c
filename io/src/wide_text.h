// Conversion of the wide-character strings of the C interface.
#pragma once

#include <optional>
#include <string>

namespace lumio {

// UTF-8 form of a wide (UTF-32 on Linux) string; nullopt for code points that
// are not valid Unicode scalar values.
std::optional<std::string> ToUtf8(const wchar_t* text);

// The text if every character is 7-bit ASCII, else nullopt. Network
// addresses are plain dotted numbers; anything else cannot be one.
std::optional<std::string> ToAscii(const wchar_t* text);

} // namespace lumio

#pragma once

#include <QString>

// Texts of the About box that are put together rather than taken whole from the text table.

namespace kv840 {

inline constexpr char kProgramVersion[] = KV840_VERSION; // the project's version
// "50 - 59": the supported firmware versions (device::kFirmwareMin..kFirmwareMax).
QString firmwareRangeText();

// Turns a text with one "<a>...</a>" pair into rich text whose link points at `url`; all other
// characters are shown literally. A text without the pair is returned escaped, without a link.
QString linkMarkup(const QString& text, const QString& url);

// Name of the help file for a language: "kv840rus.html" (0) or "kv840eng.html" (1); Russian
// for any other index, like the text table.
QString helpFileName(int languageIndex);

} // namespace kv840

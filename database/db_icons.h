#pragma once

// The pictures of the logging state (SVG, compiled in). Call
// initDatabaseIcons() once before the first use: the pictures live in a static
// library, and only that call makes sure the linker keeps them.

#include <QIcon>

namespace kv840 {

enum class LoggerState;

namespace icons {
inline constexpr char kLoggingActive[] = ":/kv840/database/icons/logging_active.svg";
inline constexpr char kLoggingError[] = ":/kv840/database/icons/logging_error.svg";
} // namespace icons

// Registers the pictures; safe to call more than once. True when they are there.
bool initDatabaseIcons();

// The picture of `state` at the usual icon sizes; a null icon for Off.
QIcon loggerIcon(LoggerState state);
// Its resource path; empty for Off.
const char* loggerIconPath(LoggerState state);

} // namespace kv840

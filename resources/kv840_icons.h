#pragma once

// Resource paths of the program's pictures (all SVG, compiled in). Call
// kv840::initResources() once before the first use: the pictures live in a static library,
// and only that call makes sure the linker keeps them.

namespace kv840 {

// Registers the compiled-in pictures; safe to call more than once. Returns true when the
// pictures are available.
bool initResources();

namespace icons {

inline constexpr char kApp[] = ":/kv840/icons/app.svg";

// Link state beside the connection clock.
inline constexpr char kLinkIdle[] = ":/kv840/icons/link_idle.svg";   // not polling
inline constexpr char kLinkOk[] = ":/kv840/icons/link_ok.svg";       // last poll answered
inline constexpr char kLinkFailed[] = ":/kv840/icons/link_fail.svg"; // last poll failed

inline constexpr char kProgress[] = ":/kv840/icons/progress.svg";

// Event list rows.
inline constexpr char kEventActive[] = ":/kv840/icons/event_active.svg";
inline constexpr char kEventInactive[] = ":/kv840/icons/event_inactive.svg";

// Command buttons.
inline constexpr char kConnect[] = ":/kv840/icons/cmd_connect.svg";
inline constexpr char kDisconnect[] = ":/kv840/icons/cmd_disconnect.svg";
inline constexpr char kDeviceParams[] = ":/kv840/icons/cmd_device_params.svg";
inline constexpr char kSettings[] = ":/kv840/icons/cmd_settings.svg";
inline constexpr char kAbout[] = ":/kv840/icons/cmd_about.svg";
inline constexpr char kExit[] = ":/kv840/icons/cmd_exit.svg";
inline constexpr char kDatabase[] = ":/kv840/icons/cmd_database.svg";
inline constexpr char kLoadManagement[] = ":/kv840/icons/cmd_load.svg";

// Faces of the load management window's hover buttons: normal, pressed, hover.
struct ButtonFaces {
    const char* normal;
    const char* pressed;
    const char* hover;
};
inline constexpr ButtonFaces kLoadOnFaces{":/kv840/icons/load_on_normal.svg",
                                          ":/kv840/icons/load_on_pressed.svg",
                                          ":/kv840/icons/load_on_hover.svg"};
inline constexpr ButtonFaces kLoadOffFaces{":/kv840/icons/load_off_normal.svg",
                                           ":/kv840/icons/load_off_pressed.svg",
                                           ":/kv840/icons/load_off_hover.svg"};
inline constexpr ButtonFaces kLoadSetFaces{":/kv840/icons/load_set_normal.svg",
                                           ":/kv840/icons/load_set_pressed.svg",
                                           ":/kv840/icons/load_set_hover.svg"};

// Group boxes and the browse button of the program settings dialog.
inline constexpr char kInterface[] = ":/kv840/settings_dialog/interface.svg";
inline constexpr char kSystem[] = ":/kv840/settings_dialog/system.svg";
inline constexpr char kBrowse[] = ":/kv840/settings_dialog/browse.svg";

} // namespace icons

namespace pictures {

// Splash pictures, 480 x 300.
inline constexpr char kSplashRussian[] = ":/kv840/splash/splash_ru.svg";
inline constexpr char kSplashEnglish[] = ":/kv840/splash/splash_en.svg";

} // namespace pictures

// Every path above, for checks that the whole set is present.
inline constexpr const char* kAllPictures[] = {
    icons::kApp,
    icons::kLinkIdle,
    icons::kLinkOk,
    icons::kLinkFailed,
    icons::kProgress,
    icons::kEventActive,
    icons::kEventInactive,
    icons::kConnect,
    icons::kDisconnect,
    icons::kDeviceParams,
    icons::kSettings,
    icons::kAbout,
    icons::kExit,
    icons::kDatabase,
    icons::kLoadManagement,
    icons::kLoadOnFaces.normal,
    icons::kLoadOnFaces.pressed,
    icons::kLoadOnFaces.hover,
    icons::kLoadOffFaces.normal,
    icons::kLoadOffFaces.pressed,
    icons::kLoadOffFaces.hover,
    icons::kLoadSetFaces.normal,
    icons::kLoadSetFaces.pressed,
    icons::kLoadSetFaces.hover,
    pictures::kSplashRussian,
    pictures::kSplashEnglish,
};

} // namespace kv840

// The windows that open beside the main window, each made from the program's
// core object alone: the application object registers their factories with
// the main window's DialogWindows.
#pragma once

#include "dialog_windows.h"
#include "panel_core.h"

namespace kv840 {

void registerWindowFactories(PanelCore& core, DialogWindows& windows);

} // namespace kv840

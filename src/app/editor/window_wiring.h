#pragma once

namespace tvx::app {

// Connects the windows that the browser and the viewer open but that live in other parts of the
// program (gui::Commands()). Called once, before the main window is made.
void WireWindows();

} // namespace tvx::app

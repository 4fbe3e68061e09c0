// The image browser drawn in the window: "Procurar…" on the Play page opens
// it in place of the page's cards (module-internal).
#pragma once

#include <string>

namespace launcher {
class App;
}

namespace ui {

struct State;

// Opens the browser where the player last was in this run, else in the folder
// of the chosen image, the home folder or the project folder.
void openImageBrowser(const launcher::App& app, State& state);
void closeImageBrowser(State& state);

// Draws the open browser; choosing an image makes it the chosen image and closes it.
void drawImageBrowser(launcher::App& app, State& state);

// The browser is open and waits for its worker (a listing or a check), so
// the window keeps drawing to show the results as they come.
bool imageBrowserWaiting(const State& state);

}  // namespace ui

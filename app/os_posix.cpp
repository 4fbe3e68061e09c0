#include "app/os.h"

#include "raylib.h"

#include <csignal>
#include <cstdlib>

namespace shell {

std::vector<std::string> programArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

void useParentConsole() {}

std::string executableDirectory() { return GetApplicationDirectory(); }

std::string displayProblem() {
    // raylib carries on after a window that failed to open and then crashes:
    // say once what is missing and stop.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') return {};
    return "nenhuma tela gr\u00e1fica (DISPLAY vazio): abra o launcher numa sess\u00e3o gr\u00e1fica "
           "ou defina DISPLAY, por exemplo DISPLAY=:0";
}

std::string windowProblem() {
    const char* display = std::getenv("DISPLAY");
    return std::string("n\u00e3o foi poss\u00edvel abrir a janela na tela ") + (display ? display : "") +
           " (servidor X inacess\u00edvel ou sem OpenGL 3.3): confira DISPLAY e o driver de v\u00eddeo (pacote "
           "libgl1-mesa-dri)";
}

std::string systemFontFolder() { return {}; }

namespace {

// Written by the handler alone; the frame loop reads it at most a heartbeat later.
volatile std::sig_atomic_t session_ending = 0;

extern "C" void noteSessionEnd(int) { session_ending = 1; }

}  // namespace

void watchSessionEnd() {
    struct sigaction action {};
    action.sa_handler = noteSessionEnd;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

void saveAtSessionEnd(std::function<void()>) {}

bool sessionEnding() { return session_ending != 0; }

// The process ends by returning from main; nothing waits on it here.
void sessionEndDone() {}

}  // namespace shell

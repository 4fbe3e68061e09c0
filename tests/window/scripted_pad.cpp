// A gamepad a test scripts, for a test build of the launcher: the window
// library's gamepad queries are wrapped at link time (--wrap) and answer from
// the file LAUNCHER_TEST_PAD names. The test writes "<number> <button>" into
// it (up, down, left, right, a, b); the button is then held for one frame
// (two, on a slow machine, could pass the key repeat delay and count as two
// presses), released for two, and the number is written to "<file>.done", which
// the test waits for before its next press. Everything else reads as a pad at
// rest.
#include "raylib.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
bool __real_IsGamepadAvailable(int gamepad);

namespace {

constexpr int kFramesHeld = 1;
constexpr int kFramesReleased = 2;

struct Press {
    long number = 0;
    int button = GAMEPAD_BUTTON_UNKNOWN;
    int held = 0;
    int released = 0;
};

Press press;

const char* scriptFile() { return std::getenv("LAUNCHER_TEST_PAD"); }

int buttonNamed(const char* name) {
    struct Named {
        const char* name;
        int button;
    };
    static const Named kButtons[] = {
        {"up", GAMEPAD_BUTTON_LEFT_FACE_UP},     {"down", GAMEPAD_BUTTON_LEFT_FACE_DOWN},
        {"left", GAMEPAD_BUTTON_LEFT_FACE_LEFT}, {"right", GAMEPAD_BUTTON_LEFT_FACE_RIGHT},
        {"a", GAMEPAD_BUTTON_RIGHT_FACE_DOWN},   {"b", GAMEPAD_BUTTON_RIGHT_FACE_RIGHT},
    };
    for (const Named& named : kButtons)
        if (std::strcmp(named.name, name) == 0) return named.button;
    return GAMEPAD_BUTTON_UNKNOWN;
}

// A new number in the file starts its press.
void readScript() {
    FILE* file = std::fopen(scriptFile(), "r");
    if (file == nullptr) return;
    long number = 0;
    char name[16] = {};
    if (std::fscanf(file, "%ld %15s", &number, name) == 2 && number != press.number)
        press = {number, buttonNamed(name), kFramesHeld, kFramesReleased};
    std::fclose(file);
}

void reportDone() {
    const std::string done = std::string(scriptFile()) + ".done";
    if (FILE* file = std::fopen(done.c_str(), "w")) {
        std::fprintf(file, "%ld\n", press.number);
        std::fclose(file);
    }
}

}  // namespace

bool __wrap_IsGamepadAvailable(int gamepad) {
    if (scriptFile() == nullptr) return __real_IsGamepadAvailable(gamepad);
    if (gamepad != 0) return false;
    readScript();
    return true;
}

bool __wrap_IsGamepadButtonDown(int gamepad, int button) {
    if (gamepad != 0 || button != press.button || press.button == GAMEPAD_BUTTON_UNKNOWN) return false;
    if (press.held > 0) {
        --press.held;
        return true;
    }
    if (press.released > 0 && --press.released == 0) reportDone();
    return false;
}

float __wrap_GetGamepadAxisMovement(int, int) { return 0.0f; }

const char* __wrap_GetGamepadName(int) { return "Controle de teste"; }
}

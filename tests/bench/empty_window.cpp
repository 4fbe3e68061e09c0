// An empty raylib window built from the launcher's own libraries and with
// its window flags: the floor scripts/start_time.sh measures the launcher's
// first frame against. Like the launcher, it writes the time of its first
// shown frame into the file LAUNCHER_FIRST_FRAME names, then draws on until closed.
#include "raylib.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main() {
    SetTraceLogLevel(LOG_NONE);
    SetConfigFlags(FLAG_WINDOW_HIGHDPI | FLAG_VSYNC_HINT | FLAG_MSAA_4X_HINT | FLAG_WINDOW_RESIZABLE);
    InitWindow(1180, 760, "Empty raylib window");
    if (!IsWindowReady()) return 1;
    SetTargetFPS(60);
    const char* note = std::getenv("LAUNCHER_FIRST_FRAME");
    bool first = true;
    while (!WindowShouldClose()) {
        BeginDrawing();
        ClearBackground(Color{11, 11, 12, 255});
        EndDrawing();
        if (first && note != nullptr) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            if (FILE* out = std::fopen(note, "w")) {
                std::fprintf(out, "%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
                std::fclose(out);
            }
        }
        first = false;
    }
    CloseWindow();
    return 0;
}

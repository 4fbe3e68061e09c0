// Tells the launcher's window that the session ends, as Windows does at a
// logoff: WM_QUERYENDSESSION, then WM_ENDSESSION. Exits 0 once the window
// answered both, 1 while no launcher window is open.
#include <windows.h>

int main() {
    HWND window = FindWindowW(L"GLFW30", nullptr);
    if (window == nullptr) return 1;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 60000, &answer) == 0)
        return 1;
    if (SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 60000, &answer) == 0)
        return 1;
    return 0;
}

// The window's id and bringing a window to the front on X11 (XWayland too).
// Apart from os_posix.cpp: Xlib's names (Font, Window) collide with raylib's.
#include "app/os.h"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <cstdlib>
#include <string>

namespace shell {

std::string windowId() {
    GLFWwindow* window = glfwGetCurrentContext();
    const Window id = window != nullptr ? glfwGetX11Window(window) : 0;
    return id != 0 ? std::to_string(id) : std::string();
}

bool bringToFront(const std::string& window_id) {
    char* end = nullptr;
    const unsigned long id = std::strtoul(window_id.c_str(), &end, 10);
    if (id == 0 || end == nullptr || *end != '\0') return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // The window manager raises, maps and focuses it; source 2 says a pager
    // asks, on the player's behalf, so focus-stealing rules let it through.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, DefaultRootWindow(display), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &event) != 0;
    XMapRaised(display, id);
    XCloseDisplay(display);
    return sent;
}

}  // namespace shell

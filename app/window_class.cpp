// Names the window's class before the window exists. raylib resets GLFW's
// window hints just before it creates the window, so the hint is given in
// that last step: the link wraps glfwCreateWindow (-Wl,--wrap, set in
// CMakeLists.txt), and every call, raylib's included, comes through here.
#include "app/shell.h"

#include <GLFW/glfw3.h>

extern "C" GLFWwindow* __real_glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                                               GLFWwindow* share);

extern "C" GLFWwindow* __wrap_glfwCreateWindow(int width, int height, const char* title, GLFWmonitor* monitor,
                                               GLFWwindow* share) {
    glfwWindowHintString(GLFW_X11_CLASS_NAME, shell::kWindowClass);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, shell::kWindowClass);
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, shell::kWindowClass);
    return __real_glfwCreateWindow(width, height, title, monitor, share);
}

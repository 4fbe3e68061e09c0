// The interface's desktop services on top of raylib, and the action icons.
#include "launcher/file_io.h"
#include "launcher/key_codes.h"
#include "launcher/keys.h"
#include "launcher/utf8_path.h"
#include "rlImGui.h"
#include "ui/platform.h"
#include "ui/ui.h"

#include "imgui.h"
#include "imgui_internal.h"
#include "raylib.h"

#if defined(__APPLE__)
#include <OpenGL/gl.h>
#elif !defined(_WIN32)
#include <GL/gl.h>
#endif
// On Windows GLFW brings GL/gl.h itself, without windows.h, whose names
// (Rectangle, CloseWindow) are raylib's too.
#include <GLFW/glfw3.h>

#include <filesystem>
#include <map>

namespace ui {

// The model names key codes without seeing raylib; they must be raylib's.
namespace key = launcher::key;
static_assert(key::kZero == KEY_ZERO && key::kNine == KEY_NINE);
static_assert(key::kA == KEY_A && key::kC == KEY_C && key::kD == KEY_D && key::kE == KEY_E && key::kI == KEY_I);
static_assert(key::kJ == KEY_J && key::kK == KEY_K && key::kL == KEY_L && key::kQ == KEY_Q && key::kS == KEY_S);
static_assert(key::kV == KEY_V && key::kW == KEY_W && key::kX == KEY_X && key::kZ == KEY_Z);
static_assert(key::kSpace == KEY_SPACE && key::kApostrophe == KEY_APOSTROPHE && key::kComma == KEY_COMMA);
static_assert(key::kMinus == KEY_MINUS && key::kPeriod == KEY_PERIOD && key::kSlash == KEY_SLASH);
static_assert(key::kSemicolon == KEY_SEMICOLON && key::kEqual == KEY_EQUAL);
static_assert(key::kLeftBracket == KEY_LEFT_BRACKET && key::kRightBracket == KEY_RIGHT_BRACKET);
static_assert(key::kEscape == KEY_ESCAPE && key::kEnter == KEY_ENTER && key::kTab == KEY_TAB);
static_assert(key::kBackspace == KEY_BACKSPACE && key::kInsert == KEY_INSERT && key::kDelete == KEY_DELETE);
static_assert(key::kRight == KEY_RIGHT && key::kLeft == KEY_LEFT && key::kDown == KEY_DOWN && key::kUp == KEY_UP);
static_assert(key::kPageUp == KEY_PAGE_UP && key::kPageDown == KEY_PAGE_DOWN);
static_assert(key::kHome == KEY_HOME && key::kEnd == KEY_END);
static_assert(key::kF1 == KEY_F1 && key::kF12 == KEY_F12 && KEY_F12 - KEY_F1 == 11);
static_assert(key::kPad0 == KEY_KP_0 && key::kPad1 == KEY_KP_1 && key::kPad9 == KEY_KP_9 && KEY_KP_9 - KEY_KP_0 == 9);
static_assert(key::kPadDivide == KEY_KP_DIVIDE && key::kPadMultiply == KEY_KP_MULTIPLY);
static_assert(key::kPadSubtract == KEY_KP_SUBTRACT && key::kPadAdd == KEY_KP_ADD && key::kPadEnter == KEY_KP_ENTER);
static_assert(key::kLeftShift == KEY_LEFT_SHIFT && key::kLeftControl == KEY_LEFT_CONTROL);
static_assert(key::kLeftAlt == KEY_LEFT_ALT && key::kRightShift == KEY_RIGHT_SHIFT);
static_assert(key::kRightControl == KEY_RIGHT_CONTROL && key::kRightAlt == KEY_RIGHT_ALT);

namespace {
std::map<std::string, Texture> icon_map;
std::filesystem::path icon_folder;
size_t icons_loaded = std::size(launcher::kActions);  // none to load until a folder is set
// The icons are small; a bigger file is not one of them.
constexpr size_t kPngSizeLimit = 8u << 20;

#if defined(__APPLE__)
// A fixed command line: nothing chosen by the player reaches the shell.
constexpr const char* kChooserCommand =
    "osascript -e 'POSIX path of (choose file with prompt \"Escolha a ISO do Velmora Quenth\")' 2>/dev/null";
#endif
}  // namespace

double platformTime() { return GetTime(); }

bool windowFocused() { return IsWindowFocused(); }

namespace {
// Read by the model's file layer, which takes UTF-8 paths everywhere (raylib's
// own loader would read a Windows path in the 8-bit code page).
Image loadPng(const std::filesystem::path& file) {
    const std::optional<std::string> bytes = launcher::readFileBytes(file, kPngSizeLimit);
    if (!bytes) return Image{};
    return LoadImageFromMemory(".png", reinterpret_cast<const unsigned char*>(bytes->data()),
                               static_cast<int>(bytes->size()));
}
}  // namespace

#if defined(__APPLE__)
std::optional<std::string> runFileChooser() {
    std::string result;
    std::FILE* pipe = popen(kChooserCommand, "r");
    if (pipe == nullptr) return std::nullopt;
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result += buffer;
    // The shell's 127: the chooser command does not exist.
    const int status = pclose(pipe);
    if (status == -1 || (WIFEXITED(status) && WEXITSTATUS(status) == 127)) return std::nullopt;
    return result;
}
#endif

void setIconFolder(const std::string& icons_folder) {
    icon_folder = launcher::fromUtf8(icons_folder);
    icons_loaded = 0;
}

bool loadNextIcon() {
    if (icons_loaded >= std::size(launcher::kActions)) return false;
    const launcher::Action& action = launcher::kActions[icons_loaded++];
    Image image = loadPng(icon_folder / launcher::fromUtf8(std::string(action.id) + ".png"));
    if (image.data == nullptr) return true;
    Texture texture = LoadTextureFromImage(image);
    UnloadImage(image);
    if (texture.id == 0) return true;
    GenTextureMipmaps(&texture);
    SetTextureFilter(texture, TEXTURE_FILTER_TRILINEAR);
    icon_map[action.id] = texture;
    return true;
}

void setWindowIcon(const std::string& png_file) {
    Image icon = loadPng(launcher::fromUtf8(png_file));
    if (icon.data == nullptr) return;
    ImageFormat(&icon, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);  // the one format the window icon takes
    SetWindowIcon(icon);
    UnloadImage(icon);
}

bool drawActionIcon(const std::string& action_id, float size) {
    while (loadNextIcon()) {
    }
    auto it = icon_map.find(action_id);
    if (it == icon_map.end()) return false;
    rlImGuiImageSize(&it->second, static_cast<int>(size), static_cast<int>(size));
    return true;
}

int nextKeyPressed() {
    // The bridge hands the GUI at most one press per frame, in order with the clicks.
    for (int key = ImGuiKey_Keyboard_BEGIN; key < ImGuiKey_Keyboard_END; ++key)
        if (ImGui::IsKeyPressed(static_cast<ImGuiKey>(key), ImGuiInputFlags_None, ImGuiKeyOwner_Any))
            return rlImGuiRaylibKey(static_cast<ImGuiKey>(key));
    return 0;
}

std::string gamepadName() {
    if (!IsGamepadAvailable(0)) return {};
    const char* name = GetGamepadName(0);
    return name != nullptr ? name : "";
}

namespace {
// Asked through the window library, as raylib loads every GL function: a
// direct call would tie the executable to libOpenGL, which not every desktop has.
std::string glString(GLenum name) {
    using GetString = const GLubyte* (*)(GLenum);
    const auto get_string = reinterpret_cast<GetString>(glfwGetProcAddress("glGetString"));
    if (get_string == nullptr) return "";
    const GLubyte* text = get_string(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
}  // namespace

std::string graphicsRenderer() { return glString(GL_RENDERER); }

std::string graphicsVersion() { return glString(GL_VERSION); }

}  // namespace ui

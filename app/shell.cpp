/*
 * Turns plain values such as monitor sizes, environment text and folder names into start-up
 * choices, without opening a window or keeping state between calls. Whatever depends on the disk
 * goes through the `exists` callback, so a test can supply its own file system. The font searches
 * build on one another: the result of `findFontFile` is what `findSymbolFontFile` expects as
 * `main_font`, and `findFontInFolder` covers the case where it is null.
 */
#include "app/shell.h"
#include "ui/ui.h"

#include "launcher/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace shell {

std::optional<WindowRect> fitToMonitor(int mw, int mh) {
    if (mw < 1 || mh < 1) return std::nullopt;
    if (mw >= 1220 && mh >= 840) return std::nullopt;
    // The smaller ratio keeps the design's proportions, with 40 pixels spare across and 80 down.
    // On 1366x768 the height decides: 688/760 is about 0.905, so the width becomes 1068 and x is
    // 149.
    float s = std::min(static_cast<float>(mw - 40) / kDesignWidth, static_cast<float>(mh - 80) / kDesignHeight);
    WindowRect rect{};
    rect.width = static_cast<int>(s * kDesignWidth);
    rect.height = static_cast<int>(s * kDesignHeight);
    rect.x = (mw - rect.width) / 2;
    rect.y = (mh - rect.height) / 2;
    return rect;
}

float interfaceScale(int sw, int sh) {
    float s = std::min(static_cast<float>(sw) / kDesignWidth, static_cast<float>(sh) / kDesignHeight);
    // Below half the design size, 590x380, the layout stops shrinking.
    return std::clamp(s, 0.5f, 1.0f);
}

std::optional<Size> parseWindowSize(const char* text) {
    if (text == nullptr) return std::nullopt;
    Size size{};
    if (std::sscanf(text, "%dx%d", &size.width, &size.height) != 2) return std::nullopt;
    if (size.width < 1 || size.height < 1) return std::nullopt;
    return size;
}

int initialPage(const char* text) {
    if (text == nullptr) return ui::kPlayPage;
    // Text that is not a number counts as 0 before the clamp.
    return std::clamp(std::atoi(text), static_cast<int>(ui::kPlayPage), static_cast<int>(ui::kAboutPage));
}

const char* findFontFile(FileExists exists) {
    static const char* const kFontFiles[] = {
        "/System/Library/Fonts/SFNS.ttf",
        "/System/Library/Fonts/Helvetica.ttc",
        "C:/Windows/Fonts/segoeui.ttf",
        "C:/Windows/Fonts/arial.ttf",
        "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
        "/usr/share/fonts/noto/NotoSans-Regular.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    for (const char* path : kFontFiles)
        if (exists(path)) return path;
    return nullptr;
}

std::string findFontInFolder(const std::string& folder, FileExists exists) {
    static const char* const kFolderFonts[] = {"segoeui.ttf", "arial.ttf", "tahoma.ttf", "verdana.ttf"};
    if (folder.empty()) return {};
    for (const char* name : kFolderFonts) {
        const std::string path = launcher::toUtf8(launcher::fromUtf8(folder) / launcher::fromUtf8(name));
        if (exists(path.c_str())) return path;
    }
    return {};
}

const char* findSymbolFontFile(FileExists exists, const char* main_font) {
    static const char* const kSymbolFonts[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
    };
    // The first file found settles it: if that is the main font, the other path is not tried.
    // Paths are compared by their text, not by pointer.
    for (const char* path : kSymbolFonts)
        if (exists(path)) return main_font != nullptr && std::strcmp(main_font, path) == 0 ? nullptr : path;
    return nullptr;
}

std::string freeScreenshotName(FileExists exists) {
    char name[32];
    for (int n = 0;; ++n) {
        std::snprintf(name, sizeof name, "screenshot%03d.png", n);
        // 999 ends the search: that name is returned even when the file exists.
        if (!exists(name) || n == 999) return name;
    }
}

std::string assetsFolder(const std::string& executable_dir, const std::string& project_root, FileExists exists) {
    const std::filesystem::path beside = launcher::fromUtf8(executable_dir) / "assets";
    // The icon stands for the whole folder. An empty executable folder is refused, since "assets"
    // would then be looked up in the working directory.
    if (!executable_dir.empty() && exists(launcher::toUtf8(beside / kAppIconFile).c_str()))
        return launcher::toUtf8(beside);
    return launcher::toUtf8(launcher::fromUtf8(project_root) / "launcher" / "assets");
}

std::string droppedImage(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Keeps the subtraction below from wrapping around.
        if (path.size() < 4) continue;
        std::string extension = path.substr(path.size() - 4);
        // tolower needs a non-negative value, and the bytes of a UTF-8 name may be negative as
        // char.
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".cue") return path;
    }
    return paths.empty() ? std::string() : paths.front();
}

}  // namespace shell

#include "app/font_fallback.h"

#include "imgui.h"
#include "imgui_internal.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace shell {

namespace {

// fontconfig is opened at run time, on the first missing glyph: a machine
// without it still runs the launcher, and one that never needs it never loads it.
struct Fontconfig {
    decltype(&FcInit) init = nullptr;
    decltype(&FcPatternCreate) pattern_create = nullptr;
    decltype(&FcPatternDestroy) pattern_destroy = nullptr;
    decltype(&FcPatternAddCharSet) add_charset = nullptr;
    decltype(&FcPatternAddBool) add_bool = nullptr;
    decltype(&FcCharSetCreate) charset_create = nullptr;
    decltype(&FcCharSetDestroy) charset_destroy = nullptr;
    decltype(&FcCharSetAddChar) charset_add = nullptr;
    decltype(&FcCharSetHasChar) charset_has = nullptr;
    decltype(&FcConfigSubstitute) substitute = nullptr;
    decltype(&FcDefaultSubstitute) default_substitute = nullptr;
    decltype(&FcFontSort) sort = nullptr;
    decltype(&FcFontSetDestroy) set_destroy = nullptr;
    decltype(&FcPatternGetCharSet) get_charset = nullptr;
    decltype(&FcPatternGetBool) get_bool = nullptr;
    decltype(&FcPatternGetString) get_string = nullptr;
    decltype(&FcPatternGetInteger) get_integer = nullptr;
};

template <typename F>
bool bind(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const Fontconfig* fontconfig() {
    static bool tried = false;
    static Fontconfig api;
    static bool ready = false;
    if (tried) return ready ? &api : nullptr;
    tried = true;
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    ready = bind(library, "FcInit", api.init) && bind(library, "FcPatternCreate", api.pattern_create) &&
            bind(library, "FcPatternDestroy", api.pattern_destroy) &&
            bind(library, "FcPatternAddCharSet", api.add_charset) && bind(library, "FcPatternAddBool", api.add_bool) &&
            bind(library, "FcCharSetCreate", api.charset_create) &&
            bind(library, "FcCharSetDestroy", api.charset_destroy) &&
            bind(library, "FcCharSetAddChar", api.charset_add) && bind(library, "FcCharSetHasChar", api.charset_has) &&
            bind(library, "FcConfigSubstitute", api.substitute) &&
            bind(library, "FcDefaultSubstitute", api.default_substitute) && bind(library, "FcFontSort", api.sort) &&
            bind(library, "FcFontSetDestroy", api.set_destroy) &&
            bind(library, "FcPatternGetCharSet", api.get_charset) && bind(library, "FcPatternGetBool", api.get_bool) &&
            bind(library, "FcPatternGetString", api.get_string) &&
            bind(library, "FcPatternGetInteger", api.get_integer) && api.init() == FcTrue;
    return ready ? &api : nullptr;
}

struct FontFile {
    std::string path;
    int index = 0;  // the face within a collection (.ttc)
};

// The system's fonts that have the character, best first, as fontconfig
// orders them for this locale. Colour bitmap fonts are left out: the
// rasteriser draws outlines only.
std::vector<FontFile> systemFontsWith(unsigned int codepoint) {
    std::vector<FontFile> found;
    const Fontconfig* fc = fontconfig();
    if (fc == nullptr) return found;
    FcPattern* pattern = fc->pattern_create();
    FcCharSet* wanted = fc->charset_create();
    fc->charset_add(wanted, codepoint);
    fc->add_charset(pattern, FC_CHARSET, wanted);
    fc->charset_destroy(wanted);
    fc->add_bool(pattern, FC_SCALABLE, FcTrue);
    fc->substitute(nullptr, pattern, FcMatchPattern);
    fc->default_substitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = fc->sort(nullptr, pattern, FcFalse, nullptr, &result);
    fc->pattern_destroy(pattern);
    if (fonts == nullptr) return found;
    for (int i = 0; i < fonts->nfont && found.size() < 4; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcCharSet* chars = nullptr;
        if (fc->get_charset(font, FC_CHARSET, 0, &chars) != FcResultMatch || !fc->charset_has(chars, codepoint))
            continue;
        FcBool colour = FcFalse;
        fc->get_bool(font, FC_COLOR, 0, &colour);
        FcChar8* file = nullptr;
        if (colour == FcTrue || fc->get_string(font, FC_FILE, 0, &file) != FcResultMatch) continue;
        int index = 0;
        fc->get_integer(font, FC_INDEX, 0, &index);
        found.push_back({reinterpret_cast<const char*>(file), index & 0xFFFF});  // high bits: a named instance
    }
    fc->set_destroy(fonts);
    return found;
}

std::uint32_t bigEndian(const unsigned char* data, size_t size, size_t at, int bytes) {
    if (at + static_cast<size_t>(bytes) > size) return 0;
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | data[at + static_cast<size_t>(i)];
    return value;
}

// Whether the face has what the rasteriser needs (a character map, metrics
// and outlines), checked here because it treats a face without them as a
// programmer's error.
bool drawableFace(const unsigned char* data, size_t size, int index) {
    size_t offset = 0;
    if (size >= 12 && std::memcmp(data, "ttcf", 4) == 0) {
        if (index < 0 || static_cast<std::uint32_t>(index) >= bigEndian(data, size, 8, 4)) return false;
        offset = bigEndian(data, size, 12 + 4 * static_cast<size_t>(index), 4);
    } else if (index != 0) {
        return false;
    }
    const std::uint32_t tables = bigEndian(data, size, offset + 4, 2);
    bool cmap = false, head = false, hhea = false, hmtx = false, glyf = false, loca = false, cff = false, maxp = false;
    for (std::uint32_t t = 0; t < tables; ++t) {
        const size_t record = offset + 12 + 16 * static_cast<size_t>(t);
        if (record + 16 > size) return false;
        const char* tag = reinterpret_cast<const char*>(data + record);
        cmap |= std::memcmp(tag, "cmap", 4) == 0;
        head |= std::memcmp(tag, "head", 4) == 0;
        hhea |= std::memcmp(tag, "hhea", 4) == 0;
        hmtx |= std::memcmp(tag, "hmtx", 4) == 0;
        glyf |= std::memcmp(tag, "glyf", 4) == 0;
        loca |= std::memcmp(tag, "loca", 4) == 0;
        cff |= std::memcmp(tag, "CFF ", 4) == 0;
        maxp |= std::memcmp(tag, "maxp", 4) == 0;
    }
    return cmap && head && hhea && hmtx && ((glyf && loca) || (cff && maxp));
}

// One system font face, mapped rather than read: only the pages of the
// glyphs drawn are ever loaded (a CJK collection is tens of megabytes).
struct Face {
    std::string path;
    int index = 0;
    void* data = nullptr;
    size_t size = 0;
    ImFontConfig config;  // the rasteriser's source for this face
    bool ready = false;
};

struct Fallback {
    std::deque<Face> faces;  // stable addresses: the atlas's glyph loads point into them
    std::unordered_map<unsigned int, Face*> chosen;  // per character; nullptr when no font has it
};

Fallback fallback;

const ImFontLoader* rasteriser() { return ImFontAtlasGetFontLoaderForStbTruetype(); }

Face* openFace(ImFontAtlas* atlas, ImFontConfig* src, const FontFile& file) {
    for (Face& face : fallback.faces)
        if (face.path == file.path && face.index == file.index) return face.ready ? &face : nullptr;
    Face& face = fallback.faces.emplace_back();
    face.path = file.path;
    face.index = file.index;
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) return nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* mapped = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            face.data = mapped;
            face.size = static_cast<size_t>(info.st_size);
        }
    }
    ::close(fd);
    if (face.data == nullptr || !drawableFace(static_cast<const unsigned char*>(face.data), face.size, file.index))
        return nullptr;
    face.config.FontData = face.data;
    face.config.FontDataSize = static_cast<int>(face.size);
    face.config.FontDataOwnedByAtlas = false;
    face.config.FontNo = file.index;
    face.config.MergeMode = true;  // sized like the font it stands in for
    face.config.DstFont = src->DstFont;
    face.ready = rasteriser()->FontSrcInit(atlas, &face.config);
    return face.ready ? &face : nullptr;
}

Face* faceFor(ImFontAtlas* atlas, ImFontConfig* src, ImWchar codepoint) {
    if (codepoint < 0x20) return nullptr;  // control characters are never drawn
    auto known = fallback.chosen.find(codepoint);
    if (known != fallback.chosen.end()) return known->second;
    Face* found = nullptr;
    // A face already open often has the neighbours of the last character looked up.
    for (Face& face : fallback.faces)
        if (face.ready && rasteriser()->FontSrcContainsGlyph(atlas, &face.config, codepoint)) {
            found = &face;
            break;
        }
    if (found == nullptr)
        for (const FontFile& file : systemFontsWith(codepoint)) {
            Face* face = openFace(atlas, src, file);
            if (face != nullptr && rasteriser()->FontSrcContainsGlyph(atlas, &face->config, codepoint)) {
                found = face;
                break;
            }
        }
    fallback.chosen[codepoint] = found;
    return found;
}

bool sourceInit(ImFontAtlas*, ImFontConfig*) { return true; }

bool containsGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImWchar codepoint) {
    return faceFor(atlas, src, codepoint) != nullptr;
}

// The main source sets the line's ascent and descent; this one only adds glyphs.
bool bakedInit(ImFontAtlas*, ImFontConfig*, ImFontBaked*, void*) { return true; }

bool loadGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void*, ImWchar codepoint,
               ImFontGlyph* out_glyph, float* out_advance_x) {
    Face* face = faceFor(atlas, src, codepoint);
    return face != nullptr &&
           rasteriser()->FontBakedLoadGlyph(atlas, &face->config, baked, nullptr, codepoint, out_glyph, out_advance_x);
}

const ImFontLoader* fallbackLoader() {
    static ImFontLoader loader;
    loader.Name = "system fallback";
    loader.FontSrcInit = sourceInit;
    loader.FontSrcContainsGlyph = containsGlyph;
    loader.FontBakedInit = bakedInit;
    loader.FontBakedLoadGlyph = loadGlyph;
    return &loader;
}

}  // namespace

bool addFallbackSource(ImFont* font) {
    ImFontAtlas* atlas = font->ContainerAtlas;
    if (atlas == nullptr || atlas->Fonts.empty() || atlas->Fonts.back() != font) return false;
    ImFontConfig config;
    config.MergeMode = true;
    config.FontLoader = fallbackLoader();
    std::snprintf(config.Name, sizeof config.Name, "%s", "system fonts");
    return atlas->AddFont(&config) != nullptr;
}

void closeFallbackFonts() {
    for (Face& face : fallback.faces) {
        if (face.ready) rasteriser()->FontSrcDestroy(nullptr, &face.config);
        if (face.data != nullptr) ::munmap(face.data, face.size);
    }
    fallback = {};
}

}  // namespace shell

/*
 * Supplies Dear ImGui with glyphs from system fonts through a custom font loader.
 * addFallbackSource merges a source without font data into a font; when the atlas asks that source
 * for a character, faceFor picks a face from those already open or from fontconfig's candidates,
 * and remembers the answer. Outline faces are then drawn by Dear ImGui's stb_truetype loader and
 * colour bitmap faces by loadColourGlyph. The open faces and the answers live in one global,
 * fallback, shared by every font and size and used without a lock, so calls must stay on one
 * thread. closeFallbackFonts releases them at the end.
 */
#include "app/font_fallback.h"

#include "imgui.h"
#include "imgui_internal.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cmath>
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

// The function type is deduced from the member, which takes it from the library's own header, so
// the cast cannot drift from the declared signature.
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
    // Set before the attempt, so a failure is remembered too: without the library, later missing
    // glyphs cost one test instead of another dlopen.
    tried = true;
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    // The && chain stops at the first missing symbol, and FcInit runs only once all are bound. The
    // table is handed out complete or not at all, so callers need not test single pointers.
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

// Colour emoji fonts hold bitmaps the outline rasteriser cannot draw;
// FreeType (which fontconfig itself needs) reads them, opened the same way.
struct Freetype {
    decltype(&FT_Init_FreeType) init = nullptr;
    decltype(&FT_New_Memory_Face) new_face = nullptr;
    decltype(&FT_Done_Face) done_face = nullptr;
    decltype(&FT_Get_Char_Index) char_index = nullptr;
    decltype(&FT_Select_Size) select_size = nullptr;
    decltype(&FT_Load_Glyph) load_glyph = nullptr;
    FT_Library library = nullptr;
};

const Freetype* freetype() {
    static bool tried = false;
    static Freetype api;
    static bool ready = false;
    if (tried) return ready ? &api : nullptr;
    tried = true;
    void* library = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    // FT_Init_FreeType comes last because it is called through the table; it fills api.library,
    // which each face opened later needs.
    ready = bind(library, "FT_Init_FreeType", api.init) && bind(library, "FT_New_Memory_Face", api.new_face) &&
            bind(library, "FT_Done_Face", api.done_face) && bind(library, "FT_Get_Char_Index", api.char_index) &&
            bind(library, "FT_Select_Size", api.select_size) && bind(library, "FT_Load_Glyph", api.load_glyph) &&
            api.init(&api.library) == 0;
    return ready ? &api : nullptr;
}

struct FontFile {
    std::string path;
    int index = 0;  // the face within a collection (.ttc)
    bool colour = false;  // bitmaps in colour (emoji), drawn through FreeType
};

// The system's fonts that have the character, best first, as fontconfig
// orders them for this locale. Colour bitmap fonts only when FreeType is
// there to read them.
std::vector<FontFile> systemFontsWith(unsigned int codepoint) {
    std::vector<FontFile> found;
    const Fontconfig* fc = fontconfig();
    if (fc == nullptr) return found;
    FcPattern* pattern = fc->pattern_create();
    FcCharSet* wanted = fc->charset_create();
    fc->charset_add(wanted, codepoint);
    fc->add_charset(pattern, FC_CHARSET, wanted);
    // The pattern holds its own reference to the set, so this one can be dropped at once.
    fc->charset_destroy(wanted);
    fc->add_bool(pattern, FC_SCALABLE, FcTrue);
    // Substitution applies the user's configuration and then the defaults; fontconfig expects both
    // before a sort.
    fc->substitute(nullptr, pattern, FcMatchPattern);
    fc->default_substitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = fc->sort(nullptr, pattern, FcFalse, nullptr, &result);
    fc->pattern_destroy(pattern);
    if (fonts == nullptr) return found;
    // The sort ranks fonts by closeness and does not filter them, so each one is tested for the
    // character. Stopping at four bounds how many files one lookup may open.
    for (int i = 0; i < fonts->nfont && found.size() < 4; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcCharSet* chars = nullptr;
        if (fc->get_charset(font, FC_CHARSET, 0, &chars) != FcResultMatch || !fc->charset_has(chars, codepoint))
            continue;
        FcBool colour = FcFalse;
        // A font without this property leaves colour at FcFalse and is treated as an outline font.
        fc->get_bool(font, FC_COLOR, 0, &colour);
        FcChar8* file = nullptr;
        if ((colour == FcTrue && freetype() == nullptr) || fc->get_string(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // Stays 0 when the font has no index. The mask below keeps the low 16 bits: 0x20001
        // becomes face 1.
        int index = 0;
        fc->get_integer(font, FC_INDEX, 0, &index);
        // High bits of the index: a named instance.
        found.push_back({reinterpret_cast<const char*>(file), index & 0xFFFF, colour == FcTrue});
    }
    // The file names belong to the set; they were copied into std::string above, so freeing it
    // here leaves found intact.
    fc->set_destroy(fonts);
    return found;
}

// Reads a big-endian number of up to four bytes: 01 02 gives 0x0102, or 258. A read past the end
// gives 0, which drawableFace turns into a refusal, since zero faces or zero tables never pass.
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
    // A collection starts with "ttcf", its face count at byte 8 and one four-byte offset per face
    // from byte 12, so face 2 has its offset at byte 20. A plain font file has only face 0.
    if (size >= 12 && std::memcmp(data, "ttcf", 4) == 0) {
        if (index < 0 || static_cast<std::uint32_t>(index) >= bigEndian(data, size, 8, 4)) return false;
        offset = bigEndian(data, size, 12 + 4 * static_cast<size_t>(index), 4);
    } else if (index != 0) {
        return false;
    }
    const std::uint32_t tables = bigEndian(data, size, offset + 4, 2);
    bool cmap = false, head = false, hhea = false, hmtx = false, glyf = false, loca = false, cff = false, maxp = false;
    for (std::uint32_t t = 0; t < tables; ++t) {
        // Table records are 16 bytes each and follow a 12-byte header. A directory that runs past
        // the end of the file refuses the face.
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
    // Outlines come in either of two forms, glyf with loca or CFF with maxp; one complete pair is
    // enough.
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
    FT_Face colour = nullptr;  // instead, for a colour bitmap face
    bool ready = false;
};

// The map holds pointers into faces, so the two must be cleared together. The key is the character
// alone: one answer serves all fonts and sizes.
struct Fallback {
    std::deque<Face> faces;  // stable addresses: the atlas's glyph loads point into them
    std::unordered_map<unsigned int, Face*> chosen;  // per character; nullptr when no font has it
};

Fallback fallback;

const ImFontLoader* rasteriser() { return ImFontAtlasGetFontLoaderForStbTruetype(); }

// Returns the one Face for this file and index, opening it on first use, or nullptr when it cannot
// be drawn. The entry is added before anything can fail, which is what records the failure.
Face* openFace(ImFontAtlas* atlas, ImFontConfig* src, const FontFile& file) {
    for (Face& face : fallback.faces)
        if (face.path == file.path && face.index == file.index) return face.ready ? &face : nullptr;
    Face& face = fallback.faces.emplace_back();
    face.path = file.path;
    face.index = file.index;
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) return nullptr;
    // Only a regular file with content is mapped, as mmap refuses a length of zero. The mapping
    // stays valid after the descriptor is closed.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* mapped = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            face.data = mapped;
            face.size = static_cast<size_t>(info.st_size);
        }
    }
    ::close(fd);
    if (face.data == nullptr) return nullptr;
    if (file.colour) {
        const Freetype* ft = freetype();
        FT_Face opened = nullptr;
        face.ready = ft != nullptr &&
                     ft->new_face(ft->library, static_cast<const FT_Byte*>(face.data), static_cast<FT_Long>(face.size),
                                  file.index, &opened) == 0;
        // Stored even when the tests below reject the face, so that closeFallbackFonts still
        // releases it. The ready test comes first on the next line because opened is null after a
        // failed open.
        face.colour = opened;
        face.ready = face.ready && FT_HAS_COLOR(opened) && opened->num_fixed_sizes > 0;
        return face.ready ? &face : nullptr;
    }
    if (!drawableFace(static_cast<const unsigned char*>(face.data), face.size, file.index)) return nullptr;
    face.config.FontData = face.data;
    face.config.FontDataSize = static_cast<int>(face.size);
    // The bytes come from mmap and are released with munmap; the atlas must not free them.
    face.config.FontDataOwnedByAtlas = false;
    face.config.FontNo = file.index;
    face.config.MergeMode = true;  // sized like the font it stands in for
    face.config.DstFont = src->DstFont;
    face.ready = rasteriser()->FontSrcInit(atlas, &face.config);
    return face.ready ? &face : nullptr;
}

// The ready test matters because failed faces stay in the list with nothing initialised to ask.
// For a colour face, FreeType's glyph index 0 means the character is missing.
bool hasGlyph(ImFontAtlas* atlas, Face& face, ImWchar codepoint) {
    if (!face.ready) return false;
    if (face.colour != nullptr) return freetype()->char_index(face.colour, codepoint) != 0;
    return rasteriser()->FontSrcContainsGlyph(atlas, &face.config, codepoint);
}

// A colour glyph: the bitmap strike nearest above the size, scaled down into
// the atlas by averaging (the strikes are large: 109 pixels for Noto's emoji).
bool loadColourGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, Face& face, ImWchar codepoint,
                     ImFontGlyph* out_glyph, float* out_advance_x) {
    const Freetype* ft = freetype();
    FT_Face ftface = face.colour;
    // Atlas pixels per interface unit. Bitmap sizes are multiplied by it and the quad's corners
    // divide it out again, so a dense screen gets more pixels in the same space.
    const float density = src->RasterizerDensity * baked->RasterizerDensity;
    int strike = 0;
    // Picks the smallest strike at or above the wanted size, or the largest when all are below.
    // With strikes 20, 109 and 136 and a target of 32, 109 replaces 20 and 136 does not replace
    // 109. y_ppem is in 64ths of a pixel.
    for (int i = 0; i < ftface->num_fixed_sizes; ++i) {
        const float ppem = static_cast<float>(ftface->available_sizes[i].y_ppem) / 64.0f;
        const float best = static_cast<float>(ftface->available_sizes[strike].y_ppem) / 64.0f;
        if ((ppem >= baked->Size * density && (best < baked->Size * density || ppem < best)) ||
            (best < baked->Size * density && ppem > best))
            strike = i;
    }
    if (ft->select_size(ftface, strike) != 0) return false;
    if (ft->load_glyph(ftface, ft->char_index(ftface, codepoint), FT_LOAD_COLOR) != 0) return false;
    const FT_GlyphSlot slot = ftface->glyph;
    // At size 20 with a 109-pixel strike the scale is 18 / 109, about 0.165, so a bitmap 136 wide
    // becomes 22 pixels at density 1.
    const float ppem = static_cast<float>(ftface->size->metrics.y_ppem);
    // Emoji are drawn a little smaller than the line, as text fonts draw them.
    const float scale = ppem > 0 ? baked->Size * 0.9f / ppem : 0.0f;
    const float advance = static_cast<float>(slot->advance.x) / 64.0f * scale;
    // A caller that passes out_advance_x wants the advance alone, so this returns before out_glyph
    // is touched or atlas space is taken.
    if (out_advance_x != nullptr) {
        *out_advance_x = advance;
        return true;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    out_glyph->Codepoint = codepoint;
    out_glyph->AdvanceX = advance;
    // A glyph without colour pixels still succeeds with its advance, and takes no room in the
    // atlas.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA || bitmap.width == 0 || bitmap.rows == 0) return true;
    const int w = std::max(1, static_cast<int>(std::lround(bitmap.width * scale * density)));
    const int h = std::max(1, static_cast<int>(std::lround(bitmap.rows * scale * density)));
    const ImFontAtlasRectId pack = ImFontAtlasPackAddRect(atlas, w, h);
    if (pack == ImFontAtlasRectId_Invalid) return false;
    ImTextureRect* rect = ImFontAtlasPackGetRect(atlas, pack);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const float step_x = static_cast<float>(bitmap.width) / static_cast<float>(w);
    const float step_y = static_cast<float>(bitmap.rows) / static_cast<float>(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each target pixel averages a box of source pixels: from 136 to 22 the step is 6.18,
            // so pixel 0 covers columns 0 to 5 and pixel 1 covers 6 to 11. The max keeps a box at
            // least one pixel wide when the bitmap is enlarged.
            const int x0 = static_cast<int>(x * step_x), x1 = std::max(x0 + 1, static_cast<int>((x + 1) * step_x));
            const int y0 = static_cast<int>(y * step_y), y1 = std::max(y0 + 1, static_cast<int>((y + 1) * step_y));
            unsigned sum[4] = {0, 0, 0, 0}, count = 0;
            for (int sy = y0; sy < y1 && sy < static_cast<int>(bitmap.rows); ++sy)
                for (int sx = x0; sx < x1 && sx < static_cast<int>(bitmap.width); ++sx) {
                    const unsigned char* bgra = bitmap.buffer + sy * bitmap.pitch + sx * 4;
                    // FreeType stores BGRA and the atlas takes RGBA, hence the swapped indices.
                    sum[0] += bgra[2], sum[1] += bgra[1], sum[2] += bgra[0], sum[3] += bgra[3];
                    ++count;
                }
            unsigned char* out = pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
            // FreeType's colour is premultiplied; the atlas wants it straight.
            const unsigned alpha = count > 0 ? sum[3] / count : 0;
            // Dividing by alpha undoes the premultiplication: an average of 64 at alpha 128
            // becomes 127. Alpha 0 yields black instead of a division by zero, and the min guards
            // the byte against overflow.
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<unsigned char>(alpha > 0 ? std::min(255u, sum[c] / count * 255 / alpha) : 0);
            out[3] = static_cast<unsigned char>(alpha);
        }
    const float left = static_cast<float>(slot->bitmap_left) * scale;
    // y grows downwards from the top of the line, while bitmap_top is measured upwards from the
    // baseline, so it is subtracted from the ascent.
    const float top = std::round(baked->Ascent) - static_cast<float>(slot->bitmap_top) * scale +
                      baked->Size * 0.05f;  // the smaller glyph sits on the text's middle
    out_glyph->X0 = left;
    out_glyph->Y0 = top;
    out_glyph->X1 = left + static_cast<float>(w) / density;
    out_glyph->Y1 = top + static_cast<float>(h) / density;
    out_glyph->Visible = true;
    out_glyph->Colored = true;
    out_glyph->PackId = pack;
    ImFontAtlasBakedSetFontGlyphBitmap(atlas, baked, src, out_glyph, rect, pixels.data(), ImTextureFormat_RGBA32, w * 4);
    return true;
}

// Returns the face that draws this character, or nullptr when no usable font has it. Open faces
// are asked first, in the order they were opened, so they can win over a font that fontconfig
// ranks higher.
Face* faceFor(ImFontAtlas* atlas, ImFontConfig* src, ImWchar codepoint) {
    if (codepoint < 0x20) return nullptr;  // control characters are never drawn
    auto known = fallback.chosen.find(codepoint);
    if (known != fallback.chosen.end()) return known->second;
    Face* found = nullptr;
    // A face already open often has the neighbours of the last character looked up.
    for (Face& face : fallback.faces)
        if (hasGlyph(atlas, face, codepoint)) {
            found = &face;
            break;
        }
    if (found == nullptr)
        for (const FontFile& file : systemFontsWith(codepoint)) {
            Face* face = openFace(atlas, src, file);
            // Asked again after opening, because the rasteriser may not find a character that
            // fontconfig lists for the file.
            if (face != nullptr && hasGlyph(atlas, *face, codepoint)) {
                found = face;
                break;
            }
        }
    // A miss is stored as well, so a character that no font has is searched for only once.
    fallback.chosen[codepoint] = found;
    return found;
}

// Nothing to prepare: this source has no font data of its own, and faces are opened as characters
// need them.
bool sourceInit(ImFontAtlas*, ImFontConfig*) { return true; }

// More than a query: the first call for a character may search fontconfig and open files. The
// loadGlyph that follows finds the answer in the map.
bool containsGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImWchar codepoint) {
    return faceFor(atlas, src, codepoint) != nullptr;
}

// The main source sets the line's ascent and descent; this one only adds glyphs.
bool bakedInit(ImFontAtlas*, ImFontConfig*, ImFontBaked*, void*) { return true; }

bool loadGlyph(ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void*, ImWchar codepoint,
               ImFontGlyph* out_glyph, float* out_advance_x) {
    Face* face = faceFor(atlas, src, codepoint);
    if (face == nullptr) return false;
    if (face->colour != nullptr) return loadColourGlyph(atlas, src, baked, *face, codepoint, out_glyph, out_advance_x);
    // The face's own config goes in, not src, because it is the one that openFace initialised with
    // the font's data.
    return rasteriser()->FontBakedLoadGlyph(atlas, &face->config, baked, nullptr, codepoint, out_glyph, out_advance_x);
}

// Static because the atlas keeps the pointer. No destroy callback is set, so the system faces
// outlive the atlas until closeFallbackFonts.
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
    // Merging without a named target goes into the atlas's last font, so any other font is refused
    // rather than letting the glyphs land in the wrong one.
    if (atlas == nullptr || atlas->Fonts.empty() || atlas->Fonts.back() != font) return false;
    ImFontConfig config;
    config.MergeMode = true;
    config.FontLoader = fallbackLoader();
    std::snprintf(config.Name, sizeof config.Name, "%s", "system fonts");
    return atlas->AddFont(&config) != nullptr;
}

// Each face is released before its mapping, since both rasterisers read from those bytes.
// freetype() cannot be null here: colour is set only through it. Clearing the global last drops
// the pointers in chosen along with the faces.
void closeFallbackFonts() {
    for (Face& face : fallback.faces) {
        if (face.colour != nullptr)
            freetype()->done_face(face.colour);
        else if (face.ready)
            rasteriser()->FontSrcDestroy(nullptr, &face.config);
        if (face.data != nullptr) ::munmap(face.data, face.size);
    }
    fallback = {};
}

}  // namespace shell

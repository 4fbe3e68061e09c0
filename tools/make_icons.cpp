// Draws the 24 action icons of the Controls page as 64 x 64 PNGs, and the
// application icon (window, desktop entry) as a 256 x 256 PNG:
//   make_icons OUTPUT_FOLDER
// Each icon is drawn on a 64-unit grid four times larger than it is saved, so
// its edges stay smooth when scaled down. The icons are CC0 (public domain).
#include "launcher/keys.h"

#include "raylib.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Paints every icon on the CPU with raylib's Image functions, saves it and frees it, so no window
// is opened. main walks launcher::kActions, drawIcon picks a painter by the action's id, and
// drawAppIcon adds one last image from the same helpers. Painters work back to front: a rim shape,
// a smaller body shape over it, then the symbol, so the order of calls decides what stays visible.
// They all read the shared scale, which both draw functions set before they create their canvas.
constexpr int kSize = 64;     // the grid every icon is drawn on
constexpr int kAppSize = 256;  // the application icon's saved size
// Changes between images: 4 for an action icon (256-pixel canvas), 16 for the application icon
// (1024-pixel canvas).
int scale = 4;                 // canvas pixels per grid unit: four times the saved size

const Color kBody = {30, 30, 34, 255};
const Color kRim = {72, 72, 80, 255};
const Color kInk = {237, 237, 239, 255};
const Color kAccent = {229, 50, 45, 255};
const Color kClear = {30, 30, 34, 0};  // transparent, in the body's colour so scaled edges do not darken

// One segment of a glyph, in glyph units with y pointing down; label scales it to icon units.
struct Stroke {
    float x0, y0, x1, y1;
};

// Letters and digits on a 4 x 6 grid, drawn as thick strokes.
const std::vector<Stroke>& glyph(char c) {
    static const std::vector<Stroke> L = {{0, 0, 0, 6}, {0, 6, 4, 6}};
    static const std::vector<Stroke> R = {{0, 6, 0, 0}, {0, 0, 3, 0}, {3, 0, 4, 1}, {4, 1, 4, 2},
                                          {4, 2, 3, 3}, {3, 3, 0, 3}, {2, 3, 4, 6}};
    static const std::vector<Stroke> one = {{1, 1, 2, 0}, {2, 0, 2, 6}, {1, 6, 3, 6}};
    static const std::vector<Stroke> two = {{0, 1, 1, 0}, {1, 0, 3, 0}, {3, 0, 4, 1},
                                            {4, 1, 4, 2}, {4, 2, 0, 6}, {0, 6, 4, 6}};
    static const std::vector<Stroke> three = {{0, 0, 4, 0},     {4, 0, 2, 2.5f},   {2, 2.5f, 3, 2.5f},
                                              {3, 2.5f, 4, 3.5f}, {4, 3.5f, 4, 5}, {4, 5, 3, 6},
                                              {3, 6, 1, 6},     {1, 6, 0, 5}};
    switch (c) {
    case 'L': return L;
    case 'R': return R;
    case '1': return one;
    case '2': return two;
    // Any other character comes out as a 3, so labels may use only L, R, 1, 2 and 3.
    default: return three;
    }
}

// Turns grid units into canvas pixels. It covers positions only: callers multiply radii and
// thicknesses by scale themselves.
Vector2 at(float x, float y) { return {x * scale, y * scale}; }

// Takes canvas pixels, not grid units. The circles round off both ends and fill the notch where
// two strokes meet at an angle; a label stroke at scale 4 is 10 pixels thick with caps of radius
// 5.
void line(Image& img, Vector2 a, Vector2 b, float thick, Color colour) {
    ImageDrawLineEx(&img, a, b, static_cast<int>(thick), colour);
    ImageDrawCircleV(&img, a, static_cast<int>(thick / 2), colour);
    ImageDrawCircleV(&img, b, static_cast<int>(thick / 2), colour);
}

// Text centred at (cx, cy) in icon units, glyphs `height` units tall.
void label(Image& img, const std::string& text, float cx, float cy, float height, Color colour) {
    const float unit = height / 6;
    // Glyphs are 4 units wide with gaps of 2. "L1" at height 18 has unit 3 and width (8 + 2) * 3 =
    // 30, so centred on 32 it starts at x = 17.
    const float width = (static_cast<float>(text.size()) * 4 + static_cast<float>(text.size() - 1) * 2) * unit;
    float x = cx - width / 2;
    const float y = cy - height / 2;
    for (char c : text) {
        for (const Stroke& s : glyph(c))
            line(img, at(x + s.x0 * unit, y + s.y0 * unit), at(x + s.x1 * unit, y + s.y1 * unit), 2.6f * scale,
                 colour);
        x += 6 * unit;
    }
}

// The rim is what the smaller body disc leaves uncovered, a ring 2.5 units wide.
void disc(Image& img, float radius) {
    ImageDrawCircleV(&img, at(32, 32), static_cast<int>(radius * scale), kRim);
    ImageDrawCircleV(&img, at(32, 32), static_cast<int>((radius - 2.5f) * scale), kBody);
}

// Two crossing rectangles leave the four corners open and a circle of radius r fills each. r may
// be at most half the shorter side, or a rectangle gets a negative size; at exactly half, as in
// startSelect (28 high, r 14), the box becomes a pill.
void roundedBox(Image& img, float x0, float y0, float x1, float y1, float r, Color colour) {
    ImageDrawRectangleRec(&img, {(x0 + r) * scale, y0 * scale, (x1 - x0 - 2 * r) * scale, (y1 - y0) * scale},
                          colour);
    ImageDrawRectangleRec(&img, {x0 * scale, (y0 + r) * scale, (x1 - x0) * scale, (y1 - y0 - 2 * r) * scale},
                          colour);
    for (Vector2 c : {at(x0 + r, y0 + r), at(x1 - r, y0 + r), at(x0 + r, y1 - r), at(x1 - r, y1 - r)})
        ImageDrawCircleV(&img, c, static_cast<int>(r * scale), colour);
}

void faceButton(Image& img, const std::string& id) {
    disc(img, 29);
    if (id == "cross") {
        const Color blue = {124, 178, 232, 255};
        line(img, at(21, 21), at(43, 43), 5 * scale, blue);
        line(img, at(43, 21), at(21, 43), 5 * scale, blue);
    } else if (id == "circle") {
        const Color red = {255, 102, 102, 255};
        ImageDrawCircleV(&img, at(32, 32), 13 * scale, red);
        // Cutting the middle out with the body colour leaves a ring 13 - 8 = 5 units thick,
        // matching the strokes of the other symbols.
        ImageDrawCircleV(&img, at(32, 32), 8 * scale, kBody);
    } else if (id == "square") {
        const Color pink = {231, 149, 196, 255};
        roundedBox(img, 20, 20, 44, 44, 1.5f, pink);
        roundedBox(img, 25, 25, 39, 39, 0.5f, kBody);
    } else {
        const Color green = {64, 226, 160, 255};
        const Vector2 top = at(32, 17), left = at(18, 41), right = at(46, 41);
        line(img, top, left, 5 * scale, green);
        line(img, left, right, 5 * scale, green);
        line(img, right, top, 5 * scale, green);
    }
}

void shoulder(Image& img, const std::string& text, bool trigger) {
    if (trigger) {
        roundedBox(img, 9, 6, 55, 58, 14, kRim);
        roundedBox(img, 12, 9, 52, 55, 11.5f, kBody);
    } else {
        roundedBox(img, 4, 16, 60, 48, 10, kRim);
        roundedBox(img, 7, 19, 57, 45, 7.5f, kBody);
    }
    label(img, text, 32, 32, 18, kInk);
}

// (cx, cy) is the middle of the shaft and (dx, dy) must be a unit vector along an axis. For the
// stick's up arrow, centre (32, 27) and length 26 put the tip at y = 14, the tail at y = 40 and
// the barbs' ends at (25, 22) and (39, 22).
void arrow(Image& img, float cx, float cy, float dx, float dy, float length, Color colour) {
    const Vector2 tip = at(cx + dx * length / 2, cy + dy * length / 2);
    const float bx = cx - dx * length / 2, by = cy - dy * length / 2;
    line(img, at(bx, by), tip, 4 * scale, colour);
    const float px = -dy, py = dx;  // perpendicular
    const float hx = cx + dx * (length / 2 - 8), hy = cy + dy * (length / 2 - 8);
    line(img, tip, at(hx + px * 7, hy + py * 7), 4 * scale, colour);
    line(img, tip, at(hx - px * 7, hy - py * 7), 4 * scale, colour);
}

void dpad(Image& img, float dx, float dy) {
    // Both rims go down before both bodies; finishing one bar first would leave the other's rim
    // across the centre.
    roundedBox(img, 22, 4, 42, 60, 4, kRim);
    roundedBox(img, 4, 22, 60, 42, 4, kRim);
    roundedBox(img, 25, 7, 39, 57, 2, kBody);
    roundedBox(img, 7, 25, 57, 39, 2, kBody);
    // The pressed arm, in the accent, with its arrow.
    const float cx = 32 + dx * 18, cy = 32 + dy * 18;
    roundedBox(img, cx - 7, cy - 7, cx + 7, cy + 7, 2, kAccent);
    const Vector2 tip = at(cx + dx * 5, cy + dy * 5);
    const float px = -dy, py = dx;
    // The same triangle is drawn in both vertex orders, so it is filled whichever winding raylib
    // expects.
    ImageDrawTriangle(&img, tip, at(cx - dx * 3 + px * 5, cy - dy * 3 + py * 5),
                      at(cx - dx * 3 - px * 5, cy - dy * 3 - py * 5), kInk);
    ImageDrawTriangle(&img, tip, at(cx - dx * 3 - px * 5, cy - dy * 3 - py * 5),
                      at(cx - dx * 3 + px * 5, cy - dy * 3 + py * 5), kInk);
}

// A zero direction means the stick's click, labelled L3 or R3.
void stick(Image& img, const std::string& side, float dx, float dy) {
    disc(img, 29);
    if (dx == 0 && dy == 0) {
        label(img, side + "3", 32, 32, 18, kInk);
        return;
    }
    // The letter moves away from the arrow and is drawn first, so the arrow stays on top where
    // they overlap.
    label(img, side, 32 - dx * 9, 32 - dy * 9, 13, kRim);
    arrow(img, 32 + dx * 5, 32 + dy * 5, dx, dy, 26, kInk);
}

void startSelect(Image& img, bool start) {
    roundedBox(img, 4, 18, 60, 46, 14, kRim);
    roundedBox(img, 7, 21, 57, 43, 11, kBody);
    if (start) {
        ImageDrawTriangle(&img, at(26, 24), at(26, 40), at(40, 32), kInk);
        ImageDrawTriangle(&img, at(26, 24), at(40, 32), at(26, 40), kInk);
    } else {
        roundedBox(img, 24, 27, 40, 37, 1.5f, kInk);
    }
}

Image drawIcon(const std::string& id) {
    scale = 4;
    Image img = GenImageColor(kSize * scale, kSize * scale, kClear);
    struct Direction {
        const char* suffix;
        float dx, dy;
    };
    const Direction directions[] = {{"up", 0, -1}, {"down", 0, 1}, {"left", -1, 0}, {"right", 1, 0}};
    if (id == "cross" || id == "circle" || id == "square" || id == "triangle") {
        faceButton(img, id);
    } else if (id == "l1" || id == "r1" || id == "l2" || id == "r2") {
        // Subtracting 32 makes an ASCII lower-case letter upper case: "l2" gives "L2", and its '2'
        // selects the trigger shape.
        shoulder(img, std::string(1, static_cast<char>(id[0] - 32)) + id[1], id[1] == '2');
    } else if (id == "l3" || id == "r3") {
        stick(img, id == "l3" ? "L" : "R", 0, 0);
    } else if (id == "start" || id == "select") {
        startSelect(img, id == "start");
    } else {
        // Bare suffixes are the d-pad, prefixed ones the sticks. An id that matches nothing leaves
        // the canvas transparent, so a new kind of action needs its own branch.
        for (const Direction& d : directions) {
            if (id == d.suffix) dpad(img, d.dx, d.dy);
            if (id == std::string("ls_") + d.suffix) stick(img, "L", d.dx, d.dy);
            if (id == std::string("rs_") + d.suffix) stick(img, "R", d.dx, d.dy);
        }
    }
    // Resizes in place; the caller owns the returned image and must unload it.
    ImageResize(&img, kSize, kSize);
    return img;
}

// The launcher's own icon: a control-style plate holding a disc with the red
// play mark of the JOGAR button, the four face-button colours at its corners.
Image drawAppIcon() {
    // 4 * 256 / 64 = 16 pixels per unit, which keeps the canvas four times the saved size.
    scale = 4 * kAppSize / kSize;
    Image img = GenImageColor(kSize * scale, kSize * scale, kClear);
    roundedBox(img, 2, 2, 62, 62, 13, kRim);
    roundedBox(img, 5, 5, 59, 59, 10, kBody);
    ImageDrawCircleV(&img, at(32, 32), 22 * scale, kRim);
    ImageDrawCircleV(&img, at(32, 32), static_cast<int>(18.5f * scale), kBody);
    ImageDrawTriangle(&img, at(26, 20), at(26, 44), at(46, 32), kAccent);
    ImageDrawTriangle(&img, at(26, 20), at(46, 32), at(26, 44), kAccent);
    const Color corners[] = {{64, 226, 160, 255}, {255, 102, 102, 255}, {124, 178, 232, 255}, {231, 149, 196, 255}};
    // Paired by index with corners, clockwise from the top left.
    const Vector2 spots[] = {at(11.5f, 11.5f), at(52.5f, 11.5f), at(52.5f, 52.5f), at(11.5f, 52.5f)};
    for (int i = 0; i < 4; ++i) ImageDrawCircleV(&img, spots[i], static_cast<int>(2.5f * scale), corners[i]);
    ImageResize(&img, kAppSize, kAppSize);
    return img;
}

// raylib takes the format from the file name's extension. The image stays the caller's to unload,
// whether or not the write succeeds.
bool save(const Image& icon, const std::string& file) {
    if (ExportImage(icon, file.c_str())) return true;
    std::fprintf(stderr, "make_icons: cannot write %s\n", file.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT_FOLDER\n");
        return 2;
    }
    SetTraceLogLevel(LOG_WARNING);
    // A failed write does not stop the run: the remaining icons are still tried, and the exit code
    // is 1 if any failed.
    int failures = 0;
    for (const launcher::Action& action : launcher::kActions) {
        Image icon = drawIcon(action.id);
        if (!save(icon, std::string(argv[1]) + "/" + action.id + ".png")) ++failures;
        UnloadImage(icon);
    }
    Image app_icon = drawAppIcon();
    if (!save(app_icon, std::string(argv[1]) + "/velmora-launcher.png")) ++failures;
    UnloadImage(app_icon);
    return failures == 0 ? 0 : 1;
}

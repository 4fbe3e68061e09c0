// Reads a PNG and prints "<width> <height> <distinct colours>", then the RGBA
// of every pixel asked for as x,y arguments, one line each.
#include "raylib.h"

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: png_probe FILE [x,y ...]\n");
        return 2;
    }
    // raylib logs to standard output, which here must carry nothing but the answer.
    SetTraceLogLevel(LOG_NONE);
    Image image = LoadImage(argv[1]);
    if (image.data == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // Taken after the conversion, because ImageFormat may replace the pixel buffer. A pixel now
    // has four bytes, so 3,2 in an image 10 wide starts at 4 * 23 = 92.
    const unsigned char* px = static_cast<const unsigned char*>(image.data);
    std::set<unsigned> colours;
    for (int i = 0; i < image.width * image.height; ++i)
        colours.insert(px[4 * i] | px[4 * i + 1] << 8 | px[4 * i + 2] << 16 | static_cast<unsigned>(px[4 * i + 3]) << 24);
    std::printf("%d %d %zu\n", image.width, image.height, colours.size());
    for (int a = 2; a < argc; ++a) {
        int x = 0, y = 0;
        // A bad argument still prints one line, so answers stay matched to arguments, and the exit
        // code stays 0.
        if (std::sscanf(argv[a], "%d,%d", &x, &y) != 2 || x < 0 || y < 0 || x >= image.width || y >= image.height) {
            std::printf("out-of-range\n");
            continue;
        }
        const unsigned char* p = px + 4 * (y * image.width + x);
        std::printf("%d %d %d %d\n", p[0], p[1], p[2], p[3]);
    }
    UnloadImage(image);
    return 0;
}

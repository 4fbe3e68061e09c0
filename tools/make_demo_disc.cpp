// Writes the demo project's disc image: a few generated files with the names
// the launcher expects of the game's disc, so the launcher can be tried (and
// tested) without the game. The bytes are the same at every run.
//   make_demo_disc OUTPUT.iso
#include "launcher/utf8_path.h"
#include "tools/iso_writer.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

std::string filler(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(count, '\0');
    for (char& c : out) c = static_cast<char>(generator() & 0xFF);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_demo_disc OUTPUT.iso\n", stderr);
        return 2;
    }
    const std::vector<iso::File> files = {
        {"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_909.09;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"},
        // Not a program: an ELF-looking header and filler, enough for the launcher to copy it.
        {"SLUS_909.09", "\177ELF" + std::string(200000, 'V')},
        {"DATA/WORLD.BIN", filler(3000000, 1)},
        {"DATA/README.TXT", "demo\n"},
        {"DATA/SOUND/BGM.SND", filler(70000, 2)},
        {"MOVIES/EMPTY.PSS", ""},
    };
    if (!iso::writeImage(launcher::fromUtf8(argv[1]), "VELMORA_DEMO", files)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}

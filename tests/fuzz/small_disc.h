// The small disc the verification fuzz target works on: a boot file, a text
// file of two sectors and a folder with a file of three, made by the test
// support's writer.
#pragma once

#include "support/iso_image.h"

#include <string>

namespace fuzz_support {

inline constexpr char kPartSeparator = '\x1e';  // between .layout, .checksums and .meta.bin in an input

inline testing_support::IsoWriter smallDisc() {
    using testing_support::IsoWriter;
    IsoWriter iso(26);
    iso.descriptor(18, IsoWriter::kSector);
    iso.selfAndParent(18, IsoWriter::kSector, 18);
    iso.record(18, "SLUS_909.09;1", 20, 100, false);
    iso.record(18, "DATA", 19, IsoWriter::kSector, true);
    iso.record(18, "README.TXT;1", 21, 3000, false);
    iso.selfAndParent(19, IsoWriter::kSector, 18);
    iso.record(19, "LEVEL.DAT;1", 23, 5000, false);
    iso.put(20, testing_support::randomBytes(100, 1));
    iso.put(21, testing_support::randomBytes(3000, 2));
    iso.put(23, testing_support::randomBytes(5000, 3));
    return iso;
}

}  // namespace fuzz_support

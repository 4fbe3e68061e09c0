// Extraction of the disc image into the disc folder, on a worker thread.
//
// The runner reads the disc through .layout: one "F" line per file (first
// sector, size, path) and one "M" line per run of non-empty sectors that
// belong to no file (volume descriptors, path tables, directories), whose
// bytes are concatenated in .meta.bin. Together with the extracted files they
// give back every non-zero sector of the image.
#include "launcher/disc/disc.h"
#include "launcher/disc/checksums.h"
#include "launcher/disc/containers.h"
#include "launcher/disc/copy.h"
#include "launcher/disc/file_plan.h"
#include "launcher/disc/reader.h"
#include "launcher/disc/staging.h"
#include "launcher/disc/tree_sink.h"
#include "launcher/file_io.h"
#include "launcher/platform/platform.h"
#include "launcher/runner_contract.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace launcher {

namespace {

constexpr std::uint64_t kMapSpan = 128u << 10;
constexpr std::uint64_t kDescriptorSector = 16;

const char* const kNotIso = "A ISO n\u00e3o \u00e9 uma imagem ISO 9660";
const char* const kDirectoryReadFailed = "Falha ao ler um diret\u00f3rio da ISO";
const char* const kImageReadFailed = "Falha ao ler a ISO";
const char* const kCancelled = "Extra\u00e7\u00e3o cancelada";
const char* const kOverlappingDirectories = "A ISO tem diret\u00f3rios sobrepostos";
const char* const kTooManyEntries = "A ISO lista arquivos demais";
const char* const kPathTooLong = "A ISO tem um caminho longo demais";
const char* const kTooMuchData = "A ISO descreve mais dados do que cont\u00e9m";
const char* const kImageChanged = "A ISO mudou durante a extra\u00e7\u00e3o; extraia de novo";

// Bounds that keep a hostile image from costing more than a real disc could.
// All the directories together fit in the image, as they do on any disc.
constexpr std::uint64_t kMaxDirectory = 32u << 20;    // one directory read whole
constexpr std::uint64_t kMaxWalkMemory = 128u << 20;  // the lists of files and directories
constexpr std::uint64_t kMaxWriteFactor = 2;          // file bytes per byte of image
constexpr size_t kMaxPath = 4095;                     // what the system can open
constexpr std::uint64_t kLinkMargin = 16u << 20;      // copies of shared data past the image, without links
// The sectors of the largest disc there is, a dual-layer DVD (8,547,991,552 bytes).
constexpr std::uint64_t kLargestDisc = 4173824;

// ISO 9660 stores numbers in both byte orders; the little-endian half is used.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t sectorsFor(std::uint64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

std::string cannotCreate(const std::string& name) {
    return "N\u00e3o foi poss\u00edvel criar " + name + ": " + systemReason(lastSystemError());
}

std::string writeFailed(const std::string& name) {
    const int error = lastSystemError();
    return "Falha ao gravar " + name + (error != 0 ? ": " + systemReason(error) : std::string());
}

// A read that failed in a container (a damaged CHD hunk, a .bin cut short)
// says what is wrong with it.
std::string withContainerReason(const DiscReader& reader, const std::string& message) {
    const std::string reason = reader.format() == ImageFormat::iso ? std::string() : reader.error();
    return reason.empty() ? message : message + ": " + reason;
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

// The name an identifier gives on disk: without ";version" and one trailing
// dot. Empty when it names nothing safely inside its folder: control bytes
// would break the lines of .layout, and the launcher's own files at the root
// must stay the launcher's.
std::string cleanIdentifier(const unsigned char* id, size_t length, bool at_root) {
    std::string name(reinterpret_cast<const char*>(id), length);
    name = name.substr(0, name.find(';'));
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return {};
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return {};
    if (at_root && (name == contract::kLayoutFile || name == contract::kMetaFile || name == contract::kStampFile ||
                    name == contract::kChecksumFile || name == contract::kStagingMarker))
        return {};
    return name;
}

// What the primary volume descriptor says: where the root directory is, and
// how many sectors the volume has. Only those sectors are the disc: what an
// image holds past them (padding, a file grown with truncate) is ignored.
struct Volume {
    std::uint32_t root_lba = 0;
    std::uint32_t root_size = 0;
    std::uint64_t sectors = 0;  // as declared, and no more than the image holds
};

std::string tooLarge(std::uint64_t sectors) {
    const std::uint64_t tenths = (sectors * kSectorSize + 50000000) / 100000000;
    return "A ISO declara um volume de " + std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) +
           " GB, maior que qualquer disco (um DVD de camada dupla tem 8,5 GB)";
}

std::string readVolume(DiscReader& reader, Volume& volume) {
    unsigned char descriptor[kSectorSize];
    // Whole: an image that ends inside its first descriptor is no disc.
    if (!reader.readBytes(kDescriptorSector * kSectorSize, descriptor, kSectorSize))
        return withContainerReason(reader, kNotIso);
    if (descriptor[0] != 1 || std::memcmp(descriptor + 1, "CD001", 5) != 0) return kNotIso;
    const std::uint64_t declared = le32(descriptor + 80);
    if (declared > kLargestDisc) return tooLarge(declared);
    if (declared <= kDescriptorSector) return kNotIso;  // a volume that ends before its own descriptor
    volume = {le32(descriptor + 158), le32(descriptor + 166), std::min(declared, reader.sectorCount())};
    return {};
}

// The copy buffer: 8 MiB for a disc, less for a small image; the copy's
// workers need 512 KiB. Every page of a fresh buffer costs a fault.
std::size_t chunkSizeFor(std::uint64_t image_size) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(image_size, std::uint64_t{512} << 10, kChunkSize));
}

struct Walk {
    DiscReader* image;
    std::uint64_t image_size;  // of the volume, the bound of everything read and written
    TreeSink* tree;
    const std::atomic<bool>* cancel;
    std::vector<FileRecord> records;
    FilePlan plan;  // the files, made from the records once the walk is done
    std::uint64_t folders = 0;
};

struct DirectoryItem {
    std::string path;
    std::uint32_t lba;
    std::uint32_t size;
};

// The directories the walk has found, in the order it reads them, the extents
// among them (so that a loop is walked once), and what its lists cost so far.
struct DirectoryQueue {
    std::vector<DirectoryItem> items;
    std::unordered_set<std::uint32_t> seen;
    std::uint64_t directory_bytes = 0;
    std::uint64_t memory = 0;
};

// Reads one directory whole into buffer. Checked before allocating, so a
// forged length cannot ask for more than the image holds.
std::string readDirectory(const Walk& walk, const DirectoryItem& dir, DirectoryQueue& queue,
                          std::vector<unsigned char>& buffer) {
    const std::uint64_t padded = sectorsFor(dir.size) * kSectorSize;
    const std::uint64_t offset = std::uint64_t{dir.lba} * kSectorSize;
    if (padded > 0 && (offset + padded > walk.image_size || padded > kMaxDirectory)) return kDirectoryReadFailed;
    queue.directory_bytes += padded;
    if (queue.directory_bytes > walk.image_size) return kOverlappingDirectories;
    buffer.assign(padded, 0);
    if (padded > 0 && !walk.image->readSectors(dir.lba, static_cast<std::uint32_t>(padded / kSectorSize), buffer.data()))
        return kDirectoryReadFailed;
    return {};
}

// Takes the records of one directory: its files into the walk's records, its
// folders not walked before into the queue. Malformed records are skipped
// without reading outside the directory's buffer.
std::string takeRecords(Walk& walk, const DirectoryItem& dir, const std::vector<unsigned char>& buffer,
                        DirectoryQueue& queue) {
    std::uint64_t pos = 0;
    while (pos < dir.size) {
        const unsigned length = buffer[pos];
        // Length 0 ends the records of this sector.
        if (length == 0) {
            pos = (pos / kSectorSize + 1) * kSectorSize;
            continue;
        }
        if (pos + length > dir.size) break;  // runs past the extent: no record can follow
        const unsigned char* record = buffer.data() + pos;
        pos += length;
        if (length < 34) continue;  // too short for its own fields
        const unsigned id_length = record[32];
        if (33 + id_length > length) continue;
        if (id_length == 1 && (record[33] == 0 || record[33] == 1)) continue;  // "." and ".."
        std::string name = cleanIdentifier(record + 33, id_length, dir.path.empty());
        if (name.empty()) continue;
        std::string path = dir.path.empty() ? name : dir.path + "/" + name;
        if (path.size() > kMaxPath) return kPathTooLong;
        queue.memory += sizeof(Entry) + path.size();
        if (queue.memory > kMaxWalkMemory) return kTooManyEntries;
        const std::uint32_t lba = le32(record + 2);
        const std::uint32_t size = le32(record + 10);
        if (record[25] & 0x02) {
            if (!queue.seen.insert(lba).second) continue;
            queue.items.push_back({std::move(path), lba, size});
        } else {
            walk.records.push_back({std::move(path), lba, size, (record[25] & 0x80) != 0});
        }
    }
    return {};
}

// Plans the files once every directory is read, and makes the folders once
// the plan has judged the image, parents before children.
std::string finishWalk(Walk& walk, const std::vector<DirectoryItem>& folders) {
    if (std::string error = planFiles(std::move(walk.records), walk.plan); !error.empty()) return error;
    // Names for one extent share its copy; extents that overlap in other ways
    // must still not write far more than the image holds.
    if (walk.plan.copy_bytes > kMaxWriteFactor * walk.image_size) return kTooMuchData;
    for (size_t index = 1; index < folders.size(); ++index) walk.tree->makeFolder(folders[index].path);
    walk.folders = folders.size();
    return {};
}

// Breadth-first walk of the directory tree. An extent walked before (a loop)
// is not walked again, and directories that overlap end the run once they add
// up to more than the image, so the walk stays linear in its size.
std::string walkDirectories(Walk& walk, DirectoryItem root) {
    DirectoryQueue queue;
    queue.seen.insert(root.lba);
    queue.items.push_back(std::move(root));
    std::vector<unsigned char> buffer;
    for (size_t index = 0; index < queue.items.size(); ++index) {
        if (cancelled(walk.cancel)) return kCancelled;
        const DirectoryItem dir = queue.items[index];  // a copy: the queue grows while its records are taken
        if (std::string error = readDirectory(walk, dir, queue, buffer); !error.empty()) return error;
        if (std::string error = takeRecords(walk, dir, buffer, queue); !error.empty()) return error;
    }
    return finishWalk(walk, queue.items);
}

// Gives every name that shares another's data a hard link to its copy. On a
// filesystem without links the name gets a copy of the data instead, read
// from the disc again, as long as the tree stays within the image's size and
// a small margin (spare bytes).
std::string linkSharedNames(const Walk& walk, std::uint64_t spare, unsigned char* chunk, std::size_t chunk_size) {
    for (const auto& [path, copy] : walk.plan.links) {
        if (cancelled(walk.cancel)) return kCancelled;
        const Entry& source = walk.plan.copies[copy];
        if (walk.tree->link(source.path, path)) continue;
        if (!linksUnsupported(lastSystemError())) return cannotCreate(path);
        if (source.size > spare) return kTooMuchData;
        spare -= source.size;
        SinkHandle out(*walk.tree, walk.tree->create(path));
        if (!out.valid()) return cannotCreate(path);
        for (std::uint64_t done = 0; done < source.size;) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(source.size - done, chunk_size));
            if (!walk.image->readBytes(std::uint64_t{source.lba} * kSectorSize + done, chunk, piece))
                return withContainerReason(*walk.image, "Falha ao ler " + source.path);
            setSystemError(0);
            if (!walk.tree->write(out.get(), chunk, piece)) return writeFailed(path);
            done += piece;
        }
        setSystemError(0);
        if (!out.close()) return writeFailed(path);
    }
    return {};
}

// Each file's checksum is taken on the way, for later verification; a name
// that shares another's copy has that copy's checksum.
std::string copyFiles(const Walk& walk, unsigned char* chunk, std::size_t chunk_size, std::atomic<double>& progress,
                      std::vector<std::uint64_t>& checksums) {
    std::vector<std::uint64_t> copied(walk.plan.copies.size(), 0);
    const CopyFailure failure = copyImageFiles(
        {walk.image, walk.tree, &walk.plan.copies, walk.plan.copy_bytes, &progress, walk.cancel, &copied}, chunk,
        chunk_size);
    setSystemError(failure.error);
    switch (failure.step) {
    case CopyFailure::Step::none: {
        checksums.clear();
        for (size_t source : walk.plan.source) checksums.push_back(copied[source]);
        const std::uint64_t spare = walk.image_size + kLinkMargin > walk.plan.copy_bytes
                                        ? walk.image_size + kLinkMargin - walk.plan.copy_bytes : 0;
        return linkSharedNames(walk, spare, chunk, chunk_size);
    }
    case CopyFailure::Step::cancelled: return kCancelled;
    case CopyFailure::Step::create: return cannotCreate(failure.path);
    case CopyFailure::Step::read: return withContainerReason(*walk.image, "Falha ao ler " + failure.path);
    case CopyFailure::Step::write: return writeFailed(failure.path);
    }
    return {};
}

class SectorMap {
public:
    explicit SectorMap(std::uint64_t count) : count_(count), words_((count + 63) / 64, 0) {}
    void markFile(std::uint32_t lba, std::uint64_t size) {
        const std::uint64_t end = std::min<std::uint64_t>(count_, std::uint64_t{lba} + sectorsFor(size));
        for (std::uint64_t s = lba; s < end; ++s) words_[s / 64] |= std::uint64_t{1} << (s % 64);
    }
    bool marked(std::uint64_t s) const { return (words_[s / 64] >> (s % 64)) & 1; }
    std::uint64_t count() const { return count_; }
    // The sectors no file covers: at most what .meta.bin can hold.
    std::uint64_t unmarked() const {
        std::uint64_t marked_sectors = 0;
        for (std::uint64_t word : words_) marked_sectors += static_cast<std::uint64_t>(std::popcount(word));
        return count_ - marked_sectors;
    }

private:
    std::uint64_t count_;
    std::vector<std::uint64_t> words_;
};

bool allZero(const unsigned char* sector) {
    return std::all_of(sector, sector + kSectorSize, [](unsigned char b) { return b == 0; });
}

// The "M" lines of .layout and the bytes of .meta.bin, made together: each
// run of non-zero sectors that no file covers gets a line that says where its
// bytes start in .meta.bin. The bytes are hashed as they are written.
class MetaRuns {
public:
    MetaRuns(TreeSink& tree, int meta, std::string& text) : tree_(tree), meta_(meta), text_(text) {}

    // Takes the sectors first..end (exclusive) read into chunk: their non-zero
    // stretches extend the open run, each written in one piece; a zero sector
    // closes it.
    void addSpan(const unsigned char* chunk, std::uint64_t first, std::uint64_t end) {
        std::uint64_t stretch = first;
        for (std::uint64_t k = first; k <= end; ++k) {
            if (k < end && !allZero(chunk + (k - first) * kSectorSize)) {
                if (run_length_ == 0) run_start_ = k;
                ++run_length_;
                continue;
            }
            if (k > stretch) {
                const unsigned char* bytes = chunk + (stretch - first) * kSectorSize;
                const std::size_t length = (k - stretch) * kSectorSize;
                written_ = written_ && tree_.write(meta_, bytes, length);
                hasher_.update(bytes, length);
            }
            stretch = k + 1;
            if (k < end) closeRun();
        }
    }

    void closeRun() {
        if (run_length_ == 0) return;
        text_ += "M " + std::to_string(run_start_) + " " + std::to_string(run_length_) + " " +
                 std::to_string(meta_offset_) + "\n";
        meta_offset_ += run_length_ * kSectorSize;
        run_length_ = 0;
    }

    bool written() const { return written_; }
    std::uint64_t checksum() const { return hasher_.digest(); }

private:
    TreeSink& tree_;
    FileHasher hasher_;
    int meta_;
    std::string& text_;
    bool written_ = true;
    std::uint64_t meta_offset_ = 0, run_start_ = 0, run_length_ = 0;
};

// Reads the sectors no file covers in spans of up to 128 KiB into chunk and
// hands them to the runs.
std::string readUnmarkedSectors(const Walk& walk, const SectorMap& map, unsigned char* chunk, MetaRuns& runs) {
    // Small spans keep reusing the same few pages of the buffer: a first touch
    // of fresh memory costs a page fault, dear in a virtual machine.
    const std::uint64_t span_limit = kMapSpan / kSectorSize;
    std::uint64_t s = 0;
    while (s < map.count()) {
        if (cancelled(walk.cancel)) return kCancelled;
        if (map.marked(s)) {
            runs.closeRun();
            ++s;
            continue;
        }
        std::uint64_t end = s;
        while (end < map.count() && !map.marked(end) && end - s < span_limit) ++end;
        if (!walk.image->readSectors(s, static_cast<std::uint32_t>(end - s), chunk)) return kImageReadFailed;
        runs.addSpan(chunk, s, end);
        s = end;
    }
    return {};
}

// The sectors of the volume, those of its files marked.
SectorMap fileSectors(const Walk& walk, const Volume& volume) {
    SectorMap map(volume.sectors);
    for (const Entry& entry : walk.plan.files) map.markFile(entry.lba, entry.size);
    return map;
}

// The checksums of the disc map, for the last lines of .checksums.
struct MapChecksums {
    std::uint64_t layout = 0;
    std::uint64_t meta = 0;
};

// Writes .layout and .meta.bin: the header, an "F" line per file, then the
// "M" runs of the sectors that belong to no file.
std::string writeSectorMap(const Walk& walk, const SectorMap& map, unsigned char* chunk, MapChecksums& sums) {
    const std::string layout_name = contract::kLayoutFile;
    const std::string meta_name = contract::kMetaFile;
    SinkHandle layout(*walk.tree, walk.tree->create(layout_name));
    if (!layout.valid()) return cannotCreate(layout_name);
    SinkHandle meta(*walk.tree, walk.tree->create(meta_name));
    if (!meta.valid()) return cannotCreate(meta_name);

    std::string text = "PS2XDISC 1 " + std::to_string(map.count()) + "\n";
    for (const Entry& entry : walk.plan.files)
        text += "F " + std::to_string(entry.lba) + " " + std::to_string(entry.size) + " " + entry.path + "\n";

    MetaRuns runs(*walk.tree, meta.get(), text);
    const std::string error = readUnmarkedSectors(walk, map, chunk, runs);
    runs.closeRun();
    setSystemError(0);
    const bool meta_ok = meta.close() && runs.written();
    if (!error.empty()) return error;
    if (!meta_ok) return writeFailed(meta_name);
    setSystemError(0);
    if (!walk.tree->write(layout.get(), text.data(), text.size()) || !layout.close()) return writeFailed(layout_name);
    FileHasher layout_sum;
    layout_sum.update(text.data(), text.size());
    sums = {layout_sum.digest(), runs.checksum()};
    return {};
}

// Writes a whole small file of the tree.
std::string writeWhole(TreeSink& tree, const std::string& name, const std::string& text) {
    SinkHandle out(tree, tree.create(name));
    if (!out.valid()) return cannotCreate(name);
    setSystemError(0);
    if (!tree.write(out.get(), text.data(), text.size()) || !out.close()) return writeFailed(name);
    return {};
}

// Everything of the tree but its stamp: the files, the names that share them,
// the sector map and the checksums of all of them.
std::string writeTree(const Walk& walk, const SectorMap& map, std::atomic<double>& progress) {
    const std::size_t chunk_size = chunkSizeFor(walk.image_size);
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[chunk_size]);  // no zero fill: every byte is read into first
    std::vector<std::uint64_t> checksums;
    std::string error = copyFiles(walk, chunk.get(), chunk_size, progress, checksums);
    if (!error.empty()) return error;
    MapChecksums sums;
    error = writeSectorMap(walk, map, chunk.get(), sums);
    if (error == kImageReadFailed) return withContainerReason(*walk.image, error);
    if (!error.empty()) return error;
    std::vector<std::string> paths;
    for (const Entry& entry : walk.plan.files) paths.push_back(entry.path);
    return writeWhole(*walk.tree, contract::kChecksumFile, checksumFileText(paths, checksums, sums.layout, sums.meta));
}

// The stamp of the image as read: of the open file when the disc is a plain
// ISO, so a file swapped in between the open and this look is not taken for
// it; of the chosen file for a container (a cue sheet, not its .bin).
FileStamp imageStamp(const DiscReader& reader, const std::string& image) {
    const int fd = reader.plainFile().fd;
    return fd >= 0 && reader.format() == ImageFormat::iso ? fileStamp(fd) : fileStamp(fromUtf8(image));
}

// The image read is the one stamped: its size and time at the start must
// still hold at the end, both for the open file and for the path.
bool imageUnchanged(const DiscReader& reader, const std::string& image, const FileStamp& start) {
    auto same = [&](const FileStamp& now) { return now.size == start.size && now.modified_ns == start.modified_ns; };
    if (!same(imageStamp(reader, image))) return false;
    const FileStamp path = fileStamp(fromUtf8(image));
    return !path.exists || same(path);
}

// A drive's disc is stamped by its own identity (isoStamp), since the device
// has no useful time.
std::string writeStamp(const DiscReader& reader, const std::string& image, const FileStamp& stamp, TreeSink& tree) {
    const std::string line =
        (reader.format() == ImageFormat::device ? isoStamp(image) : stampText(stamp.size, stamp.modified_ns)) + "\n";
    return writeWhole(tree, contract::kStampFile, line);
}

}  // namespace

std::string extractDisc(const std::string& image, const std::string& disc_dir, std::atomic<double>& progress,
                        const std::atomic<bool>* cancel) {
    OpenedDisc in = openDisc(image);
    if (!in.reader) return containerFormat(image) && !in.error.empty() ? in.error : kNotIso;
    const FileStamp at_start = imageStamp(*in.reader, image);
    Volume volume;
    if (std::string error = readVolume(*in.reader, volume); !error.empty()) return error;

    StagedDisc staged;
    std::string error = staged.begin(fromUtf8(disc_dir), image);
    if (!error.empty()) return error;
    DiskTree tree(staged.path());
    Walk walk{in.reader.get(), std::min(in.reader->byteSize(), volume.sectors * kSectorSize), &tree, cancel, {}, {}, 0};
    error = walkDirectories(walk, {"", volume.root_lba, volume.root_size});
    if (error == kDirectoryReadFailed) return withContainerReason(*in.reader, error);
    if (!error.empty()) return error;
    const SectorMap map = fileSectors(walk, volume);
    // Files and folders, one block of slack each; the sectors outside files,
    // which .meta.bin holds (and whose runs .layout lists); each file's lines
    // in .layout and .checksums.
    std::uint64_t text_bytes = 64u << 10;
    for (const Entry& entry : walk.plan.files) text_bytes += 2 * entry.path.size() + 64;
    error = staged.ensureSpace(walk.plan.copy_bytes + (walk.plan.files.size() + walk.folders) * 4096 +
                               map.unmarked() * kSectorSize + text_bytes);
    if (!error.empty()) return error;
    error = writeTree(walk, map, progress);
    if (!error.empty()) return error;
    if (!imageUnchanged(*in.reader, image, at_start)) return kImageChanged;
    error = writeStamp(*in.reader, image, at_start, tree);
    if (!error.empty()) return error;
    if (cancelled(cancel)) return kCancelled;
    return staged.commit();
}

std::string extractToMemory(const std::string& image, MemoryTree& tree, std::atomic<double>& progress) {
    OpenedDisc in = openDisc(image);
    if (!in.reader) return containerFormat(image) && !in.error.empty() ? in.error : kNotIso;
    const FileStamp at_start = imageStamp(*in.reader, image);
    Volume volume;
    if (std::string error = readVolume(*in.reader, volume); !error.empty()) return error;
    Walk walk{in.reader.get(), std::min(in.reader->byteSize(), volume.sectors * kSectorSize), &tree, nullptr, {}, {}, 0};
    std::string error = walkDirectories(walk, {"", volume.root_lba, volume.root_size});
    if (error == kDirectoryReadFailed) return withContainerReason(*in.reader, error);
    if (!error.empty()) return error;
    error = writeTree(walk, fileSectors(walk, volume), progress);
    if (!error.empty()) return error;
    return writeStamp(*in.reader, image, at_start, tree);
}

std::string writeDiscMap(const std::string& image, const std::string& folder) {
    OpenedDisc in = openDisc(image);
    if (!in.reader) return kNotIso;
    Volume volume;
    if (std::string error = readVolume(*in.reader, volume); !error.empty()) return error;
    DiskTree tree(fromUtf8(folder));
    Walk walk{in.reader.get(), std::min(in.reader->byteSize(), volume.sectors * kSectorSize), &tree, nullptr, {}, {}, 0};
    std::string error = walkDirectories(walk, {"", volume.root_lba, volume.root_size});
    if (!error.empty()) return error;
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[chunkSizeFor(walk.image_size)]);
    MapChecksums sums;
    return writeSectorMap(walk, fileSectors(walk, volume), chunk.get(), sums);
}

}  // namespace launcher

/*
 * Serves logical sectors from one open descriptor, a regular file or a block device. openFileDisc
 * opens the path, checks its kind, measures it and hands the descriptor to a FileReader, whose
 * size then stays fixed. After that only the error text changes, under a mutex because readSectors
 * may run on several threads.
 */
#include "launcher/disc/reader_file.h"

#include "launcher/platform/platform.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <mutex>

namespace launcher {

namespace {

class FileReader final : public DiscReader {
public:
    FileReader(FileDescriptor file, ImageFormat format, std::uint64_t bytes)
        : file_(std::move(file)), format_(format), bytes_(bytes), sectors_(bytes / kSectorSize) {}

    ImageFormat format() const override { return format_; }
    std::uint64_t sectorCount() const override { return sectors_; }
    std::uint64_t byteSize() const override { return bytes_; }

    // The partial sector a file may end in reads as its bytes and then zeros.
    bool readSectors(std::uint64_t lba, std::uint32_t count, unsigned char* buffer) override {
        // Rounded up, unlike sectors_: a file of 5000 bytes counts 2 sectors but lets 3 be read.
        const std::uint64_t readable = (bytes_ + kSectorSize - 1) / kSectorSize;
        // Subtracting once lba is known to be in range avoids the overflow that lba + count could
        // have.
        if (lba > readable || count > readable - lba) return fail("a leitura passa do fim do disco");
        const std::uint64_t offset = lba * kSectorSize;
        const std::size_t length = std::size_t{count} * kSectorSize;
        // For sector 2 of a 5000-byte file the offset is 4096, so 904 bytes are read and 1144
        // zeros follow.
        const std::size_t present = static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes_ - offset));
        if (!readAt(file_.get(), buffer, present, offset)) return fail("erro de leitura");
        std::fill(buffer + present, buffer + length, 0);
        return true;
    }

    // The reader keeps ownership: the descriptor is good only while the reader lives, and the
    // caller must not close it.
    PlainFile plainFile() const override { return {file_.get(), 0}; }

    std::string error() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    bool fail(const char* why) {
        std::lock_guard lock(mutex_);
        error_ = why;
        return false;
    }

    FileDescriptor file_;
    ImageFormat format_;
    std::uint64_t bytes_;
    std::uint64_t sectors_;
    mutable std::mutex mutex_;
    std::string error_;
};

}  // namespace

OpenedDisc openFileDisc(const std::string& path) {
    OpenedDisc opened;
    // A FIFO put in the image's place after it was checked is refused, never waited on.
    FileDescriptor file(openForReadingNoWait(fromUtf8(path)));
    if (!file.valid()) {
        opened.error = "N\u00e3o foi poss\u00edvel abrir a imagem: " + systemReason(lastSystemError());
        return opened;
    }
    // Asked of the open descriptor, not the path, so the file judged is the one later read.
    const FileKind kind = fileKind(file.get());
    if (kind != FileKind::regular && kind != FileKind::block_device) {
        opened.error = "N\u00e3o \u00e9 um arquivo de imagem de disco";
        return opened;
    }
    const std::uint64_t bytes = fileSize(file.get());
    opened.reader = std::make_unique<FileReader>(std::move(file),
                                                 kind == FileKind::regular ? ImageFormat::iso : ImageFormat::device, bytes);
    return opened;
}

}  // namespace launcher

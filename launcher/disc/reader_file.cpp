#include "launcher/disc/reader_file.h"

#include "launcher/platform/platform.h"

#include <mutex>

namespace launcher {

namespace {

class FileReader final : public DiscReader {
public:
    FileReader(FileDescriptor file, ImageFormat format, std::uint64_t bytes)
        : file_(std::move(file)), format_(format), sectors_(bytes / kSectorSize) {}

    ImageFormat format() const override { return format_; }
    std::uint64_t sectorCount() const override { return sectors_; }

    bool readSectors(std::uint64_t lba, std::uint32_t count, unsigned char* buffer) override {
        if (lba > sectors_ || count > sectors_ - lba) return fail("a leitura passa do fim do disco");
        if (!readAt(file_.get(), buffer, std::size_t{count} * kSectorSize, lba * kSectorSize))
            return fail("erro de leitura");
        return true;
    }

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
    std::uint64_t sectors_;
    mutable std::mutex mutex_;
    std::string error_;
};

}  // namespace

OpenedDisc openFileDisc(const std::string& path) {
    OpenedDisc opened;
    FileDescriptor file(openForReading(path));
    if (!file.valid()) {
        opened.error = "N\u00e3o foi poss\u00edvel abrir a imagem: " + systemReason(lastSystemError());
        return opened;
    }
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

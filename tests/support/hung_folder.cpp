/*
 * Mounts a FUSE file system whose server thread answers just enough for the folder itself to be
 * seen and leaves other requests waiting. The constructor mounts and then starts serve, which
 * polls the device until the destructor sets stop_. Without root, or when the device or the mount
 * fails, the folder stays an ordinary directory and no thread runs.
 */
#include "support/hung_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace testing_support {

HungFolder::HungFolder(const std::filesystem::path& where) : path_(where) {
    std::filesystem::create_directories(path_);
    if (::geteuid() != 0) return;
    device_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device_ < 0) return;
    // rootmode is octal: 40000 marks the root as a directory.
    const std::string options = "fd=" + std::to_string(device_) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("velmora-hung", path_.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        ::close(device_);
        device_ = -1;
        return;
    }
    mounted_ = true;
    server_ = std::thread([this] { serve(); });
}

HungFolder::~HungFolder() {
    if (!mounted_) return;
    stop_ = true;
    // The thread is joined before the device closes, so serve can't use a closed descriptor; its
    // 20 ms poll keeps the wait short.
    server_.join();
    ::close(device_);  // the connection ends: every request still waiting fails
    ::umount2(path_.c_str(), MNT_DETACH);
}

void HungFolder::leaveToParent() {
    // A forked process holds its own copy of the descriptor, and the connection lasts until every
    // copy is closed.
    if (device_ >= 0) ::close(device_);
    device_ = -1;
}

namespace {

void reply(int device, std::uint64_t unique, const void* body, size_t size) {
    fuse_out_header header{};
    header.len = static_cast<std::uint32_t>(sizeof header + size);
    header.unique = unique;
    // Header and body must reach the device in one write, which writev does without first copying
    // them together.
    iovec parts[2] = {{&header, sizeof header}, {const_cast<void*>(body), size}};
    (void)!::writev(device, parts, size > 0 ? 2 : 1);
}

}  // namespace

void HungFolder::serve() {
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + (1 << 20));
    while (!stop_) {
        pollfd ready{device_, POLLIN, 0};
        if (::poll(&ready, 1, 20) <= 0) continue;
        const ssize_t n = ::read(device_, buffer.data(), buffer.size());
        if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) {
            // ENOENT means that the request was gone before it could be read, so serving goes on;
            // other errors, as after an unmount, end the thread.
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
            return;
        }
        fuse_in_header in{};
        std::memcpy(&in, buffer.data(), sizeof in);
        if (in.opcode == FUSE_INIT) {
            fuse_init_in asked{};
            std::memcpy(&asked, buffer.data() + sizeof in, std::min(sizeof asked, static_cast<size_t>(n) - sizeof in));
            fuse_init_out out{};
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION;
            out.max_readahead = asked.max_readahead;
            out.max_write = 1 << 16;
            reply(device_, in.unique, &out, sizeof out);
        } else if (in.opcode == FUSE_GETATTR && in.nodeid == FUSE_ROOT_ID) {
            // The zeroed rest leaves the lifetime of the attributes at 0, so the kernel asks again
            // instead of caching them.
            fuse_attr_out out{};
            out.attr.ino = FUSE_ROOT_ID;
            out.attr.mode = S_IFDIR | 0755;
            out.attr.nlink = 2;
            reply(device_, in.unique, &out, sizeof out);
        }
        // A caller interrupted by a signal gets its request back as interrupted.
        else if (in.opcode == FUSE_INTERRUPT) {
            // The unique in this body names the waiting request, not the interrupt itself.
            fuse_interrupt_in interrupted{};
            std::memcpy(&interrupted, buffer.data() + sizeof in, std::min(sizeof interrupted, static_cast<size_t>(n) - sizeof in));
            fuse_out_header header{};
            header.len = sizeof header;
            header.error = -EINTR;
            header.unique = interrupted.unique;
            (void)!::write(device_, &header, sizeof header);
        }
        // Anything else is never answered: the caller waits, as on a lost share.
        else if (in.opcode != FUSE_FORGET && in.opcode != FUSE_BATCH_FORGET)
            ++waiting_;
    }
}

}  // namespace testing_support

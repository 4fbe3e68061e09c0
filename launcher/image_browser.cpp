#include "launcher/image_browser.h"
#include "launcher/utf8_path.h"

#include "launcher/background.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <utility>

namespace fs = std::filesystem;

namespace launcher {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The player's reason, in one sentence, for a folder that cannot be listed.
std::string listingError(const std::string& folder, const std::error_code& ec) {
    if (ec == std::errc::permission_denied) return "Sem permiss\u00e3o para abrir " + folder;
    if (ec == std::errc::no_such_file_or_directory) return "Pasta n\u00e3o encontrada: " + folder;
    if (ec == std::errc::not_a_directory) return "N\u00e3o \u00e9 uma pasta: " + folder;
    return "N\u00e3o foi poss\u00edvel abrir " + folder + " (" + ec.message() + ")";
}

}  // namespace

const std::vector<std::string>& imageExtensions() {
    // The containers the disc readers know; a .bin may be raw sectors or an ISO under another name.
    static const std::vector<std::string> extensions = {".iso", ".chd", ".cue", ".bin", ".img"};
    return extensions;
}

bool hasImageExtension(const std::string& file_name) {
    const std::string extension = lowerCase(toUtf8(fromUtf8(file_name).extension()));
    const std::vector<std::string>& known = imageExtensions();
    return std::find(known.begin(), known.end(), extension) != known.end();
}

std::string nameOnOneLine(std::string name) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name;
}

bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Runs of digits compare as numbers: leading zeros skipped, then the longer run is bigger.
            size_t ai = i, bj = j;
            while (ai < a.size() && a[ai] == '0') ++ai;
            while (bj < b.size() && b[bj] == '0') ++bj;
            size_t ae = ai, be = bj;
            while (ae < a.size() && isDigit(a[ae])) ++ae;
            while (be < b.size() && isDigit(b[be])) ++be;
            if (ae - ai != be - bj) return ae - ai < be - bj;
            const int order = a.compare(ai, ae - ai, b, bj, be - bj);
            if (order != 0) return order < 0;
            i = ae;
            j = be;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;  // names equal but for case and zeros: a fixed order all the same
}

FolderListing listFolder(const std::string& folder) {
    FolderListing listing;
    if (folder == kComputerFolder) {
        listing.folder = folder;
        for (const BrowserPlace& drive : drivePlaces(driveLetters()))
            listing.entries.push_back({drive.path, drive.label, true, {}});
        return listing;
    }
    std::error_code ec;
    fs::path path = fs::absolute(fromUtf8(folder), ec).lexically_normal();
    // "/a/b/" normalises to "/a/b/": the folder's name is the last part, without the slash.
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    listing.folder = toUtf8(path);
    fs::directory_iterator it(path, ec);  // a folder we may not read says so, never lists as empty
    if (ec) {
        listing.error = listingError(listing.folder, ec);
        return listing;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = toUtf8(it->path().filename());
        if (name.empty() || name[0] == '.') continue;
        // The entry's own type comes with the name: a plain file of another kind costs no status query.
        const fs::file_type own_type = it->symlink_status(ec).type();
        if (ec || (own_type != fs::file_type::directory && own_type != fs::file_type::symlink &&
                   !hasImageExtension(name)))
            continue;
        const FileStamp stamp = fileStamp(it->path());  // a link's target decides what it is
        const bool folder_entry = S_ISDIR(stamp.mode);
        if (!stamp.exists || !(folder_entry || (S_ISREG(stamp.mode) && hasImageExtension(name)))) continue;
        listing.entries.push_back({name, {}, folder_entry, stamp});
    }
    if (ec) listing.error = listingError(listing.folder, ec);
    std::sort(listing.entries.begin(), listing.entries.end(), [](const BrowserEntry& a, const BrowserEntry& b) {
        if (a.folder != b.folder) return a.folder;
        return naturalLess(a.name, b.name);
    });
    return listing;
}

std::vector<BrowserPlace> browserPlaces(const std::string& home, const KnownFolders& known, const std::string& project,
                                        const std::string& chosen_image) {
    std::vector<BrowserPlace> places;
    if (!home.empty()) places.push_back({"Pasta pessoal", home});
    if (!known.desktop.empty()) places.push_back({"\u00c1rea de trabalho", known.desktop});
    if (!known.documents.empty()) places.push_back({"Documentos", known.documents});
    if (!known.downloads.empty()) places.push_back({"Downloads", known.downloads});
    if (!project.empty()) places.push_back({"Pasta do projeto", project});
    const std::string last = lastFolderUsed(chosen_image);
    if (!last.empty()) places.push_back({"\u00daltima pasta", last});
    return places;
}

std::string lastFolderUsed(const std::string& chosen_image) {
    if (chosen_image.empty()) return "";
    std::error_code ec;
    const fs::path folder = fs::absolute(fromUtf8(chosen_image), ec).lexically_normal().parent_path();
    return ec ? "" : toUtf8(folder);
}

std::vector<BrowserPlace> mountedDrives(const std::vector<std::string>& mount_folders) {
    std::vector<BrowserPlace> drives;
    for (const std::string& parent : mount_folders) {
        std::error_code ec;
        // Names only: a drive that hangs (a lost network share) is not looked into here.
        for (fs::directory_iterator it(fromUtf8(parent), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = toUtf8(it->path().filename());
            std::error_code type_ec;
            if (!name.empty() && name[0] != '.' && it->is_directory(type_ec)) drives.push_back({name, toUtf8(it->path())});
        }
    }
    std::sort(drives.begin(), drives.end(),
              [](const BrowserPlace& a, const BrowserPlace& b) { return naturalLess(a.label, b.label); });
    return drives;
}

std::string folderAbove(const std::string& folder, const std::vector<BrowserPlace>& drives) {
    if (folder.empty() || folder == kComputerFolder) return {};
    const fs::path path = fromUtf8(folder);
    if (path.has_relative_path()) return toUtf8(path.parent_path());
    for (const BrowserPlace& drive : drives)
        if (fromUtf8(drive.path) == path) return kComputerFolder;
    return {};
}

std::vector<BrowserPlace> drivePlaces(const std::vector<Drive>& drives) {
    std::vector<BrowserPlace> places;
    for (const Drive& drive : drives) places.push_back({driveLabel(drive), drive.root});
    return places;
}

std::vector<std::string> userMountFolders() {
    std::string user;
    if (const char* name = std::getenv("USER"); name != nullptr && name[0] != '\0')
        user = name;
    else if (const char* home = std::getenv("HOME"); home != nullptr)
        user = toUtf8(fromUtf8(home).filename());
    if (user.empty() || user.find('/') != std::string::npos) return {};
    return {"/media/" + user, "/run/media/" + user};
}

struct ImageBrowser::Shared {
    explicit Shared(std::vector<std::string> mounts) : mount_folders(std::move(mounts)) {}

    struct Checked {
        FileStamp stamp;
        IsoInfo info;
    };

    const std::vector<std::string> mount_folders;
    std::mutex mutex;
    std::condition_variable wake;
    // Under mutex:
    bool stopping = false;
    std::optional<std::vector<std::string>> list_request;
    bool look_again = false;              // the folder shown: listed again only if it changed
    std::optional<FolderListing> listed;  // the worker's last listing
    bool looked = false;                  // a look found the folder as it was listed
    std::vector<BrowserPlace> listed_drives;  // the drives seen with the last listing or look
    KnownFolders listed_known;                // the known folders seen with it
    std::deque<std::string> to_check;
    std::map<std::string, Checked> checked;  // path -> check of that stamp
    bool working = false;
    std::uint64_t checks_done = 0;
    std::uint64_t listings_done = 0;
    // The worker's alone: the folder it listed last, and its stamp then.
    std::string shown_folder;
    FileStamp shown_stamp;
};

namespace {

using Shared = ImageBrowser::Shared;

// What the places show beside the folder, looked at again with each listing
// and look: a drive plugged in shows up, a known folder moved is followed.
struct Surroundings {
    std::vector<BrowserPlace> drives;
    KnownFolders known;
};

Surroundings lookAround(const std::vector<std::string>& mount_folders) {
    Surroundings around;
    around.drives = drivePlaces(driveLetters());
    for (BrowserPlace& mounted : mountedDrives(mount_folders)) around.drives.push_back(std::move(mounted));
    around.known = knownFolders();
    return around;
}

// Under the mutex: the images of a new listing whose check is missing or of
// another version of the file. Checks of other folders are forgotten once
// there are too many; those of the folder shown never are.
void publishListing(Shared& shared, FolderListing listing, const FileStamp& stamp, Surroundings around) {
    shared.to_check.clear();
    for (const BrowserEntry& entry : listing.entries) {
        if (entry.folder) continue;
        const std::string path = toUtf8(fromUtf8(listing.folder) / fromUtf8(entry.name));
        auto it = shared.checked.find(path);
        if (it == shared.checked.end() || !(it->second.stamp == entry.stamp)) shared.to_check.push_back(path);
    }
    if (shared.checked.size() > ImageBrowser::kCheckCacheLimit)
        std::erase_if(shared.checked,
                      [&](const auto& item) { return fromUtf8(item.first).parent_path() != fromUtf8(listing.folder); });
    shared.shown_folder = listing.folder;
    shared.shown_stamp = stamp;
    ++shared.listings_done;
    shared.listed = std::move(listing);
    shared.listed_drives = std::move(around.drives);
    shared.listed_known = std::move(around.known);
}

// The first of the candidates that can be listed, and its stamp from before the listing.
FolderListing listFirst(const std::vector<std::string>& candidates, FileStamp& stamp) {
    FolderListing listing;
    for (const std::string& candidate : candidates) {
        stamp = fileStamp(fromUtf8(candidate));
        listing = listFolder(candidate);
        if (listing.error.empty()) break;
    }
    return listing;
}

void browse(Shared& shared) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    while (true) {
        shared.wake.wait(lock, [&] {
            return shared.stopping || shared.list_request || shared.look_again || !shared.to_check.empty();
        });
        if (shared.stopping) return;
        shared.working = true;
        if (shared.list_request) {
            const std::vector<std::string> candidates = std::move(*shared.list_request);
            shared.list_request.reset();
            shared.look_again = false;
            lock.unlock();
            FileStamp stamp;
            FolderListing listing = listFirst(candidates, stamp);
            Surroundings around = lookAround(shared.mount_folders);
            lock.lock();
            // A newer request has come: this listing is not what the player looks at any more.
            if (!shared.list_request) publishListing(shared, std::move(listing), stamp, std::move(around));
        } else if (shared.look_again) {
            shared.look_again = false;
            const std::string folder = shared.shown_folder;
            const FileStamp before = shared.shown_stamp;
            lock.unlock();
            // The stamp before the listing: a change while it is read shows up at the next look.
            const FileStamp stamp = fileStamp(fromUtf8(folder));
            std::optional<FolderListing> listing;
            if (!(stamp == before)) listing = listFolder(folder);
            Surroundings around = lookAround(shared.mount_folders);
            lock.lock();
            if (shared.list_request) {
                // The player went elsewhere meanwhile.
            } else if (listing) {
                publishListing(shared, std::move(*listing), stamp, std::move(around));
            } else {
                shared.looked = true;
                shared.listed_drives = std::move(around.drives);
                shared.listed_known = std::move(around.known);
            }
        } else {
            const std::string path = std::move(shared.to_check.front());
            shared.to_check.pop_front();
            lock.unlock();
            // The stamp before the read: a file that changes while it is read is read again later.
            const FileStamp stamp = fileStamp(fromUtf8(path));
            IsoInfo info = inspectImage(path);
            lock.lock();
            shared.checked[path] = {stamp, std::move(info)};
            ++shared.checks_done;
        }
        shared.working = false;
    }
}

}  // namespace

ImageBrowser::ImageBrowser(std::vector<std::string> mount_folders)
    : shared_(std::make_shared<Shared>(std::move(mount_folders))) {}

ImageBrowser::~ImageBrowser() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
        shared_->to_check.clear();
    }
    shared_->wake.notify_all();
}

void ImageBrowser::open(std::vector<std::string> candidates, double now) {
    if (candidates.empty()) return;
    wanted_folder_ = candidates.front();
    listed_at_ = now;
    relist_asked_ = true;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->list_request = std::move(candidates);
        shared_->to_check.clear();  // the images of the folder left behind are not wanted any more
    }
    if (!worker_started_) worker_started_ = startDetached(shared_, browse);  // started by the first use
    shared_->wake.notify_all();
}

void ImageBrowser::lookAgain(double now) {
    listed_at_ = now;
    relist_asked_ = true;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->look_again = true;
    }
    shared_->wake.notify_all();
}

void ImageBrowser::update(double now) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        const bool newer_asked = shared_->list_request.has_value() || shared_->look_again;
        if (shared_->listed) {
            listing_ = std::move(*shared_->listed);
            shared_->listed.reset();
            shared_->looked = false;
            drives_ = shared_->listed_drives;
            known_ = shared_->listed_known;
            if (!newer_asked) {
                wanted_folder_ = listing_.folder;
                relist_asked_ = false;
            }
        } else if (shared_->looked) {
            shared_->looked = false;
            drives_ = shared_->listed_drives;
            known_ = shared_->listed_known;
            if (!newer_asked) relist_asked_ = false;
        }
    }
    const double age = now - listed_at_;  // negative only for a clock that was restarted
    if (relist_asked_ || wanted_folder_.empty() || !(age >= kRelistSeconds || age < 0)) return;
    // A listing that failed is asked for again as it was; a folder shown is only looked at.
    if (listing_.folder == wanted_folder_ && listing_.error.empty())
        lookAgain(now);
    else
        open({wanted_folder_}, now);
}

bool ImageBrowser::busy() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->list_request.has_value() || shared_->listed.has_value() || shared_->look_again || shared_->looked ||
           shared_->working || !shared_->to_check.empty();
}

std::optional<IsoInfo> ImageBrowser::check(const BrowserEntry& entry) const {
    if (entry.folder) return std::nullopt;
    const std::string path = toUtf8(fromUtf8(listing_.folder) / fromUtf8(entry.name));
    std::lock_guard<std::mutex> lock(shared_->mutex);
    auto it = shared_->checked.find(path);
    if (it == shared_->checked.end() || !(it->second.stamp == entry.stamp)) return std::nullopt;
    return it->second.info;
}

std::uint64_t ImageBrowser::checksDone() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->checks_done;
}

std::uint64_t ImageBrowser::listingsDone() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->listings_done;
}

}  // namespace launcher

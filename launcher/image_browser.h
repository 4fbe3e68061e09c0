// The image browser's model: the folders and disc images of one folder, the
// places a player starts from, and the check of every image shown, done on a
// worker of the browser's own so that a slow disk, a network mount or a folder
// of fifty images never holds up the window or the game's supervision.
#pragma once

#include "launcher/disc/disc.h"
#include "launcher/places.h"
#include "launcher/platform/platform.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace launcher {

// The file name extensions (lower case, with the dot) of the disc images the
// launcher can read; the browser lists these files and no others.
const std::vector<std::string>& imageExtensions();
bool hasImageExtension(const std::string& file_name);

struct BrowserEntry {
    std::string name;
    std::string label;  // shown in place of the name: a drive's ("Disco local (C:)")
    bool folder = false;
    FileStamp stamp;  // of the file a link points to
};

// One folder as the browser shows it: its folders, then its disc images, each
// group in the order a person sorts names ("disco 2" before "disco 10", case
// ignored); hidden names (a leading dot) and every other kind of file are left out.
struct FolderListing {
    std::string folder;  // absolute and normalised
    std::vector<BrowserEntry> entries;
    std::string error;  // why the folder could not be listed, for the player; empty when it was
};

// Lists a folder. Looks only at names and file status: no file is opened, so
// a FIFO or a device among the files is never waited on. kComputerFolder
// lists the drive letters, each a folder named by its root.
FolderListing listFolder(const std::string& folder);

// A name as one line of the list: a line break or another control character
// shows as "?", as file managers show it, instead of cutting the name.
std::string nameOnOneLine(std::string name);

// Whether a comes before b in the browser's order.
bool naturalLess(const std::string& a, const std::string& b);

// A folder offered beside the listing.
struct BrowserPlace {
    std::string label;
    std::string path;
};

// Where a player keeps images: the home folder, the desktop, documents and
// downloads folders, the project folder, and the last folder used, which is
// the folder of the chosen image (the iso setting), so it outlives the run
// without a settings key of its own. Empty ones are left out; nothing is
// looked up on disk here.
std::vector<BrowserPlace> browserPlaces(const std::string& home, const KnownFolders& known, const std::string& project,
                                        const std::string& chosen_image);

// The folder of the chosen image, made absolute; empty when none is chosen.
std::string lastFolderUsed(const std::string& chosen_image);

// Drives a desktop mounted for the player (a USB stick, a second disk): the
// folders inside its mount folders, each a place named after its folder.
std::vector<BrowserPlace> mountedDrives(const std::vector<std::string>& mount_folders);

// Where "Pasta acima" goes from folder: its parent; from a drive letter's
// root, the drives (kComputerFolder), as in Explorer; nowhere (empty) from a
// Linux root or from the drives.
std::string folderAbove(const std::string& folder, const std::vector<BrowserPlace>& drives);

// The drive letters as places, named as Explorer names them.
std::vector<BrowserPlace> drivePlaces(const std::vector<Drive>& drives);

// Where desktops mount drives for this user: /media/<user> (Debian, Ubuntu)
// and /run/media/<user> (Fedora, Arch), the user from USER or the home folder.
std::vector<std::string> userMountFolders();

// The browser's state and its worker, started by the first open. The interface
// thread calls every member; the worker lists folders and checks images, and
// shares with the interface only its Shared record, which it owns with it: the
// browser going away (the window closing) stops the worker but never waits
// for it, as a check or a listing on a lost drive may never end.
class ImageBrowser {
public:
    explicit ImageBrowser(std::vector<std::string> mount_folders = userMountFolders());
    ~ImageBrowser();
    ImageBrowser(const ImageBrowser&) = delete;
    ImageBrowser& operator=(const ImageBrowser&) = delete;

    // Lists the first of these folders that can be listed (the last one's
    // error is shown when none can). now is a clock in seconds.
    void open(std::vector<std::string> candidates, double now);
    // Takes what the worker finished; every kRelistSeconds the worker looks at
    // the folder shown again and lists it anew only when it changed (an image
    // added, removed or renamed; a changed stamp is then checked again), and
    // at the mounted drives.
    void update(double now);

    // The last listing finished, empty before the first.
    const FolderListing& listing() const { return listing_; }
    // The drives (letters, then mounted ones), as seen with the last listing.
    const std::vector<BrowserPlace>& drives() const { return drives_; }
    // The system's known folders, as seen with the last listing.
    const KnownFolders& knownFolders() const { return known_; }
    // The folder asked for last, listed or not.
    const std::string& folder() const { return wanted_folder_; }
    // A listing or a check is on its way.
    bool busy() const;

    // The check of an image of the listing, when it has been done for this
    // version of the file.
    std::optional<IsoInfo> check(const BrowserEntry& entry) const;

    // How many images the worker has checked (read) so far, and how many
    // times it has listed a folder.
    std::uint64_t checksDone() const;
    std::uint64_t listingsDone() const;

    static constexpr double kRelistSeconds = 2.0;
    // Checks of other folders remembered beside those of the folder shown,
    // which are all kept (a player walking through many folders of images).
    static constexpr size_t kCheckCacheLimit = 4096;

    struct Shared;

private:
    void lookAgain(double now);

    std::shared_ptr<Shared> shared_;
    bool worker_started_ = false;
    std::string wanted_folder_;
    FolderListing listing_;
    std::vector<BrowserPlace> drives_;
    KnownFolders known_;
    double listed_at_ = 0.0;
    bool relist_asked_ = false;
};

}  // namespace launcher

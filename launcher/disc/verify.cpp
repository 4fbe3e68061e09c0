// Verification of the extracted disc against the checksums taken while
// extracting, and the player's summary of its outcome.
#include "launcher/disc/verify.h"

#include "launcher/disc/reader.h"
#include "launcher/disc/tree_check.h"
#include "launcher/disc/tree_lists.h"
#include "launcher/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace launcher {

// Lists that cannot be used still give ran = true along with the error, so the summary shows the
// reason instead of an empty line.
Verification verifyDisc(const std::string& disc_dir, std::atomic<double>& progress, const std::atomic<bool>* cancel) {
    const fs::path disc = fromUtf8(disc_dir);
    const TreeLists tree = readTreeLists(disc);
    if (!tree.error.empty()) {
        Verification result;
        result.ran = true;
        result.error = tree.error;
        return result;
    }
    // Pointers into tree.files, valid because tree outlives the check and its list is not changed
    // meanwhile.
    std::vector<const TreeFile*> all;
    for (const TreeFile& file : tree.files) all.push_back(&file);
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunkSize]);  // every byte is read into before use
    Verification result = checkFiles(disc, all, all.size(), chunk.get(), progress, cancel);
    // An error means the file check did not run to its end, so the map's damage is not added to a
    // partial result.
    if (result.error.empty()) checkMap(disc, tree, result);
    return result;
}

namespace {

std::string counted(size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

}  // namespace

// The order of the cases matters: not run gives an empty line, an error hides all counts, and
// rechecked above zero marks the result of a repair.
std::string verificationSummary(const Verification& result) {
    if (!result.ran) return {};
    if (!result.error.empty()) return result.error;
    std::string text;
    if (result.rechecked > 0) {
        // After a repair only the repaired files were read again: say so, not that the whole tree is good.
        const size_t bad = result.missing.size() + result.changed.size();
        text = bad == 0 ? counted(result.repaired, "arquivo reparado e conferido", "arquivos reparados e conferidos") +
                              "; os outros n\u00e3o foram lidos de novo"
                        : std::to_string(bad) + " dos " + std::to_string(result.rechecked) +
                              (bad == 1 ? " arquivos danificados continua com problema"
                                        : " arquivos danificados continuam com problema");
    } else if (!result.damaged()) {
        text = result.files == 1 ? "o arquivo confere" : "todos os " + std::to_string(result.files) + " arquivos conferem";
    } else {
        const size_t bad = result.missing.size() + result.changed.size();
        // With 10 files, 1 missing and 2 changed this gives "Problemas em 3 de 10 arquivos: 1
        // faltando, 2 alterados" once the first letter is raised.
        text = (bad == 1 ? "problema em 1" : "problemas em " + std::to_string(bad)) + " de " +
               std::to_string(result.files) + " arquivos: ";
        if (!result.missing.empty()) text += std::to_string(result.missing.size()) + " faltando";
        if (!result.missing.empty() && !result.changed.empty()) text += ", ";
        if (!result.changed.empty()) text += counted(result.changed.size(), "alterado", "alterados");
    }
    // Each branch above leaves text non-empty and starting with an ASCII letter or a digit, and
    // toupper leaves a digit as it is.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::vector<std::string> firstDamaged(const Verification& result, size_t count) {
    std::vector<std::string> paths = result.missing;
    paths.insert(paths.end(), result.changed.begin(), result.changed.end());
    // Sorted before the cut, so missing and changed files mix by path: missing "c" and changed
    // "a", "b" with a count of 2 give "a", "b".
    std::sort(paths.begin(), paths.end());
    // Only ever shortens; a plain resize would pad a short list with empty paths.
    if (paths.size() > count) paths.resize(count);
    return paths;
}

}  // namespace launcher

// The Windows test executable's own main: GoogleTest, or one of the roles a
// test asks a second copy of this executable to play.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A file in the folder of the test executable (the stand-in runner).
std::filesystem::path besideTests(const std::string& name);

// Runs this test executable again with these arguments in folder; its exit code.
int runSelf(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

}  // namespace testing_support

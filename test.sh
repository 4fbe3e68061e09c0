#!/usr/bin/env bash
# Sets up (with the test tools), builds everything with warnings as errors and
# runs every test.
#   ./test.sh             normal build in build-test/
#   ./test.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir="$here/build-test"
options=(--tests -DLAUNCHER_TESTS=ON -DLAUNCHER_WERROR=ON)
if [ "${1:-}" = "--sanitize" ]; then
  build_dir="$here/build-sanitize"
  options+=(-DLAUNCHER_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
fi
"$here/scripts/build.sh" "$build_dir" "${options[@]}"
cd "$build_dir"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"

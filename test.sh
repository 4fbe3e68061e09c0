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
# The libFuzzer targets too, whenever a clang that can build them is here, so they cannot drift.
if "$here/scripts/fuzz.sh" --find-compiler >/dev/null 2>&1; then
  "$here/scripts/fuzz.sh" --build-only
else
  echo "test.sh: no clang 16 or newer with libFuzzer: the fuzz targets are not built (scripts/fuzz.sh installs it)" >&2
fi
(cd "$build_dir" && ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)")

# The Windows build under Wine, when the cross toolchain and Wine are here
# (.ci/run installs them). The sanitizer run is about the Linux build only.
if [ "${1:-}" = "--sanitize" ]; then
  echo "test.sh: the sanitizer run covers the Linux build; ./test.sh tests the Windows build" >&2
elif command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 \
   && { command -v wine64 || command -v wine || [ -x /usr/lib/wine/wine64 ]; } >/dev/null 2>&1; then
  windows_dir=$("$here/scripts/build_windows.sh" --tests "$here/build-windows-test")
  "$here/tests/windows/run_tests.sh" "$windows_dir" "$build_dir"
else
  echo "test.sh: no mingw-w64 and Wine here: the Windows build is not tested (.ci/run installs them)" >&2
fi

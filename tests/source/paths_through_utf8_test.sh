#!/usr/bin/env bash
# Every path in the launcher's code is made from the model's UTF-8 text with
# fromUtf8 and read back with toUtf8 (launcher/utf8_path.h). A path built
# straight from a std::string, a string_view or a char* (explicitly or by an
# implicit conversion into a call), or read back with .string(), works on
# Linux and names another file on Windows as soon as a folder has an accent.
# clang-query sees the types, so the implicit conversions are found too.
#   paths_through_utf8_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
# Clang 16 or newer reads the model's C++20 (captured structured bindings).
query=
for candidate in clang-query-19 clang-query-18 clang-query-17 clang-query-16; do
  if command -v "$candidate" >/dev/null 2>&1; then query=$candidate; break; fi
done
[ -n "$query" ] || fail "no clang-query 16 or newer (install clang-tools-16)"
[ -f "$build_dir/compile_commands.json" ] || fail "no compile_commands.json in $build_dir"

# Our translation units: the shell, the model, the interface, the tools, and
# the tests that also run on Windows with their support (tests/windows/CMakeLists.txt).
windows_tests=$(sed -n 's|^ *\${TESTS_DIR}/\(core/[a-z_]*\.cpp\)$|\1|p' "$source_dir/tests/windows/CMakeLists.txt" | paste -sd'|')
mapfile -t files < <(grep -o '"file": *"[^"]*"' "$build_dir/compile_commands.json" | sed 's/^"file": *"//; s/"$//' \
  | grep -E "^$source_dir/(app|launcher|ui|bridge|tools|tests/support|tests/($windows_tests))" | sort -u)
[ "${#files[@]}" -gt 0 ] || fail "no source file of ours in $build_dir/compile_commands.json"

output=$(printf '%s\n' "${files[@]}" | xargs -P 4 -n 4 "$query" -p "$build_dir" -f "$here/paths_through_utf8.query" 2>&1)
# A file clang cannot parse would hide what it holds.
if grep -E '(^|: )(fatal )?error: ' <<<"$output" >&2; then fail "clang-query could not read every file"; fi
found=$(grep -E '^/.*: note: "raw" binds here$' <<<"$output" | sed 's/: note: "raw" binds here$//' \
  | grep "^$source_dir/" | sort -u || true)
# An 8-bit literal is fine while it is ASCII: "Dísco" or "\u00ed" would be read in the code page.
while IFS= read -r place; do
  [ -n "$place" ] || continue
  file=${place%%:*} rest=${place#*:}
  line=${rest%%:*} column=${rest#*:}
  sed -n "${line}p" "$file" | LC_ALL=C cut -b"$column"- \
    | perl -ne 'exit(/^"((?:[^"\\]|\\.)*)"/ && $1 =~ /[^\x00-\x7f]|\\[uUx]/ ? 0 : 1)' \
    && found+=$'\n'"$file:$line"
done < <(grep -E '^/.*: note: "literal" binds here$' <<<"$output" | sed 's/: note: "literal" binds here$//' \
  | grep "^$source_dir/" | sort -u)
found=$(sed '/^$/d' <<<"$found" | sort -u)
if [ -n "$found" ]; then
  echo "Paths made from 8-bit text or read back as 8-bit text (use fromUtf8 and toUtf8):" >&2
  while IFS= read -r place; do
    file=${place%%:*} rest=${place#*:}
    line=${rest%%:*}
    printf '  %s:%s: %s\n' "${file#"$source_dir"/}" "$line" "$(sed -n "${line}p" "$file" | sed 's/^ *//')" >&2
  done <<<"$found"
  fail "$(wc -l <<<"$found") raw path conversions"
fi
echo "${#files[@]} source files: every path goes through fromUtf8 and toUtf8"

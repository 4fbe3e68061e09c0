#!/usr/bin/env bash
# The committed icons are exactly what the generator draws.
set -euo pipefail
make_icons=$1
committed=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$make_icons" "$tmp"
count=0
for png in "$tmp"/*.png; do
  cmp -s "$png" "$committed/$(basename "$png")" || { echo "FAIL: $(basename "$png") differs; run build-test/make_icons assets/icons" >&2; exit 1; }
  count=$((count + 1))
done
[ "$count" -eq 25 ] || { echo "FAIL: expected 24 action icons and the application icon, drew $count" >&2; exit 1; }
echo "icons up to date"

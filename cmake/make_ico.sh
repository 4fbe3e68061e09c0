#!/usr/bin/env bash
# Writes a Windows icon (.ico) holding one PNG image, as Windows has read them
# since Vista: the 256 × 256 application icon, which Windows scales down for
# the taskbar and Explorer.
#   make_ico.sh OUT.ico IN.png
set -euo pipefail
out=$1 png=$2
size=$(stat -c %s "$png")
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
{
  le16 0; le16 1; le16 1                 # reserved, type icon, one image
  printf '\x00\x00\x00\x00'              # 256 × 256 (written as 0), no palette, reserved
  le16 1; le16 32                        # planes, bits per pixel
  le32 "$size"; le32 22                  # image bytes, where they start
  cat "$png"
} >"$out.tmp"
mv "$out.tmp" "$out"

#!/usr/bin/env bash
# Renders the product logo and the application icon set from the SVG sources
# beside this script. Needs rsvg-convert (Debian: librsvg2-bin), python3 and the
# npm packages installed, whose Cormorant Garamond files the sources are set in.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
resources="$(dirname "$here")"
repo="$(dirname "$resources")"
fonts="$repo/node_modules/@fontsource/cormorant-garamond/files"

command -v rsvg-convert >/dev/null || { echo "render.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2; exit 1; }
[ -d "$fonts" ] || { echo "render.sh: $fonts is missing (run npm install)" >&2; exit 1; }

# Only the bundled face may be used: a system serif standing in would change
# the artwork without anyone noticing.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fonts"
for weight in 600 700; do
  python3 "$here/woff-to-ttf.py" "$fonts/cormorant-garamond-latin-$weight-normal.woff" \
    "$work/fonts/cormorant-garamond-$weight.ttf"
done
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF
export FONTCONFIG_FILE="$work/fonts.conf"
match="$(fc-match -f '%{family}' 'Cormorant Garamond:weight=600')"
case "$match" in
  *"Cormorant Garamond"*) ;;
  *) echo "render.sh: Cormorant Garamond not found (fontconfig offered: $match)" >&2; exit 1 ;;
esac

rsvg-convert --width 550 --height 112 "$here/scrivane-logo.svg" -o "$resources/scrivane-logo.png"

for size in 16 32 48 64 128 256 512; do
  source="$here/scrivane-icon.svg"
  [ "$size" -le 32 ] && source="$here/scrivane-icon-small.svg"
  out="$resources/icons/hicolor/${size}x${size}/apps"
  mkdir -p "$out"
  rsvg-convert --width "$size" --height "$size" "$source" -o "$out/com.tessor.scrivane.png"
done
echo "render.sh: wrote $resources/scrivane-logo.png and $resources/icons/hicolor"

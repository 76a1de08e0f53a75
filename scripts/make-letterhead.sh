#!/usr/bin/env bash
# Draws the firm letterhead used by the withdrawal letter's shell: a full
# US Letter page at 300 dpi (2550 x 3300 px). The JPEG is committed; run this
# only when the artwork changes. Needs ImageMagick and the Liberation fonts.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-resources/letterhead.jpeg}
NAVY='#1F2A44'
GOLD='#A68A4B'
GREY='#4A5262'

convert -size 2550x3300 xc:white -density 300 -units PixelsPerInch \
  -fill "$NAVY" -draw "rectangle 0,0 54,3300" \
  -fill "$GOLD" -draw "rectangle 66,0 72,3300" \
  -font Liberation-Serif -fill "$NAVY" -pointsize 25 -annotate +300+235 'HOLLIS &amp; REYES' \
  -font Liberation-Sans -fill "$GOLD" -pointsize 9.5 -kerning 9 -annotate +304+318 'FAMILY LAW, PLLC' \
  -fill "$GOLD" -draw "rectangle 300,372 1050,376" \
  -font Liberation-Serif-Italic -fill "$GREY" -kerning 0 -pointsize 8.5 -annotate +300+440 'Dissolution  ·  Legal Decision-Making  ·  Support  ·  Post-Decree' \
  -fill "$GOLD" -draw "rectangle 300,3030 2250,3033" \
  -font Liberation-Sans -fill "$GREY" -pointsize 8 -gravity North \
  -annotate +0+3075 '2400 North Central Avenue, Suite 1100   ·   Phoenix, Arizona 85004' \
  -annotate +0+3130 'Telephone (602) 555-0143   ·   Facsimile (602) 555-0144   ·   hollisreyes.example' \
  -strip -sampling-factor 4:2:0 -quality 85 "$OUT"

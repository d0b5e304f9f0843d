#!/usr/bin/env bash
# Draws the waiting mask's animation, loading.gif: 42 x 42 pixels, 8 frames of 100 ms, eight
# accent-blue dots turning on a ring. GIF has no partial transparency, so the dots are blended
# against the mask's light grey and only that grey is made transparent. Needs ImageMagick.
# Run it again after changing it and commit the result.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
convert=/usr/bin/convert
matte="#f4f4f4"
accent=(31 127 224)      # #1f7fe0
back=(244 244 244)
opacity=(100 78 60 46 36 28 22 18)   # percent, from the leading dot backwards

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for frame in $(seq 0 7); do
  args=()
  for dot in $(seq 0 7); do
    d=$(( (frame - dot + 8) % 8 ))
    a=${opacity[$d]}
    r=$(( back[0] + (accent[0] - back[0]) * a / 100 ))
    g=$(( back[1] + (accent[1] - back[1]) * a / 100 ))
    b=$(( back[2] + (accent[2] - back[2]) * a / 100 ))
    # dot centre on a ring of radius 14 around (21, 21), starting at the top, clockwise
    read -r cx cy < <(awk -v k="$dot" 'BEGIN { t = k * 3.14159265 / 4; printf "%.2f %.2f\n", 21 + 14 * sin(t), 21 - 14 * cos(t) }')
    rx=$(awk -v c="$cx" 'BEGIN { printf "%.2f", c + 3.4 }')
    args+=(-fill "rgb($r,$g,$b)" -draw "circle $cx,$cy $rx,$cy")
  done
  $convert -size 42x42 "xc:$matte" "${args[@]}" "$tmp/frame$frame.png"
done

$convert -delay 10 -loop 0 -dispose background "$tmp"/frame{0..7}.png \
  -transparent "$matte" "$here/loading.gif"

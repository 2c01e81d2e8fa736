#!/usr/bin/env bash
# Makes samples/sample.gif, the small animation that scripts/run-sample opens: a ball that rises and
# falls over a sky-to-grass gradient, 12 frames, endless loop. Needs ImageMagick (convert).
set -euo pipefail
cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

width=160
height=120
frames=12
convert -size "${width}x80" gradient:'#7ec8f0-#d8f0ff' \
        -size "${width}x40" gradient:'#58a048-#2e6a2a' -append +repage "$work/back.png"

for i in $(seq 0 $((frames - 1))); do
  # One bounce per loop: the height follows |sin| so the ball rests briefly on the grass.
  y=$(awk -v i="$i" -v n="$frames" 'BEGIN { pi = atan2(0, -1); s = sin(pi * i / n); print int(82 - 60 * (s < 0 ? -s : s)) }')
  x=$((20 + i * 10))
  convert "$work/back.png" \
          -fill '#00000040' -draw "ellipse $x 92 $((14 - (82 - y) / 8)),4 0,360" \
          -fill '#e03030' -stroke '#801010' -strokewidth 2 -draw "circle $x $y $((x + 12)) $y" \
          -fill '#ffffffb0' -stroke none -draw "circle $((x - 4)) $((y - 4)) $((x - 1)) $((y - 4))" \
          "$work/frame-$(printf %02d "$i").png"
done

convert -delay 8 -loop 0 "$work"/frame-*.png -layers Optimize -colors 64 sample.gif
echo "samples/sample.gif: $(stat -c %s sample.gif) bytes"

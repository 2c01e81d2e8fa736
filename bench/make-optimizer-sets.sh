#!/usr/bin/env bash
# Generates the optimiser's comparison sets from the bench corpus' frames (../shared/bench/make-corpus.sh)
# with Debian's ffmpeg, ImageMagick and gifsicle: GIFs as those tools make them, so that the optimiser is
# measured on what users bring, not only on our own corpus.
#   $1  the bench corpus (default /work/benchcorpus; needs frames/<source>-320x240/png)
#   $2  where the sets go (default $1/optimizer-sets); one folder per set:
#       ffmpeg/      paletteuse with each dither mode (and a palette per frame)
#       magick/      ImageMagick straight from the frames (a palette per frame) and after -layers optimize
#       gifsicle/    gifsicle --colors 64, -O1 and --lossy=40 of an ffmpeg GIF
#       icons/       small animated icons with transparency, 16 to 48 pixels
#       optimized/   files already optimised: gifsicle -O3 and ImageMagick -layers optimize of ffmpeg GIFs
# The same tool versions give the same bytes.
set -euo pipefail
corpus=${1:-/work/benchcorpus}
out=${2:-$corpus/optimizer-sets}
frames=30 # per animation: enough for frame-to-frame choices to matter, short enough to run often
for t in ffmpeg convert gifsicle; do
  command -v "$t" >/dev/null || { echo "make-optimizer-sets: $t not found" >&2; exit 1; }
done
mkdir -p "$out"/{ffmpeg,magick,gifsicle,icons,optimized}
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
sources=(testsrc2 mandel static)

for src in "${sources[@]}"; do
  png="$corpus/frames/$src-320x240/png/%04d.png"
  [ -f "$corpus/frames/$src-320x240/png/0001.png" ] || { echo "make-optimizer-sets: no frames of $src" >&2; exit 1; }
  in=(-framerate 20 -i "$png" -frames:v "$frames")
  for dither in none bayer:bayer_scale=2 bayer:bayer_scale=5 heckbert floyd_steinberg sierra2 sierra2_4a; do
    name=${dither%%:*}${dither#*bayer_scale=}; [ "$dither" = "${dither#*:}" ] && name=$dither
    ff "${in[@]}" -lavfi "split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=$dither" "$out/ffmpeg/$src-$name.gif"
  done
  ff "${in[@]}" -lavfi "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1" \
    "$out/ffmpeg/$src-newpalette.gif"
  ff "${in[@]}" -lavfi "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=diff_mode=rectangle" \
    "$out/ffmpeg/$src-diffrect.gif"

  list=$(seq -f "$corpus/frames/$src-320x240/png/%04g.png" 1 "$frames")
  # shellcheck disable=SC2086
  convert -delay 5 -loop 0 $list "$out/magick/$src-plain.gif"
  # shellcheck disable=SC2086
  convert -delay 5 -loop 0 $list -layers optimize "$out/magick/$src-layers.gif"
  # shellcheck disable=SC2086
  convert -delay 5 -loop 0 $list -colors 64 -layers optimize "$out/magick/$src-colors64.gif"

  base="$out/ffmpeg/$src-sierra2_4a.gif"
  gifsicle --colors 64 "$base" -o "$out/gifsicle/$src-colors64.gif" 2>/dev/null
  gifsicle -O1 "$base" -o "$out/gifsicle/$src-O1.gif"
  gifsicle -O2 --lossy=40 "$base" -o "$out/gifsicle/$src-lossy40.gif"

  gifsicle -O3 "$out/ffmpeg/$src-bayer2.gif" -o "$out/optimized/$src-gifsicle-O3.gif"
  convert "$out/ffmpeg/$src-floyd_steinberg.gif" -layers optimize "$out/optimized/$src-magick-layers.gif"
done

# Icons: a few colours, transparency, disposal to background or none.
for size in 16 24 32 48; do
  r=$((size / 3))
  args=()
  for f in $(seq 0 11); do
    x=$((size / 2 + (size / 4) * (f % 4 - 1))); y=$((size / 2 + (size / 5) * ((f / 4) % 3 - 1)))
    args+=(\( -size "${size}x${size}" xc:none -fill "hsl($((f * 30)),90%,50%)" -stroke black
      -draw "circle $x,$y $((x + r)),$y" -fill white -draw "point $((size / 2)),$((size / 2))" \))
  done
  convert -delay 8 -loop 0 -dispose background "${args[@]}" "$out/icons/spinner-$size.gif"
  convert -delay 8 -loop 0 -dispose none "${args[@]}" -layers optimize "$out/icons/spinner-$size-opt.gif"
  convert -delay 10 -loop 0 \( -size "${size}x${size}" xc:none -fill gold -draw "rectangle 2,2 $((size - 3)),$((size - 3))" \) \
    \( -size "${size}x${size}" xc:none -fill gold -draw "rectangle 2,2 $((size - 3)),$((size - 3))" -fill red \
       -draw "circle $((size / 2)),$((size / 2)) $((size / 2 + r)),$((size / 2))" \) "$out/icons/blink-$size.gif"
done
find "$out" -name '*.gif' | wc -l | xargs echo "make-optimizer-sets: GIFs in $out:"

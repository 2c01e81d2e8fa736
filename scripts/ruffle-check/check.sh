#!/usr/bin/env bash
# The movies Tolvex exports, judged from outside: an independent SWF player (the web build of Ruffle, in
# headless Chromium) must show at chosen frames what our own player shows there, and our player must show
# at every movie frame what the GIF player shows for that moment of the animation.
#   scripts/ruffle-check/check.sh [BUILD_DIR]     (default build; the work goes to BUILD_DIR/ruffle-check)
# Exits 77 (skipped) when Chromium or Node.js is missing outside CI; in CI (CI=true) that is a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
cli="$build/src/app/tolvex-cli"
work="$build/ruffle-check"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}

skip() {
  echo "ruffle-check: $1"
  if [ "${CI:-}" = "true" ]; then exit 1; fi
  exit 77
}
[ -x "$cli" ] || skip "no tolvex-cli in $build"
[ -n "$chromium" ] || skip "no chromium (Debian package chromium)"
command -v node >/dev/null || skip "no node"
command -v npm >/dev/null || skip "no npm"
command -v convert >/dev/null || skip "no ImageMagick"
export CHROMIUM="$chromium"

# The player and the browser driver, as the lock file pins them; kept between runs.
mkdir -p "$work/npm"
if ! cmp -s "$here/package-lock.json" "$work/npm/package-lock.json" || [ ! -d "$work/npm/node_modules/@ruffle-rs/ruffle" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/npm/"
  (cd "$work/npm" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
# The page and its driver sit beside the packages they import.
cp "$here/ruffle_shots.mjs" "$here/page.html" "$work/npm/"
ruffle="$work/npm/node_modules/@ruffle-rs/ruffle"

rm -rf "$work/run"
mkdir -p "$work/run"
cd "$work/run"
status=0
note() { echo "ruffle-check: $*"; }
quiet() { "$@" >/dev/null 2>&1 || { note "failed: $*"; "$@" || true; exit 1; }; }

# --- Inputs ---
# An animation with frames at places, each disposal and a transparent colour, made by ImageMagick.
convert -size 80x60 gradient:'#204060-#c08040' base.png
convert -size 24x20 xc:'#e02020' red.png
convert -size 30x20 xc:'#20c020' green.png
convert -size 20x20 xc:blue -fill yellow -draw "circle 10,10 10,3" dot.png
convert -size 10x10 xc:white white.png
convert -page 80x60+0+0 -delay 10 -dispose none base.png -dispose background -page +10+8 red.png \
  -dispose previous -page +40+24 green.png -delay 5 -dispose none -page +30+10 \( dot.png -transparent blue \) \
  -delay 10 -page +2+2 white.png -loop 0 anim.gif
repeats=(2 2 2 1 2) # movie frames of each animation frame: delay div 5

# Effects on a project made from the command line.
convert -size 80x60 gradient:'#306090-#903060' -type truecolor bmp3:fxbase.bmp
convert -size 40x30 plasma:fractal -seed 3 -type truecolor bmp3:fxa.bmp 2>/dev/null || convert -size 40x30 gradient:'#ffff00-#0000ff' -type truecolor bmp3:fxa.bmp
convert -size 40x30 gradient:'#ff8000-#00ff80' -type truecolor bmp3:fxb.bmp
quiet "$cli" new -o fx.tvx fxbase.bmp --delay 10 fxa.bmp --at 20,15 --effect "Fade In=4" fxb.bmp --at 20,15 \
  --effect "Zoom In=5,0,0" fxa.bmp --at 20,15 --effect "Split Horizontal=4,1" --background-color 203040 --size 80x60

# The stage and bitmap sizes of the format's corners: 550 x 400 and 1024 x 768 stages (15- and 16-bit
# rectangles), bitmaps 64 and 100 wide (declared 96 and 128), a 44.1 kHz stereo WAV and a 48 kHz one.
convert -size 64x40 gradient:'#ff0000-#0000ff' -type truecolor bmp3:w64.bmp
convert -size 100x50 gradient:'#00ff00-#ff00ff' -type truecolor bmp3:w100.bmp
sox -n -r 44100 -c 2 -b 16 s441.wav synth 0.5 sine 440 2>/dev/null || true
sox -n -r 48000 -c 1 -b 16 s48.wav synth 0.5 sine 440 2>/dev/null || true
sounds=()
[ -f s441.wav ] && sounds+=(--sound s441.wav)
[ -f s48.wav ] && sounds+=(--sound s48.wav)
quiet "$cli" new -o big.tvx w64.bmp --size 550x400 --delay 10 w100.bmp --at 200,100 "${sounds[@]}" --background-color 102030
quiet "$cli" new -o huge.tvx w100.bmp --size 1024x768 --at 500,400 --background-color 304050

# --- Movies, and what our players show ---
quiet "$cli" build anim.gif --swf anim-true.swf --format truecolor --loading nothing
quiet "$cli" build anim.gif --swf anim-256.swf --format 256 --loading nothing
quiet "$cli" build anim.gif --swf anim-jpeg.swf --format jpeg --quality 90 --loading nothing
quiet "$cli" build fx.tvx --swf fx.swf --format truecolor --loading nothing
quiet "$cli" build big.tvx --swf big.swf --format truecolor --loading nothing
quiet "$cli" build huge.tvx --swf huge.swf --format 256 --loading nothing
for movie in anim-true anim-256 anim-jpeg fx big huge; do
  quiet "$cli" render "$movie.swf" -o "ours-$movie"
done
quiet "$cli" render anim.gif -o gif

# Our player against the GIF player: movie frame k shows animation frame i for repeats[i] frames.
k=0
for i in "${!repeats[@]}"; do
  for ((r = 0; r < repeats[i]; r++, k++)); do
    "$python" "$here/swf_tools.py" compare "gif/$(printf %05d "$i").png" "ours-anim-true/$(printf %05d "$k").png" 0 0 \
      || status=1
  done
done
[ -f "ours-anim-true/$(printf %05d "$k").png" ] && { note "the movie has more frames than the animation"; status=1; }

# --- The independent player, at chosen frames ---
# movie frame tolerance share: how far a channel may differ (smoothing, JPEG decoders) and on how many pixels.
checks=(
  "anim-true 0 3 0.002" "anim-true 2 3 0.002" "anim-true 4 3 0.002" "anim-true 6 3 0.002" "anim-true 7 3 0.002"
  "anim-true 8 3 0.002"
  "anim-256 2 3 0.002" "anim-256 7 3 0.002"
  "anim-jpeg 4 24 0.02"
  # A zoomed picture's outline is smoothed differently: its edge pixels may differ.
  "fx 4 3 0.002" "fx 17 48 0.04" "fx 28 3 0.04"
  "big 0 3 0.002" "big 2 3 0.002"
  "huge 0 3 0.002"
)
specs=()
for check in "${checks[@]}"; do
  read -r movie frame tolerance share <<<"$check"
  size=$("$python" -c "import json;d=json.load(open('ours-$movie/timeline.json'));print('%dx%d'%(d['screen']['width'],d['screen']['height']))")
  "$python" "$here/swf_tools.py" cut "$movie.swf" "$frame" "$movie-$frame.swf"
  specs+=("$movie-$frame.swf:$size")
done
mkdir -p shots
node "$work/npm/ruffle_shots.mjs" "$ruffle" shots "${specs[@]}" || { note "the independent player could not show a movie"; exit 1; }
for check in "${checks[@]}"; do
  read -r movie frame tolerance share <<<"$check"
  "$python" "$here/swf_tools.py" compare "ours-$movie/$(printf %05d "$frame").png" "shots/$movie-$frame.png" \
    "$tolerance" "$share" || status=1
done
[ $status -eq 0 ] && note "every movie agrees" || note "some movies disagree (pictures in $work/run)"
exit $status

#!/bin/sh
# Makes the example game's video, movies/hello.wmv: eight pictures of a sky
# that brightens, a tenth of a second each, with a tone, written by
# `opaltool video make` (the player's own writer on FFmpeg). Run this again
# after changing it; the video it writes is kept with the example.
#   examples/hello/make_video.sh [OPALTOOL]
set -e
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-${OPALTOOL:-$here/../../build/bin/opaltool}}
mkdir -p "$here/movies"
"$tool" video make --compressed --size 128x96 --fps 10 --tone 440 \
  --colours 0x203060,0x304080,0x4050A0,0x5070C0,0x6090E0,0x70B0F0,0x90D0FF,0xC0F0FF \
  -o "$here/movies/hello.wmv"

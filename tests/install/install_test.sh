#!/usr/bin/env bash
# install_test.sh prefix|deb BUILD_DIR
#   prefix: cmake --install into a temporary prefix gives the programs, their
#           manual pages, the desktop entry and the icon; the installed
#           player answers --version.
#   deb:    cpack makes a .deb whose control data names the linked libraries'
#           packages and whose contents are the same files below /usr.
set -euo pipefail
mode=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

files=(
  bin/opalplay
  bin/opaltool
  share/man/man1/opalplay.1
  share/man/man1/opaltool.1
  share/applications/opalplay.desktop
  share/icons/hicolor/scalable/apps/opal.svg
)

case $mode in
  prefix)
    cmake --install "$build" --prefix "$tmp/p" >"$tmp/install.log"
    for f in "${files[@]}"; do [[ -f $tmp/p/$f ]] || fail "$f was not installed"; done
    version=$("$tmp/p/bin/opalplay" --version) || fail "the installed opalplay --version failed"
    [[ $version =~ ^opalplay\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "opalplay --version said '$version'"
    "$tmp/p/bin/opaltool" --version >/dev/null || fail "the installed opaltool --version failed"
    # The pages are made from --help: every option and every command is in them.
    grep -q -- '--headless' "$tmp/p/share/man/man1/opalplay.1" || fail "opalplay.1 lacks the options"
    for c in archive page build save; do
      grep -q "^\.SH opaltool $c\$" "$tmp/p/share/man/man1/opaltool.1" || fail "opaltool.1 lacks the $c command"
    done
    grep -q '^Exec=opalplay %f$' "$tmp/p/share/applications/opalplay.desktop" || fail "the desktop entry does not open a folder"
    if command -v desktop-file-validate >/dev/null; then
      desktop-file-validate "$tmp/p/share/applications/opalplay.desktop"
    fi
    ;;
  deb)
    command -v dpkg-deb >/dev/null || { echo "no dpkg-deb here"; exit 0; }
    (cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -G DEB -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip \
      -D CPACK_STRIP_FILES=ON >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
    deb=$(ls "$tmp"/*.deb)
    info=$(dpkg-deb --info "$deb")
    depends=$(sed -n 's/^ Depends: //p' <<<"$info")
    [[ -n $depends ]] || fail "the package has no dependencies: $info"
    for lib in libsdl2 libfreetype libpng libfluidsynth libvorbisfile libc6; do
      grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    contents=$(dpkg-deb --contents "$deb")
    for f in "${files[@]}"; do grep -q "\./usr/$f\$" <<<"$contents" || fail "the package lacks /usr/$f"; done
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"

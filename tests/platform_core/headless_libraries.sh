#!/bin/sh
# A headless program loads no window, audio or display library: libwrplat
# does not name SDL2 in its dynamic section, the programs given pull none of
# them in (ldd), and a headless run of the first program loads none of them
# (LD_DEBUG=libs). The window backend's module does name SDL2, which shows
# that the check sees what it looks for. Nor does libwrplat name the libraries
# it opens at first need (fontconfig, libjpeg, giflib; minizip and libdeflate,
# which the programs open at their first archive and their first compressed
# entry), nor do the programs given pull them in, and the headless run, which
# reads no JPEG or GIF and draws with the built-in font, loads none.
# Usage: headless_libraries.sh LIBWRPLAT MODULE PROGRAM [PROGRAM...] -- RUN-ARGS...
set -u
LIBWRPLAT=$1 MODULE=$2
shift 2
WINDOW_LIBS='lib(SDL2|X11|xcb|pulse|wayland|dbus|asound)'
LATER_LIBS='lib(fontconfig|jpeg|gif|minizip|deflate)\.'
status=0
fail() { echo "FAIL: $*"; status=1; }

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

needed "$LIBWRPLAT" | grep -E "^libSDL2" && fail "$LIBWRPLAT names SDL2 as NEEDED"
needed "$MODULE" | grep -qE "^libSDL2" || fail "$MODULE does not name SDL2 as NEEDED"
needed "$LIBWRPLAT" | grep -E "^$LATER_LIBS" && fail "$LIBWRPLAT names a library it opens at first need"

first=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  [ -n "$first" ] || first=$1
  found=$(ldd "$1" | grep -E "$WINDOW_LIBS")
  [ -z "$found" ] || fail "$1 loads: $found"
  found=$(ldd "$1" | grep -E "$LATER_LIBS")
  [ -z "$found" ] || fail "$1 loads, unasked: $found"
  shift
done
[ $# -gt 0 ] && shift
if [ -n "$first" ]; then
  log=$(mktemp "${TMPDIR:-/tmp}/wr-headless-libs.XXXXXX")
  LD_DEBUG=libs LD_DEBUG_OUTPUT="$log" "$first" "$@" > /dev/null 2>&1 || fail "$first $* failed"
  loaded=$(cat "$log".* 2>/dev/null | grep -E "calling init: .*$WINDOW_LIBS" | sort -u)
  [ -n "$(cat "$log".* 2>/dev/null)" ] || fail "LD_DEBUG wrote nothing for $first"
  [ -z "$loaded" ] || fail "a headless run of $first loaded: $loaded"
  later=$(cat "$log".* 2>/dev/null | grep -E "calling init: .*$LATER_LIBS" | sort -u)
  [ -z "$later" ] || fail "a headless run of $first loaded, unasked: $later"
  rm -f "$log" "$log".*
fi
[ $status -eq 0 ] && echo "no window library in a headless program"
exit $status

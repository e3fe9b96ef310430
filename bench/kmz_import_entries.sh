#!/bin/sh
# Time of an import against the entries of the archive: archives of 12,500,
# 25,000, 50,000 and 100,000 empty level-0 entries ("tN.0", stored), the
# first of which is imported, by `kmz_tool import` and by the program's
# "Open track..." (`doc_replay --import`, the Document loading the archive as
# its current track). Linear time makes the 100,000 / 12,500 ratio 8; time
# that grows with the square of the entries makes it 64.
#
#   bench/kmz_import_entries.sh [BUILD] [ROUNDS]
#
# WR_IMPORT_BASELINE=OLD_BUILD adds another build folder's kmz_tool and
# doc_replay to the same rounds, run by run beside ours. Every run is held
# to WR_IMPORT_LIMIT_S (default 600) seconds ("-" past it). The figures are
# medians of wall time over the rounds.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
limit=${WR_IMPORT_LIMIT_S:-600}
. bench/common.sh
for t in kmz_tool doc_replay; do
    [ -x "$build/tools/$t/$t" ] || { echo "build $t first: cmake --build $build --target $t"; exit 1; }
done
base=${WR_IMPORT_BASELINE:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
counts="12500 25000 50000 100000"
for n in $counts; do
    python3 - "$tmp/e$n.kmz" "$n" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for i in range(int(sys.argv[2])):
        z.writestr("t%d.0" % i, b"")
PY
done
head -n 40 tests/data/nmea/garmin48.log > "$tmp/fixes.nmea"

# seconds COMMAND...: the wall time of the command in a fresh folder, or "-"
# when it failed or ran past the limit.
seconds() {
    rm -rf "$tmp/out" "$tmp/app"
    mkdir -p "$tmp/app/docs"
    start=$(date +%s.%N)
    if env HOME="$tmp/app" XDG_DOCUMENTS_DIR="$tmp/app/docs" timeout "$limit" $pin "$@" > /dev/null 2>&1; then
        end=$(date +%s.%N)
        echo "$start $end" | awk '{ printf "%.3f", $2 - $1 }'
    else
        echo -
    fi
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }

sides="ours"
[ -n "$base" ] && sides="base ours"
echo "load: $(uptime | sed 's/.*load average: //')"
printf '%-6s %-11s %9s %9s %9s %9s %12s\n' side tool 12500 25000 50000 100000 "100k/12.5k"
for side in $sides; do
    dir=$build
    [ "$side" = base ] && dir=$base
    for tool in kmz_tool open_track; do
        line=""
        for n in $counts; do
            runs=""
            for r in $(seq "$rounds"); do
                if [ "$tool" = kmz_tool ]; then
                    runs="$runs $(seconds "$dir/tools/kmz_tool/kmz_tool" import "$tmp/e$n.kmz" "$tmp/out")"
                else
                    runs="$runs $(seconds "$dir/tools/doc_replay/doc_replay" --app-path "$tmp/app" \
                        --nmea "$tmp/fixes.nmea" --import "$tmp/e$n.kmz")"
                fi
            done
            line="$line $(echo "$runs" | sed 's/ - / 999999 /g; s/^- /999999 /; s/ -$/ 999999/' | median | sed 's/999999/-/')"
        done
        echo "$side $tool $line" | awk '{ r = ($3 == "-" || $6 == "-") ? "-" : sprintf("%.1fx", $6 / $3)
            printf "%-6s %-11s %9s %9s %9s %9s %12s\n", $1, $2, $3, $4, $5, $6, r }'
    done
done

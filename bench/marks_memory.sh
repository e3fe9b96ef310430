#!/bin/sh
# Peak memory of the program starting with a marks file, against the file's
# size and the text it holds: the hostile files of texts as long as a text
# may be (16 MiB each; 1, 8 and 16 marks of two such texts: 33, 263 and
# 525 KB) and a million ordinary marks. Each file is the user's marks.kmz of
# a private copy of the staged program, started headless: once only to its
# first screen, once also choosing "Go to mark" (the first mark) before it
# ends. kmz_tool reading the file alone is measured beside it.
#
# Then the saves, with the million marks: the start alone; a new mark added
# to them (the map's Enter, the mark made common, OK: marks.kmz is written
# again); and "Open track..." of the same file with no marks.kmz (its marks
# become the track's, written to the track folder's marks.kml). Peak memory
# and time of each, and whether the file was written.
#
#   bench/marks_memory.sh [BUILD] [ROUNDS]
#
# WR_MARKS_BASELINE=OLD_STAGE adds another build's staged folder (with its
# kmz_tool copied into it, when there is one) to the same rounds, for a
# before-and-after comparison. Every run is limited to WR_MARKS_LIMIT_MIB
# (default 4096) MiB of address space, so a build that grows without bound
# ends there (reported as "died") instead of taking the shared machine.
# Peak memory is the largest resident set (/usr/bin/time), the median of the
# rounds.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-1}
limit_kib=$(( ${WR_MARKS_LIMIT_MIB:-4096} * 1024 ))
stage="$build/stage"
[ -x "$stage/Wayrune" ] || { echo "build the program first: cmake --build --preset program"; exit 1; }
[ -x "$build/tools/kmz_tool/kmz_tool" ] || { echo "build kmz_tool first: cmake --build $build --target kmz_tool"; exit 1; }
. bench/common.sh

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
files="one:1 eight:8 sixteen:16 million:ordinary"
for f in $files; do
    name=${f%%:*} what=${f#*:}
    if [ "$what" = ordinary ]; then
        python3 tests/support/marks_kmz.py "$tmp/$name.kmz" --ordinary 1000000 > "$tmp/$name.info"
    else
        python3 tests/support/marks_kmz.py "$tmp/$name.kmz" --marks "$what" --text 16777216 > "$tmp/$name.info"
    fi
done

# peak OK_STATUS COMMAND...: the peak resident KiB of the command, run in
# the address-space limit; "died" when it ended by a signal or with an exit
# status other than 0 and OK_STATUS.
peak() {
    ok=$1
    shift
    rm -f "$tmp/peak"
    (ulimit -v "$limit_kib" && exec $pin /usr/bin/time -f "%x %M %e" -o "$tmp/peak" "$@") > /dev/null 2>&1 || true
    set -- $(tail -n 1 "$tmp/peak" 2>/dev/null) x x x
    echo "$3" > "$tmp/seconds"
    if grep -q "terminated by signal" "$tmp/peak" 2>/dev/null; then
        echo died
        echo - > "$tmp/seconds"
        return
    fi
    if [ "$1" = 0 ] || [ "$1" = "$ok" ]; then echo "$2"; else echo died; fi
}

# run_program STAGE MARKS SCRIPT: the peak of one start of a private copy of
# the staged program with MARKS as its marks.kmz ("" for none).
run_program() {
    home=$(mktemp -d "$tmp/run.XXXXXX")
    mkdir -p "$home/docs" "$home/runtime"
    chmod 700 "$home/runtime"
    cp -a "$1" "$home/app"
    if [ -n "$2" ]; then cp "$2" "$home/docs/marks.kmz"; fi
    printf "$3" > "$home/script.txt"
    peak 0 env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_DOCUMENTS_DIR="$home/docs" \
        XDG_CONFIG_HOME="$home" XDG_CACHE_HOME="$home" WAYRUNE_REGISTRY="$home/registry.reg" \
        WAYRUNE_GPS_PORTS=/dev/null/none "$home/app/Wayrune" --backend headless --fonts test \
        --script "$home/script.txt"
    # What the run wrote: the sizes of marks.kmz and of the track's marks.kml.
    echo "$(stat -c %s "$home/docs/marks.kmz" 2>/dev/null || echo 0) $(stat -c %s "$home/app/track/marks.kml" 2>/dev/null || echo 0)" \
        > "$tmp/written"
    rm -rf "$home"
}

# run_reader FOLDER MARKS: the peak of FOLDER's kmz_tool listing the marks (a
# refusal, exit status 1, is a result too).
run_reader() { peak 1 env LD_LIBRARY_PATH="$1" "$1/kmz_tool" marks "$2"; }

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }

start='wait 100\nprint\ncommand mitExit\n'
goto='wait 100\nprint\ncommand mitPushpinsChooseDirection\nwait 100\ntap-control btnOk\nwait 100\nprint\ncommand mitExit\n'
ours_tools="$tmp/ours_tools"
mkdir -p "$ours_tools"
cp "$build/tools/kmz_tool/kmz_tool" "$ours_tools/"
cp "$stage/libwrplat.so" "$ours_tools/"
base=${WR_MARKS_BASELINE:-}
sides="ours"
[ -n "$base" ] && sides="base ours"

# The program's own peak with no marks file.
empty_ours=""
empty_base=""
for r in $(seq "$rounds"); do
    empty_ours="$empty_ours $(run_program "$stage" "" "$start")"
    [ -n "$base" ] && empty_base="$empty_base $(run_program "$base" "" "$start")"
done
empty_ours=$(echo "$empty_ours" | median)
[ -n "$base" ] && empty_base=$(echo "$empty_base" | median)

echo "load: $(uptime | sed 's/.*load average: //')"
echo "no marks file: ours ${empty_ours} KiB${base:+, base ${empty_base} KiB}"
printf '%-8s %9s %11s %-5s %10s %10s %10s %9s %9s %9s %9s\n' file "file KB" "text MiB" side "start MiB" "goto MiB" \
    "read MiB" "peak/file" "peak/text" "grow/text" "vs base"
for f in $files; do
    name=${f%%:*}
    kmz="$tmp/$name.kmz"
    size=$(stat -c %s "$kmz")
    text=$(sed 's/.*, \([0-9]*\) bytes of text/\1/' "$tmp/$name.info")
    for side in $sides; do
        s=""; g=""; k=""
        if [ "$side" = ours ]; then st=$stage tools=$ours_tools; else st=$base tools=$base; fi
        for r in $(seq "$rounds"); do
            s="$s $(run_program "$st" "$kmz" "$start")"
            g="$g $(run_program "$st" "$kmz" "$goto")"
            if [ -x "$tools/kmz_tool" ]; then k="$k $(run_reader "$tools" "$kmz")"; fi
        done
        s=$(echo "$s" | sed 's/died/999999999/g' | median | sed 's/999999999/died/')
        g=$(echo "$g" | sed 's/died/999999999/g' | median | sed 's/999999999/died/')
        k=$(echo "$k" | sed 's/died/999999999/g' | median | sed 's/999999999/died/')
        eval "start_$side=\$s goto_$side=\$g"
        empty=$empty_ours
        [ "$side" = base ] && empty=$empty_base
        awk -v f="$name" -v size="$size" -v text="$text" -v side="$side" -v s="$s" -v g="$g" -v k="$k" \
            -v empty="$empty" -v bs="${start_base:-}" -v bg="${goto_base:-}" 'function mib(x) {
                return x == "died" || x == "-" || x == "" ? x : sprintf("%.1f", x / 1024) }
            BEGIN {
                peak = (g != "died" && g > s) ? g : s
                ratio_file = peak == "died" ? "-" : sprintf("%.0f", peak * 1024 / size)
                ratio_text = peak == "died" ? "-" : sprintf("%.2f", peak * 1024 / text)
                grow_text = peak == "died" ? "-" : sprintf("%.2f", (peak - empty) * 1024 / text)
                base_peak = (bg != "died" && bg > bs) ? bg : bs
                vs = "-"
                if (side == "ours" && base_peak == "died") vs = "base died"
                else if (side == "ours" && bs != "" && peak != "died") vs = sprintf("%.2f", peak / base_peak)
                printf "%-8s %9.0f %11.1f %-5s %10s %10s %10s %9s %9s %9s %9s\n", f, size / 1000,
                    text / 1048576, side, mib(s), mib(g), mib(k), ratio_file, ratio_text, grow_text, vs
            }'
    done
    unset start_base goto_base
done

# ---- the saves of the million marks ---------------------------------------------------
million="$tmp/million.kmz"
add='wait 100\nsoftkey 1\nwait 100\nkey enter\nwait 200\ntap-control btnGlobal\nwait 100\ntap-control btnOk\nwait 200\nprint\ncommand mitExit\n'
open_track="wait 100\ncommand mitTrackImport\nfiledialog $million\nwait 300\nprint\nkey enter\nwait 100\nprint\ncommand mitExit\n"
echo
echo "the million marks ($(stat -c %s "$million") bytes): peak MiB and seconds, medians of $rounds"
printf '%-6s %-5s %10s %9s %10s %-8s %10s %9s\n' what side "peak MiB" seconds "file KB" written "vs base" "time vs"
for what in start add open; do
    for side in $sides; do
        if [ "$side" = ours ]; then st=$stage; else st=$base; fi
        p=""; t=""
        for r in $(seq "$rounds"); do
            case $what in
                start) p="$p $(run_program "$st" "$million" "$start")" ;;
                add) p="$p $(run_program "$st" "$million" "$add")" ;;
                open) p="$p $(run_program "$st" "" "$open_track")" ;;
            esac
            t="$t $(cat "$tmp/seconds")"
        done
        p=$(echo "$p" | sed 's/died/999999999/g' | median | sed 's/999999999/died/')
        t=$(echo "$t" | sed 's/-/999999999/g' | median | sed 's/999999999/-/')
        set -- $(cat "$tmp/written")
        case $what in
            start) size=$1 written=- ;;
            add) size=$1; if [ "$1" != "$(stat -c %s "$million")" ]; then written=yes; else written=no; fi ;;
            open) size=$2; if [ "$2" -gt 1000 ]; then written=yes; else written=no; fi ;;
        esac
        eval "peak_$side=\$p time_$side=\$t"
        awk -v w="$what" -v side="$side" -v p="$p" -v t="$t" -v size="$size" -v written="$written" \
            -v bp="${peak_base:-}" -v bt="${time_base:-}" 'BEGIN {
                vs = (side == "ours" && bp != "" && bp != "died" && p != "died") ? sprintf("%.3f", p / bp) : "-"
                tv = (side == "ours" && bt != "" && bt != "-" && t != "-") ? sprintf("%.3f", t / bt) : "-"
                printf "%-6s %-5s %10s %9s %10.0f %-8s %10s %9s\n", w, side,
                    p == "died" ? p : sprintf("%.1f", p / 1024), t, size / 1000, written, vs, tv
            }'
    done
    unset peak_base time_base
done

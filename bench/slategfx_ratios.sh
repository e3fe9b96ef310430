#!/bin/sh
# The graphics library's benchmarks side by side, medians of 5 runs:
#  - JPEG frame decoding (256 x 200, colour and grey) by jpg_image against a
#    direct libjpeg loop on the same bytes: the ratio of their speeds (goal >= 0.85);
#  - the scripted pan over a 1920 x 1080 view: decodes and time per step of
#    the reusing tile list against decoding every visible frame at each step,
#    without and with drawing the view.
#   bench/slategfx_ratios.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_json "${1:-$here/../build}" 'Slategfx' 5
python3 - "$tmp/out.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
def t(name):
    return runs[name]["cpu_time"]
for arg, label in (("0", "colour"), ("1", "grey")):
    lib, direct = t("BM_Slategfx_JpegDecodeLibrary/" + arg), t("BM_Slategfx_JpegDecodeDirect/" + arg)
    print(f"JPEG decode 256x200 {label}: jpg_image {lib/1000:.1f} us, direct libjpeg {direct/1000:.1f} us, "
          f"speed ratio {direct/lib:.2f}")
for drawn in ("", "Drawn"):
    reuse, every = runs["BM_Slategfx_PanReuse" + drawn], runs["BM_Slategfx_PanDecodeAll" + drawn]
    print(f"pan 1920x1080{' drawn' if drawn else ''}: reuse {reuse['decodes_per_step']:.2f} decodes and "
          f"{reuse['seconds_per_step']*1000:.2f} ms per step, decode-all {every['decodes_per_step']:.2f} decodes and "
          f"{every['seconds_per_step']*1000:.2f} ms per step, time ratio {every['seconds_per_step']/reuse['seconds_per_step']:.1f}")
PY

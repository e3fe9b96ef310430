#!/bin/sh
# The qzr plug-in's raster benchmarks side by side, medians of 3 runs:
#  - a repaint with the view's frames held against one that decodes them all,
#    at zoom 0.5, 0.66, 1, 1.5 and 2 on 480 x 640 and 1920 x 1080;
#  - the scripted pan: frames decoded per step against the frames the view
#    shows (decoding every visible frame), and the time per step of both.
#   bench/qzr_raster_ratios.sh [BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
bench_json "${1:-$here/../build}" 'Qzr_Raster' 3
python3 - "$tmp/out.json" <<'PY'
import json, sys
runs = {b["run_name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"}
for size in ("480/640", "1920/1080"):
    for zoom in ("50", "66", "100", "150", "200"):
        warm, cold = runs[f"BM_Qzr_RasterFrame/{size}/{zoom}"], runs[f"BM_Qzr_RasterFrameCold/{size}/{zoom}"]
        print(f"frame {size.replace('/', 'x')} zoom {int(zoom)/100:.2f}: {warm['real_time']:.2f} ms with "
              f"{warm['frames_shown']:.0f} frames held, {cold['real_time']:.2f} ms decoding them, "
              f"ratio {cold['real_time']/warm['real_time']:.1f}")
for size in ("480/640", "1920/1080"):
    pan, every = runs[f"BM_Qzr_RasterPan/{size}"], runs[f"BM_Qzr_RasterPanDecodeAll/{size}"]
    print(f"pan {size.replace('/', 'x')}: {pan['decodes_per_step']:.2f} decodes and "
          f"{pan['seconds_per_step']*1000:.2f} ms per step; decoding all it shows: "
          f"{every['decodes_per_step']:.2f} decodes and {every['seconds_per_step']*1000:.2f} ms per step; "
          f"decode ratio {every['decodes_per_step']/max(pan['decodes_per_step'], 1e-9):.1f}, "
          f"time ratio {every['seconds_per_step']/pan['seconds_per_step']:.1f}")
PY

#pragma once
// What changed, as the Document tells its views. A sender sets exactly one
// flag; each view looks at the flags it cares about and ignores the rest.
//
//   flag            sent when                                   read by
//   transformation  the map view (centre, scale, angle, size)   Track, FormMain, PanelMap
//                   changed
//   track           the current or background track was         FormMain
//                   replaced or unloaded
//   marks           the set of marks changed                    Marks (saves, repairs the
//                                                               destination)
//   map             the map plug-in or its map changed          FormMain, PanelMap
//   direction       the destination mark changed                PanelMap, GadgetDirection
//   measure         the measurement system changed              PanelMap, the gadgets
//   position        the last GPS position changed               GadgetDirection
//   follow          follow mode changed                         FormMain
struct Hint {
    bool transformation = false;
    bool track = false;
    bool marks = false;
    bool map = false;
    bool direction = false;
    bool measure = false;
    bool position = false;
    bool follow = false;

    // One hint per flag.
    enum Kind { kTransformation, kTrack, kMarks, kMap, kDirection, kMeasure, kPosition, kFollow };
    static Hint of(Kind kind) {
        Hint h;
        switch (kind) {
            case kTransformation: h.transformation = true; break;
            case kTrack: h.track = true; break;
            case kMarks: h.marks = true; break;
            case kMap: h.map = true; break;
            case kDirection: h.direction = true; break;
            case kMeasure: h.measure = true; break;
            case kPosition: h.position = true; break;
            case kFollow: h.follow = true; break;
        }
        return h;
    }
};

#!/usr/bin/env bash
# Records the README's tour of the sample issue (tools/record/tour.txt) as docs/tour.gif, and
# prints the figures of the recordings: the tour's length and sizes, and what a second of
# scrolling costs in each recording (the bytes of the frames and events between the shots
# around the scroll), for the tour's text and for a picture (tools/record/picture-scroll.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j8 --target textzine-sim textzine-sample >/dev/null
sim=$(realpath "$build/hosts/virtual/textzine-sim")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/sample/ARTICLES.DAT" "$work/"
record() { # script, name; the runs end where the reader waits for a key (status 125)
  local status=0
  (cd "$work" && "$sim" --script "$1" --out "$2" --record "$2.gif" --cast "$2.cast" \
    2> "$2.log") || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 125 ]; then
    cat "$work/$2.log" >&2
    exit 1
  fi
}
record "$(realpath tools/record/tour.txt)" tour
record "$(realpath tools/record/picture-scroll.txt)" picture
cp "$work/tour.gif" docs/tour.gif
python3 - "$work" <<'PY'
import json, os, struct, sys
work = sys.argv[1]
def micros(run, shot):
    return json.load(open(os.path.join(work, run, shot + ".json")))["micros"]
def gif_frames(path):
    """(start in microseconds, bytes) of each frame: its control block and image."""
    data = open(path, "rb").read()
    at = 13
    if data[10] & 0x80:
        at += 3 << ((data[10] & 7) + 1)
    frames, start, pending, size = [], 0, 0, 0
    while data[at] != 0x3B:
        block = at
        if data[at] == 0x21:
            label = data[at + 1]
            at += 2
            delay = struct.unpack("<H", data[at + 2:at + 4])[0] if label == 0xF9 else None
            while data[at]:
                at += data[at] + 1
            at += 1
            if delay is not None:
                pending, size = delay, at - block
        else:
            flags = data[at + 9]
            at += 10
            if flags & 0x80:
                at += 3 << ((flags & 7) + 1)
            at += 1
            while data[at]:
                at += data[at] + 1
            at += 1
            frames.append((start * 10000, size + at - block))
            start, size = start + pending, 0
    return frames
def cast_events(path):
    lines = open(path, encoding="utf-8").read().splitlines()[1:]
    return [(round(json.loads(l)[0] * 1e6), len(l.encode()) + 1) for l in lines]
def recordings(run):
    return (gif_frames(os.path.join(work, run + ".gif")),
            cast_events(os.path.join(work, run + ".cast")))
gif, cast = recordings("tour")
print("tour: %.1f s, GIF %d bytes (%d frames), asciicast %d bytes (%d events)" % (
    micros("tour", "final") / 1e6, os.path.getsize(os.path.join(work, "tour.gif")), len(gif),
    os.path.getsize(os.path.join(work, "tour.cast")), len(cast)))
def colours(run, shot):
    return json.load(open(os.path.join(work, run, shot + ".json")))["colours"]
for run, scroll in (("tour", "text"), ("picture", "picture")):
    gif, cast = recordings(run)
    # A scroll measured while a fade runs would count the fade's frames.
    if colours(run, scroll + "-scroll-start") != colours(run, scroll + "-scroll-end"):
        sys.exit("readme-tour: the %s scroll overlaps a fade; wait longer before it" % scroll)
    start, end = micros(run, scroll + "-scroll-start"), micros(run, scroll + "-scroll-end")
    seconds = (end - start) / 1e6
    rate = lambda items: sum(b for t, b in items if start < t <= end) / seconds
    print("%s scroll: GIF %.0f bytes a second, asciicast %.0f bytes a second" % (
        scroll, rate(gif), rate(cast)))
PY

#!/usr/bin/env python3
"""Runs inside the terminal under test, started by matrix.py.

  inside.py WORK READER

1. Asks the terminal for its colours 0-15, its modes, its scroll margins and the kitty keyboard
   flags, and writes the answers to WORK/before.json.
2. Reports its size (WORK/size) until WORK/sized; marks the top left and the bottom right cell (pure red and pure blue backgrounds of the
   256-colour cube), so that the driver finds the cell grid in the window's picture, and waits
   for WORK/go.
3. Runs READER in WORK/issue on this terminal, with its frame log in WORK/frames.log, writes
   its exit status to WORK/status.
4. Asks the same questions again (and where the cursor is) into WORK/after.json, then waits
   for WORK/end. Every wait is bounded.
"""
import json
import os
import re
import select
import subprocess
import sys
import termios
import time
import tty

MODES = [1, 6, 7, 25, 1049, 2004, 2026]


def ask(fd, query, deadline_seconds=3.0):
    """Writes `query` followed by the primary device attributes and reads the answers up to
    the attributes' answer (every terminal gives that one, last)."""
    os.write(fd, query.encode() + b"\x1b[c")
    got = b""
    end = time.monotonic() + deadline_seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
        if not ready:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        got += chunk
        if re.search(rb"\x1b\[\?[0-9;]*c", got):
            break
    return got.decode("latin-1")


def questions(fd):
    # The cursor first: a terminal that does not know a question may print some of it
    # (qterminal), which moves the cursor.
    query = "\x1b[6n"
    query += "".join(f"\x1b]4;{n};?\x1b\\" for n in range(16))
    query += "".join(f"\x1b[?{m}$p" for m in MODES)
    query += "\x1bP$qr\x1b\\"  # scroll margins (DECRQSS DECSTBM)
    query += "\x1bP$qm\x1b\\"  # graphic rendition (DECRQSS SGR)
    query += "\x1b[?u"  # kitty keyboard flags
    answers = ask(fd, query)
    result = {"colours": {}, "modes": {}, "raw": answers}
    # Any terminator: BEL, ST (ESC \), or the 8-bit ST.
    for m in re.finditer(r"\x1b\]4;(\d+);([^\x07\x1b\x9c]*)", answers):
        result["colours"][m.group(1)] = normalise_colour(m.group(2))
    for m in re.finditer(r"\x1b\[\?(\d+);(\d+)\$y", answers):
        result["modes"][m.group(1)] = int(m.group(2))
    m = re.search(r"\x1bP([01])\$r([0-9;]*)r", answers)
    result["margins"] = m.group(2) if m and m.group(1) == "1" else None
    m = re.search(r"\x1bP([01])\$r([0-9;:]*)m", answers)
    result["sgr"] = m.group(2) if m and m.group(1) == "1" else None
    m = re.search(r"\x1b\[\?(\d+)u", answers)
    result["keyboardFlags"] = int(m.group(1)) if m else None
    m = re.search(r"\x1b\[(\d+);(\d+)R", answers)
    result["cursor"] = [int(m.group(1)), int(m.group(2))] if m else None
    size = os.get_terminal_size(fd)
    result["size"] = [size.columns, size.lines]
    return result


def normalise_colour(text):
    """rgb:R/G/B with 1-4 hex digits a component, as 8-bit values."""
    m = re.fullmatch(r"rgb:([0-9a-fA-F]{1,4})/([0-9a-fA-F]{1,4})/([0-9a-fA-F]{1,4})", text)
    if not m:
        return text
    values = []
    for part in m.groups():
        value = int(part, 16)
        values.append(round(value * 255 / ((1 << (4 * len(part))) - 1)))
    return values


def wait_for(path, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end and not os.path.exists(path):
        time.sleep(0.02)


def ask_raw(fd, saved):
    """The terminal's answers, asked with the line in raw mode; its modes set back after."""
    tty.setraw(fd)
    try:
        return questions(fd)
    finally:
        termios.tcsetattr(fd, termios.TCSANOW, saved)


def report_size(fd, work):
    """Tells the driver this terminal's size in WORK/size until it writes WORK/sized (it
    fits the window of a terminal that cannot be told its size in cells)."""
    end = time.monotonic() + 30
    while time.monotonic() < end and not os.path.exists(os.path.join(work, "sized")):
        size = os.get_terminal_size(fd)
        with open(os.path.join(work, "size.part"), "w") as out:
            out.write(f"{size.columns} {size.lines}")
        os.rename(os.path.join(work, "size.part"), os.path.join(work, "size"))
        time.sleep(0.05)


def main():
    work, reader = sys.argv[1], sys.argv[2]
    fd = os.open("/dev/tty", os.O_RDWR)
    saved = termios.tcgetattr(fd)
    before = ask_raw(fd, saved)
    with open(os.path.join(work, "before.json"), "w") as out:
        json.dump(before, out)
    report_size(fd, work)
    os.write(fd, b"\x1b[H\x1b[2J\x1b[?25l\x1b[48;5;196m \x1b[999;999H\x1b[48;5;21m \x1b[0m")
    wait_for(os.path.join(work, "go"), 60)
    # The reader logs its frames and keys for the driver (set here: tmux would not pass it).
    env = dict(os.environ, TEXTZINE_FRAME_LOG=os.path.join(work, "frames.log"))
    status = subprocess.call([reader], cwd=os.path.join(work, "issue"), env=env)
    with open(os.path.join(work, "status"), "w") as out:
        out.write(str(status))
    after = ask_raw(fd, saved)
    with open(os.path.join(work, "after.json.part"), "w") as out:
        json.dump(after, out)
    os.rename(os.path.join(work, "after.json.part"), os.path.join(work, "after.json"))
    wait_for(os.path.join(work, "end"), 30)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The reader in a real terminal emulator, under an X server of its own (Xvfb).

  matrix.py --terminal NAME --reader TEXTZINE --sim TEXTZINE_SIM [--keep DIR]

Starts Xvfb, the terminal NAME (xterm, xterm-wide, kitty, alacritty, urxvt, st, lxterminal,
tmux) running inside.py, which runs the reader on a small fixture issue. Drives a tour with
xdotool: the intro, the main menu, the news (a held Down and its release, taps), the end.
Each screen is compared with textzine-sim's picture of the same screen as sampled cell
colours (the mean colour of each cell, within a tolerance for the terminal's font); the rows
moved by each tap and after each release are counted from the rows' own colour codes; after
the end the terminal's colours 0-15 and modes are compared with what they were before.

Exit status 0: passed; 1: failed; 77: skipped (the terminal or the X tools are not there).
Every wait is bounded; the whole run takes about 20 seconds.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SKIP = 77

FONT = "DejaVu Sans Mono"

# How each terminal is started: the command before the program to run, the size in cells it
# gets, and what it needs in its environment. Every one uses the same TrueType font.
TERMINALS = {
    "xterm": dict(binary="xterm", size=(80, 25),
                  command=["xterm", "-geometry", "80x25", "-fa", FONT, "-fs", "11", "-e"]),
    # A terminal larger than the PC's screen: the screen centred, the rest in colour 0.
    "xterm-wide": dict(binary="xterm", size=(96, 31),
                       command=["xterm", "-geometry", "96x31", "-fa", FONT, "-fs", "11", "-e"]),
    # A terminal at its usual 80x24: asked to grow, mlterm does, and is 80x24 again after the
    # end; xterm (Debian's resources disallow window operations) shows the notice, and the
    # keys typed under it move nothing (seen once the window is made 80x25 by hand).
    "xterm-80x24": dict(binary="xterm", size=(80, 24), small="stays",
                        command=["xterm", "-geometry", "80x24", "-fa", FONT, "-fs", "11", "-e"]),
    "mlterm-80x24": dict(binary="mlterm", size=(80, 24), small="grows",
                         command=["mlterm", "-g", "80x24", "--type=xft", "-w", "14",
                                  "--sb=false", "-e"]),
    "kitty": dict(binary="kitty", size=(80, 25), gl=True, releases=True,
                  command=["kitty", "--config", "NONE", "-o", f"font_family={FONT}",
                           "-o", "font_size=11", "-o", "initial_window_width=80c",
                           "-o", "initial_window_height=25c", "-o", "remember_window_size=no",
                           "-o", "window_padding_width=0"]),
    "alacritty": dict(binary="alacritty", size=(80, 25), gl=True,
                      command=["alacritty", "--config-file", "/dev/null",
                               "-o", "window.dimensions.columns=80",
                               "-o", "window.dimensions.lines=25",
                               "-o", f"font.normal.family={FONT}", "-o", "font.size=11",
                               "-e"]),
    "urxvt": dict(binary="urxvt", size=(80, 25),
                  command=["urxvt", "-geometry", "80x25", "-fn", f"xft:{FONT}:pixelsize=14",
                           "-e"]),
    "st": dict(binary="st", size=(80, 25),
               command=["st", "-g", "80x25", "-f", f"{FONT}:pixelsize=14", "-e"]),
    "lxterminal": dict(binary="lxterminal", size=(80, 25), joined=True,
                       command=["lxterminal", "--geometry=80x25", "-e"]),
    "tmux": dict(binary="tmux", size=(80, 25), tmux=True,
                 command=["xterm", "-geometry", "80x25", "-fa", FONT, "-fs", "11", "-e",
                          "tmux", "-L", "textzine-matrix", "-f", "{work}/tmux.conf",
                          "new-session"]),
    # Konsole answers the colour queries with what was set but shows its own scheme: the
    # reader tells it by its name (XTVERSION) and draws in true colour.
    "konsole": dict(binary="konsole", size=(80, 25),
                    command=["konsole", "--separate", "--nofork", "--hide-menubar",
                             "--hide-tabbar", "-p", "TerminalColumns=80", "-p", "TerminalRows=25",
                             "-p", f"Font={FONT},11,-1,5,50,0,0,0,0,0", "-p",
                             "ScrollBarPosition=2", "-e"]),
    # qterminal has no option for its size in cells: its window is fitted to 80x25.
    "qterminal": dict(binary="qterminal", size=(80, 25), fit=True, joined=True,
                      command=["qterminal", "-e"]),
    # GNU screen in an xterm that says it has 256 colours: screen's TERM is then
    # screen.xterm-256color.
    "screen": dict(binary="screen", size=(80, 25), screen=True,
                   command=["xterm", "-tn", "xterm-256color", "-geometry", "80x25", "-fa", FONT,
                            "-fs", "11", "-e", "screen", "-S", "textzine-matrix", "-c",
                            "{work}/screenrc"]),
    "mlterm": dict(binary="mlterm", size=(80, 25),
                   command=["mlterm", "-g", "80x25", "--type=xft",
                            "-w", "14", "--sb=false", "-e"]),
    "xfce4-terminal": dict(binary="xfce4-terminal", size=(80, 25),
                           command=["xfce4-terminal", "--disable-server", "--geometry=80x25",
                                    f"--font={FONT} 11", "--hide-menubar", "--hide-toolbar",
                                    "--hide-scrollbar", "-x"]),
}

# The tolerance of a cell's mean colour, per channel (0-255), and the share of cells that may
# be off (a glyph drawn differently by the font: box corners, a shade's pattern).
CELL_TOLERANCE = 48
CELLS_OFF_ALLOWED = 0.03

# A key is held past the X server's repeat delay and released halfway between two of its
# repeats (Xvfb: 660 ms, then 25 a second), so that the rows shown after the key-up are those
# of a release at no particular moment. The reader's frame log and this script share
# CLOCK_MONOTONIC.
HOLD_SECONDS = 1.32
# Rows read after the release (see tour): the hold ends half a repeat interval after the
# repeat that did not come, 20 ms at 25 repeats a second, in which at most two retraces fall.
RUN_ON_ALLOWED = 2

# Taps are this far apart: closer, a legacy terminal's key arrivals read as its auto-repeat.
TAP_SPACING = 0.3

# A screen is taken as finished once the reader has sent no frame for this long. A fade sends
# one a retrace (70 a second) whether or not its step changes what the terminal shows: in a
# terminal that takes no palette (256 colours: tmux) most steps of a fade's end look alike, so
# the picture holds still between them while the fade goes on, and a key sent then is one the
# program's next prompt clears from the key buffer before it reads.
QUIET_SECONDS = 0.25

# Scan codes of Down as the PC is given them (after an E0h prefix).
DOWN_MAKE, DOWN_BREAK = "50", "d0"


class Failure(Exception):
    pass


class CannotStart(Exception):
    """The terminal is installed but does not start under Xvfb: skipped, with its reason."""


def log(text):
    print(text, flush=True)


# --- pictures ---------------------------------------------------------------------------------

class Picture:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]

    def mean(self, x0, y0, x1, y1):
        """Mean colour of the pixels x0 <= x < x1, y0 <= y < y1."""
        total = [0, 0, 0]
        count = 0
        p = self.pixels
        w = self.width
        for y in range(y0, y1):
            row = y * w
            for x in range(x0, x1):
                i = (row + x) * 3
                total[0] += p[i]
                total[1] += p[i + 1]
                total[2] += p[i + 2]
                count += 1
        return [t / max(count, 1) for t in total]


def read_ppm(data):
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at) + 1
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    at += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failure("unexpected screenshot format")
    width, height = int(fields[1]), int(fields[2])
    return Picture(width, height, data[at:at + width * height * 3])


def read_png(path):
    """An 8-bit RGB, non-interlaced PNG (what textzine-sim --png writes)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path}: not a PNG")
    at = 8
    idat = b""
    width = height = 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 2 or interlace != 0:
                raise Failure(f"{path}: not 8-bit RGB")
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 3
    out = bytearray(height * stride)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        out[y * stride:(y + 1) * stride] = line
        previous = line
    return Picture(width, height, bytes(out))


class Grid:
    """Where the terminal's cells are in its window's picture."""

    def __init__(self, x0, y0, cell_width, cell_height, columns, rows):
        self.x0, self.y0 = x0, y0
        self.cw, self.ch = cell_width, cell_height
        self.columns, self.rows = columns, rows
        # The PC's 80x25 sits in the middle of a larger terminal.
        self.left = (columns - 80) // 2
        self.top = (rows - 25) // 2

    def cell_mean(self, picture, column, row):
        """Mean colour of terminal cell (column, row), from 0, a pixel in from each side."""
        x = self.x0 + column * self.cw
        y = self.y0 + row * self.ch
        inset = 1 if self.cw > 4 else 0
        return picture.mean(x + inset, y + inset, x + self.cw - inset, y + self.ch - inset)

    def pc_cells(self, picture):
        return [[self.cell_mean(picture, self.left + c, self.top + r) for c in range(80)]
                for r in range(25)]


def sim_cells(picture):
    """Mean colour of each 9x16 cell of a textzine-sim picture."""
    return [[picture.mean(c * 9, r * 16, c * 9 + 9, r * 16 + 16) for c in range(80)]
            for r in range(25)]


def close(a, b, tolerance=CELL_TOLERANCE):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def compare(shown, expected, rows=range(25)):
    """The cells of `rows` whose colours are off: [(row, column, shown, expected)]."""
    off = []
    for r in rows:
        for c in range(80):
            if not close(shown[r][c], expected[r][c]):
                off.append((r, c, shown[r][c], expected[r][c]))
    return off


# --- the fixture issue ------------------------------------------------------------------------

RECORD_TAG = bytes([0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56])
NEWS_ROWS = 150
SYNC_ATTR, ONE_ATTR, ZERO_ATTR = 0x20, 0x40, 0x10  # green; red; blue backgrounds
CODE_BITS = 8


def news_row(row):
    """A news row that tells its own number: two green cells, then the row number in binary
    (most significant first, red for 1, blue for 0), then its text."""
    cells = [(0x20, SYNC_ATTR)] * 2
    for bit in range(CODE_BITS - 1, -1, -1):
        cells.append((0x20, ONE_ATTR if (row >> bit) & 1 else ZERO_ATTR))
    text = f"  ROW {row:03d} \xb0\xb1\xb2\xdb\xdc\xdf  the quick brown fox"
    cells += [(ord(ch), 0x07 if i < 10 else 0x0E) for i, ch in enumerate(text)]
    cells += [(0x20, 0x07)] * (80 - len(cells))
    return bytes(b for cell in cells for b in cell)


def write_issue(directory):
    records = [("NEWS", b"".join(news_row(r) for r in range(NEWS_ROWS))),
               ("LEAVING", b"".join(news_row(r) for r in range(25)))]
    header = bytearray()
    offset = 84 * len(records)
    for title, body in records:
        record = bytearray(84)
        record[0:9] = RECORD_TAG
        record[9] = len(title)
        record[10:10 + len(title)] = title.encode()
        record[40] = 5
        record[41:46] = b"kRuSh"
        record[75] = 2
        record[76:80] = struct.pack("<i", offset)
        record[80:84] = struct.pack("<i", len(body))
        offset += len(body)
        header += record
    with open(os.path.join(directory, "ARTICLES.DAT"), "wb") as f:
        f.write(bytes(header) + b"".join(body for _, body in records))


SIM_SCRIPT = """frames 200
shot intro
tap Enter
frames 300
shot menu
tap Enter
frames 300
shot news
tap Esc
frames 300
tap Esc
frames 300
shot leaving
tap Esc
frames 300
shot farewell
tap Enter
frames 300
"""


def position_cells(session, picture):
    """The cells that carry the rows' codes (columns 1-10 of every row): quicker to take than
    the whole screen while a key is held."""
    grid = session.grid
    return [[grid.cell_mean(picture, grid.left + c, grid.top + r) for c in range(2 + CODE_BITS)]
            for r in range(25)]


def decode_position(cells, palette):
    """The body row shown at the viewer's first row (screen row 9), from the rows' codes, or
    None when no row can be read."""
    sync, one, zero = palette

    def nearest(colour):
        return min(((sum((a - b) ** 2 for a, b in zip(colour, ref)), name)
                    for name, ref in (("s", sync), ("1", one), ("0", zero))))[1]

    for r in range(8, 25):
        row = cells[r]
        if nearest(row[0]) != "s" or nearest(row[1]) != "s":
            continue
        bits = [nearest(row[2 + i]) for i in range(CODE_BITS)]
        if any(b == "s" for b in bits):
            continue
        return int("".join(bits), 2) - (r - 8)
    return None


# --- the reader's frame log --------------------------------------------------------------------

class FrameLog:
    """The lines the reader appends to its frame log (TEXTZINE_FRAME_LOG): frames sent to the
    terminal with their text, key bytes given to the PC, terminal input, keyboard port reads
    at a retrace; each (kind, seconds on CLOCK_MONOTONIC, fields)."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self.partial = b""
        self.offset = 0
        self.last_frame = None

    def update(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        data = self.partial + data
        complete, _, self.partial = data.rpartition(b"\n")
        if not complete:
            self.partial = data
            return
        for raw in complete.split(b"\n"):
            fields = raw.decode("latin-1").split("\t")
            self.lines.append((fields[0], int(fields[1]) / 1e6, fields[2:]))
            if fields[0] == "frame":
                self.last_frame = self.lines[-1][1]

    def quiet(self, seconds):
        """Whether the reader has sent a frame and none in the last `seconds`."""
        self.update()
        return self.last_frame is not None and time.monotonic() - self.last_frame >= seconds

    def wait(self, condition, what, seconds=5):
        """Waits (bounded) until condition(lines) is not None, and returns it."""
        end = time.monotonic() + seconds
        while True:
            self.update()
            found = condition(self.lines)
            if found is not None:
                return found
            if time.monotonic() > end:
                raise Failure(f"the frame log: {what} did not come")
            time.sleep(0.02)


def log_position(fields):
    """The body row at the viewer's first row (screen row 9) from a frame's text, or None."""
    rows = fields[2:]
    for r in range(8, min(25, len(rows))):
        m = re.search(r"ROW (\d{3})", rows[r])
        if m:
            return int(m.group(1)) - (r - 8)
    return None


def settled_after(mark, make, release):
    """A condition: the index of the line where the release of a key (scan code byte
    `release`) was given to the PC after its last make since line `mark`, once the PC has
    read its port twice more (so the last frame that can show the make has been sent)."""

    def condition(lines):
        last_make = None
        for i in range(mark, len(lines)):
            kind, _, fields = lines[i]
            if kind == "key" and fields[0] == make:
                last_make = i
        if last_make is None:
            return None
        for i in range(last_make, len(lines)):
            kind, _, fields = lines[i]
            if kind == "key" and fields[0] == release:
                reads = sum(1 for k, _, _ in lines[i + 1:] if k == "read")
                return i if reads >= 2 else None
        return None

    return condition


def frame_moves(lines, start, end):
    """(moment, position) of each frame from line `start` to `end` that moved the viewer,
    from the position of the last frame before `start`."""
    position = None
    for kind, _, fields in lines[:start]:
        if kind == "frame" and log_position(fields) is not None:
            position = log_position(fields)
    moves = []
    for kind, t, fields in lines[start:end]:
        if kind != "frame":
            continue
        now = log_position(fields)
        if now is not None and now != position:
            moves.append((t, now - position if position is not None else 0))
            position = now
    return position, moves


def reads_between(lines, start, end):
    return sum(1 for kind, _, _ in lines[start:end] if kind == "read")


def key_index(lines, start, key):
    for i in range(start, len(lines)):
        if lines[i][0] == "key" and lines[i][2][0] == key:
            return i
    return None


# --- the X server and the terminal ------------------------------------------------------------

def run(command, timeout=10, check=True, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout, **kwargs)
    if check and result.returncode != 0:
        raise Failure(f"{command[0]} failed: {result.stderr.decode(errors='replace').strip()}")
    return result


def start_xvfb(work):
    for display in range(140 + os.getpid() % 50, 400):
        if os.path.exists(f"/tmp/.X{display}-lock") or os.path.exists(f"/tmp/.X11-unix/X{display}"):
            continue
        log_file = open(os.path.join(work, "xvfb.log"), "w")
        server = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1600x1200x24",
                                   "-nolisten", "tcp", "-noreset"],
                                  stdout=log_file, stderr=subprocess.STDOUT,
                                  start_new_session=True)
        end = time.monotonic() + 10
        while time.monotonic() < end and server.poll() is None:
            probe = subprocess.run(["xdotool", "getdisplaygeometry"],
                                   env=dict(os.environ, DISPLAY=f":{display}"),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                return server, f":{display}"
            time.sleep(0.05)
        stop(server)
    raise Failure("Xvfb did not start")


def stop(process):
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(timeout=3)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=3)


class Session:
    def __init__(self, name, setup, work, env, reader):
        self.name, self.setup, self.work, self.env = name, setup, work, env
        self.process = None
        self.window = None
        self.grid = None
        self.frames = FrameLog(os.path.join(work, "frames.log"))
        inner = [sys.executable, os.path.join(HERE, "inside.py"), work, reader]
        command = [part.replace("{work}", work) for part in setup["command"]]
        if setup.get("joined"):
            command = command + [" ".join(inner)]
        else:
            command = command + inner
        self.command = command

    def start(self):
        self.process = subprocess.Popen(self.command, env=self.env, cwd=self.work,
                                        stdout=open(os.path.join(self.work, "terminal.log"), "w"),
                                        stderr=subprocess.STDOUT, start_new_session=True)
        end = time.monotonic() + 20
        while time.monotonic() < end:
            if self.process.poll() is not None:
                raise CannotStart(f"it ended at once (status {self.process.returncode}): "
                                  f"{self.output_tail()}")
            found = run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                        check=False, env=self.env)
            windows = found.stdout.split()
            if windows:
                self.window = windows[-1].decode()
                break
            time.sleep(0.1)
        if not self.window:
            raise CannotStart(f"no window appeared in 20 s: {self.output_tail()}")
        run(["xdotool", "mousemove", "--window", self.window, "20", "20"], env=self.env)
        run(["xdotool", "windowfocus", self.window], env=self.env, check=False)

    def output_tail(self):
        """The last lines the terminal wrote, for a report."""
        try:
            with open(os.path.join(self.work, "terminal.log"), errors="replace") as f:
                lines = [line.strip() for line in f if line.strip()]
        except OSError:
            return "no output"
        return " / ".join(lines[-3:]) or "no output"

    def picture(self):
        shot = run(["import", "-window", self.window, "-depth", "8", "ppm:-"], env=self.env,
                   timeout=10)
        return read_ppm(shot.stdout)

    def key(self, name, action="key"):
        run(["xdotool", action, name], env=self.env)

    def fit(self):
        """Brings a terminal that takes no size in cells to 80x25 by resizing its window, from
        the size inside.py reports; then lets inside.py go on."""
        sized = os.path.join(self.work, "sized")
        if not self.setup.get("fit"):
            open(sized, "w").close()
            return
        want_columns, want_rows = self.setup["size"]
        end = time.monotonic() + 20
        last = None
        cell = None
        while time.monotonic() < end:
            try:
                with open(os.path.join(self.work, "size")) as f:
                    columns, rows = (int(v) for v in f.read().split())
            except (FileNotFoundError, ValueError):
                time.sleep(0.05)
                continue
            geometry = run(["xdotool", "getwindowgeometry", "--shell", self.window],
                           env=self.env).stdout.decode()
            fields = dict(line.split("=", 1) for line in geometry.split())
            width, height = int(fields["WIDTH"]), int(fields["HEIGHT"])
            if (columns, rows) == (want_columns, want_rows):
                open(sized, "w").close()
                log(f"  window fitted to {columns}x{rows} cells ({width}x{height} pixels)")
                return
            if last and last[0] != columns and last[1] != rows:
                cell = ((width - last[2]) / (columns - last[0]),
                        (height - last[3]) / (rows - last[1]))
            if (columns, rows, width, height) != (last or (0, 0, 0, 0))[:4] or cell is None:
                step = cell or (width / columns, height / rows)
                run(["xdotool", "windowsize", self.window,
                     str(int(width + (want_columns - columns) * step[0] + step[0] / 2)),
                     str(int(height + (want_rows - rows) * step[1] + step[1] / 2))],
                    env=self.env)
                last = (columns, rows, width, height)
            time.sleep(0.3)
        raise Failure(f"the window of {self.name} could not be fitted to "
                      f"{want_columns}x{want_rows} cells")

    def find_grid(self):
        """Finds the marker cells that inside.py draws and from them the cell grid."""
        columns, rows = self.setup["size"]
        end = time.monotonic() + 20
        while time.monotonic() < end:
            picture = self.picture()
            red = bounds(picture, lambda r, g, b: r > 200 and g < 60 and b < 60)
            blue = bounds(picture, lambda r, g, b: b > 200 and r < 60 and g < 60)
            if red and blue:
                cw = red[2] - red[0]
                ch = red[3] - red[1]
                if (cw > 2 and ch > 4 and blue[2] - red[0] == cw * columns and
                        blue[3] - red[1] == ch * rows):
                    self.grid = Grid(red[0], red[1], cw, ch, columns, rows)
                    log(f"  cells of {cw}x{ch} pixels at ({red[0]}, {red[1]}), "
                        f"{columns}x{rows}")
                    return
            time.sleep(0.1)
        raise Failure("the marker cells did not show (or not on a grid of whole cells)")


class HeldKeys:
    """Presses and releases keys through the XTEST extension (the library xdotool uses),
    each followed by a round trip to the server: when a call returns, the server has taken
    the event, so the moment taken then is the key's own, within the round trip's time
    (xdotool's run as a process would add its start and exit)."""

    def __init__(self, display):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.display = x11.XOpenDisplay(display.encode())
        if not self.display:
            raise Failure(f"cannot open the display {display} for XTEST")

    def send(self, name, down):
        """Presses (down) or releases key `name`; the moment after the server took it."""
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if code == 0:
            raise Failure(f"no key code for {name}")
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XSync(self.display, 0)
        return time.monotonic()

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None


def bounds(picture, wanted):
    """The bounding box (x0, y0, x1, y1), exclusive, of the pixels `wanted` picks, looked
    for on every second pixel and then made exact."""
    p = picture.pixels
    xs, ys = [], []
    for y in range(0, picture.height, 2):
        row = y * picture.width
        for x in range(0, picture.width, 2):
            i = (row + x) * 3
            if wanted(p[i], p[i + 1], p[i + 2]):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    while x0 > 0 and wanted(*picture.at(x0 - 1, y0)):
        x0 -= 1
    while y0 > 0 and wanted(*picture.at(x0, y0 - 1)):
        y0 -= 1
    while x1 + 1 < picture.width and wanted(*picture.at(x1 + 1, y1)):
        x1 += 1
    while y1 + 1 < picture.height and wanted(*picture.at(x1, y1 + 1)):
        y1 += 1
    return x0, y0, x1 + 1, y1 + 1


def write_terminal_config(home):
    """The settings of the terminals that take them only from a file: qterminal's font,
    without its menu, tab bar and scroll bar; a directory for screen's sockets."""
    config = os.path.join(home, ".config", "qterminal.org")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "qterminal.ini"), "w") as f:
        f.write("[General]\n"
                f"fontFamily={FONT}\nfontSize=11\n"
                "MenuVisible=false\nHideTabBarWithOneTab=true\nScrollbarPosition=0\n"
                "TerminalMargin=0\nAskOnExit=false\nSaveSizeOnExit=false\n"
                "SavePosOnExit=false\nshowTerminalSizeHint=false\n")
    os.makedirs(os.path.join(home, "screens"), mode=0o700, exist_ok=True)


def terminal_version(setup):
    """The terminal's Debian package version, for the log."""
    binary = shutil.which(setup["binary"])
    if binary is None:
        return "version unknown"
    owner = run(["dpkg-query", "-S", os.path.realpath(binary)], check=False)
    package = owner.stdout.decode(errors="replace").split(":")[0].strip()
    if not package:
        return "version unknown"
    version = run(["dpkg-query", "-W", "-f=${Version}", package], check=False)
    return f"{package} {version.stdout.decode(errors='replace').strip()}"


# --- the tour ---------------------------------------------------------------------------------

def wait_for_screen(session, expected, what, seconds=15, rows=range(25)):
    """Waits until the terminal shows `expected` (within the tolerances) and the reader has
    finished drawing it; returns its cells."""
    end = time.monotonic() + seconds
    best = None
    previous = None
    while True:
        # Asked before the picture is taken: the picture is then of the frames sent.
        quiet = session.frames.quiet(QUIET_SECONDS)
        picture = session.picture()
        cells = session.grid.pc_cells(picture)
        off = compare(cells, expected, rows)
        if best is None or len(off) < len(best[0]):
            best = (off, picture)
        # Matched, the same as the picture before and no frame sent for a while: a fade has
        # ended and the program waits for its key.
        if len(off) <= CELLS_OFF_ALLOWED * 80 * len(rows) and cells == previous and quiet:
            worst = max(max(abs(a - b) for a, b in zip(cells[r][c], expected[r][c]))
                        for r in rows for c in range(80))
            log(f"  {what}: {80 * len(rows) - len(off)} of {80 * len(rows)} cells match "
                f"(the largest difference of a cell's mean colour {worst:.0f})")
            return picture, cells
        previous = cells
        if time.monotonic() > end:
            break
        time.sleep(0.05)
    off = best[0]
    if len(off) <= CELLS_OFF_ALLOWED * 80 * len(rows):
        raise Failure(f"{what}: shown, but the reader went on sending frames "
                      f"(none {QUIET_SECONDS} s apart)")
    sample = ", ".join(f"row {r + 1} col {c + 1}: {fmt(s)} for {fmt(e)}" for r, c, s, e in off[:6])
    raise Failure(f"{what}: {len(off)} of {80 * len(rows)} cells off ({sample})")


def fmt(colour):
    return "#%02x%02x%02x" % tuple(int(round(v)) for v in colour)


def surround_check(session, picture, colour0):
    grid = session.grid
    if grid.columns == 80 and grid.rows == 25:
        return
    wrong = []
    for r in range(grid.rows):
        for c in range(grid.columns):
            inside = grid.top <= r < grid.top + 25 and grid.left <= c < grid.left + 80
            if inside:
                continue
            shown = grid.cell_mean(picture, c, r)
            if not close(shown, colour0, 24):
                wrong.append((r, c, shown))
    if wrong:
        r, c, shown = wrong[0]
        raise Failure(f"the surround: {len(wrong)} cells not in PC colour 0 {fmt(colour0)} "
                      f"(row {r + 1} col {c + 1}: {fmt(shown)})")
    log("  the surround of the PC's screen is in its colour 0")


def settle(session, palette, moved_from=None, seconds=3):
    """The viewer's position once it has stopped moving (two reads in a row agree). With
    `moved_from`, a move away from that position is waited for first (for a while: a key
    that moves nothing ends the wait too), so that a busy machine's slow delivery of a key
    does not read as no move."""
    end = time.monotonic() + seconds
    if moved_from is not None:
        until = time.monotonic() + 1.5
        while time.monotonic() < until:
            position = decode_position(position_cells(session, session.picture()), palette)
            if position is not None and position != moved_from:
                break
            time.sleep(0.03)
    last = None
    while time.monotonic() < end:
        position = decode_position(position_cells(session, session.picture()), palette)
        if position is not None and position == last:
            return position
        last = position
        time.sleep(0.12)
    raise Failure("the viewer did not come to rest")


def too_small(session, work):
    """A terminal of 80x24: one that grows when asked shows the reader at 80x25; one that does
    not shows the notice, takes keys that move nothing, and is then made 80x25 by hand."""
    frames = FrameLog(os.path.join(work, "frames.log"))
    grid = session.grid
    if session.setup["small"] == "grows":
        end = time.monotonic() + 10
        while session.picture().height < grid.y0 + 25 * grid.ch:
            if time.monotonic() > end:
                raise Failure("the terminal did not grow to 80x25 when asked")
            time.sleep(0.05)
        grid.rows, grid.top = 25, 0
        log("  asked to grow, the window did: the reader's screen is looked for at 80x25")
        return
    frames.wait(lambda lines: True if lines else None, "the reader's start", seconds=10)
    time.sleep(1.0)  # the probes, the wait for a growth that does not come
    frames.update()
    if any(kind == "frame" for kind, _, _ in frames.lines):
        raise Failure("the reader drew its screen in a terminal of 80x24")
    picture = session.picture()
    lit = sum(1 for c in range(40) if max(grid.cell_mean(picture, c, 0)) > 100)
    if lit < 20:
        raise Failure("no notice on the first row")
    log(f"  80x24: the notice shows ({lit} of the first 40 cells lit), no frame drawn")
    # Keys that would leave the intro and the main menu, were they acted on.
    for key in ("Return", "Down", "Return", "Escape"):
        session.key(key)
        time.sleep(0.2)
    frames.update()
    pressed = [fields[0] for kind, _, fields in frames.lines if kind == "key" and
               int(fields[0], 16) < 0x80 and fields[0] != "e0"]
    if pressed:
        raise Failure(f"keys under the notice reached the PC: {pressed}")
    geometry = run(["xdotool", "getwindowgeometry", "--shell", session.window],
                   env=session.env).stdout.decode()
    fields = dict(line.split("=", 1) for line in geometry.split())
    run(["xdotool", "windowsize", session.window, fields["WIDTH"],
         str(int(fields["HEIGHT"]) + grid.ch)], env=session.env)
    grid.rows, grid.top = 25, 0
    log("  4 keys typed under the notice, none given to the PC; the window made 80x25")


def tour(session, shots, work):
    session.fit()
    session.find_grid()
    open(os.path.join(work, "go"), "w").close()
    if session.setup.get("small"):
        too_small(session, work)
    picture, _ = wait_for_screen(session, shots["intro"], "intro", seconds=15)
    surround_check(session, picture, shots["colour0"])
    session.key("Return")
    wait_for_screen(session, shots["menu"], "main menu")
    session.key("Return")
    picture, cells = wait_for_screen(session, shots["news"], "news")
    surround_check(session, picture, shots["colour0"])
    palette = shots["codes"]
    position = settle(session, palette)
    if position != 0:
        raise Failure(f"the news opened at row {position}, not 0")

    frames = session.frames
    frames.update()
    failures = []

    # Taps: each is one row, moved by one frame; the make is seen by exactly one read of the
    # keyboard port (the reads between the make and the release given to the PC).
    taps = []
    for _ in range(4):
        # At a person's pace: arrivals of one key closer than this are auto-repeat to a
        # legacy terminal's reader.
        time.sleep(TAP_SPACING)
        mark = len(frames.lines)
        session.key("Down")
        done = frames.wait(settled_after(mark, DOWN_MAKE, DOWN_BREAK), "the release of a tap")
        make = key_index(frames.lines, mark, DOWN_MAKE)
        now, moves = frame_moves(frames.lines, mark, len(frames.lines))
        rows = now - position if now is not None else 0
        taps.append((rows, len(moves), reads_between(frames.lines, make, done)))
        position = now
    shown = settle(session, palette)
    if shown != position:
        failures.append(f"after the taps the terminal shows row {shown}, "
                        f"the frames row {position}")
    log(f"  4 taps of Down (rows moved, frames that moved, reads that saw the make): {taps}")

    releases = []
    keys = HeldKeys(session.env["DISPLAY"])
    for key, make, breaks in (("Down", DOWN_MAKE, DOWN_BREAK), ("Up", "48", "c8")):
        mark = len(frames.lines)
        keys.send(key, True)
        time.sleep(HOLD_SECONDS)
        let_go = keys.send(key, False)
        done = frames.wait(settled_after(mark, make, breaks), "the release of a held key")
        lines = frames.lines
        _, moves = frame_moves(lines, mark, len(lines))
        held = sum(1 for t, _ in moves if t <= let_go)
        shown_after = sum(1 for t, _ in moves if t > let_go)
        # What the reader was told and when: the terminal's bytes while the key was held (its
        # auto-repeat) and the release given to the PC.
        inputs = [t for kind, t, _ in lines[mark:done] if kind == "input"]
        gaps = [b - a for a, b in zip(inputs, inputs[1:])][-20:]
        interval = sorted(gaps)[len(gaps) // 2] if gaps else 0.0
        last_input = inputs[-1] if inputs else let_go
        # The moment the release can be known. A terminal that reports releases tells it at
        # the key-up. A legacy one only stops repeating: nothing can tell the release before
        # the repeat that does not come was due, up to one interval after the key-up.
        known = let_go if session.setup.get("releases") else max(let_go, last_input + interval)
        # One row is one read of the keyboard port that found the make (the viewer moves a
        # row for it, shown by the next frame); rows after the release are such reads after
        # it, before the release was given to the PC.
        after = sum(1 for kind, t, _ in lines[mark:done] if kind == "read" and t > known)
        releases.append((held, after))
        log(f"  held {key} {HOLD_SECONDS} s: {held} rows shown while held; {after} rows read "
            f"after the release, {shown_after} shown after the key-up; terminal input every "
            f"{interval * 1000:.1f} ms, the last {(last_input - let_go) * 1000:+.1f} ms from "
            f"the key-up; the release known {(known - let_go) * 1000:+.1f} ms, given to the "
            f"PC {(lines[done][1] - let_go) * 1000:+.1f} ms from it")
        position, _ = frame_moves(lines, len(lines), len(lines))
    keys.close()
    shown = settle(session, palette)
    if shown != position:
        failures.append(f"after the holds the terminal shows row {shown}, "
                        f"the frames row {position}")
    # The scrolls spanned the terminal's width: what came in beside the screen is the border.
    surround_check(session, session.picture(), shots["colour0"])

    if any(t != (1, 1, 1) for t in taps):
        failures.append(f"taps (rows, frames, reads that saw the make) were {taps}")
    if any(held < 10 for held, _ in releases):
        failures.append(f"a held key scrolled only {releases}")
    if any(after > RUN_ON_ALLOWED for _, after in releases):
        failures.append(f"the viewer ran on after the release: {releases}")

    session.key("Escape")  # leave the news
    wait_for_screen(session, shots["menu"], "main menu again")
    session.key("Escape")  # The End: the farewell article
    wait_for_screen(session, shots["leaving"], "farewell article")
    session.key("Escape")  # leave it: the farewell screen
    wait_for_screen(session, shots["farewell"], "farewell screen")
    time.sleep(1.2)  # the screen waits a second before it takes a key
    session.key("Return")
    end = time.monotonic() + 15
    after_path = os.path.join(work, "after.json")
    while not os.path.exists(after_path) and time.monotonic() < end:
        time.sleep(0.1)
    if not os.path.exists(after_path):
        raise Failure("the reader did not end")
    with open(os.path.join(work, "status")) as f:
        status = int(f.read())
    with open(os.path.join(work, "before.json")) as f:
        before = json.load(f)
    with open(after_path) as f:
        after = json.load(f)
    open(os.path.join(work, "end"), "w").close()
    if status != 0:
        failures.append(f"exit status {status}")
    # The margins of the whole screen read the same at any height.
    for answers in (before, after):
        if answers.get("margins") == f"1;{(answers.get('size') or [0, 0])[1]}":
            answers["margins"] = "the whole screen"
    for key in ("colours", "modes", "margins", "keyboardFlags"):
        if before[key] != after[key]:
            failures.append(f"{key} before {before[key]} and after {after[key]}")
    if session.setup.get("small") == "grows" and after.get("size") != [80, 24]:
        failures.append(f"the terminal is {after.get('size')} after the end, not 80x24")
    if after["cursor"] != [2, 1]:
        failures.append(f"the cursor ended at {after['cursor']}, not row 2, column 1")
    log(f"  after the end: {len(after['colours'])} colours reported and as before: "
        f"{before['colours'] == after['colours']}; modes {after['modes']}; "
        f"margins {after['margins']}; cursor {after['cursor']}")
    return failures


def sim_shots(sim, work):
    shots_dir = os.path.join(work, "sim")
    os.makedirs(shots_dir)
    script = os.path.join(work, "tour.txt")
    with open(script, "w") as f:
        f.write(SIM_SCRIPT)
    subprocess.run([sim, "--script", script, "--out", shots_dir, "--png"],
                   cwd=os.path.join(work, "issue"), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)
    shots = {}
    for name in ("intro", "menu", "news", "leaving", "farewell", "final"):
        shots[name] = sim_cells(read_png(os.path.join(shots_dir, name + ".png")))
    with open(os.path.join(shots_dir, "news.dac"), "rb") as f:
        dac = f.read()

    def colour(i):
        return [((v & 63) << 2) | ((v & 63) >> 4) for v in dac[i * 3:i * 3 + 3]]

    shots["colour0"] = colour(0)
    shots["codes"] = (colour(SYNC_ATTR >> 4), colour(ONE_ATTR >> 4), colour(ZERO_ATTR >> 4))
    return shots


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--terminal", required=True, choices=sorted(TERMINALS))
    parser.add_argument("--reader", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--keep", help="keep the work files (pictures, answers) here")
    args = parser.parse_args()
    args.reader, args.sim = os.path.abspath(args.reader), os.path.abspath(args.sim)
    setup = TERMINALS[args.terminal]
    inner_xterm = setup.get("tmux") or setup.get("screen")
    needed = [setup["binary"], "Xvfb", "xdotool", "import"] + (["xterm"] if inner_xterm else [])
    missing = [tool for tool in needed if shutil.which(tool) is None]
    if missing:
        log(f"SKIP: {args.terminal}: not installed here ({', '.join(missing)})")
        return SKIP

    work = tempfile.mkdtemp(prefix=f"textzine-{args.terminal}-")
    os.makedirs(os.path.join(work, "issue"))
    os.makedirs(os.path.join(work, "home"))
    write_issue(os.path.join(work, "issue"))
    with open(os.path.join(work, "tmux.conf"), "w") as f:
        f.write("set -g status off\n")
    with open(os.path.join(work, "screenrc"), "w") as f:
        f.write("startup_message off\n")
    write_terminal_config(os.path.join(work, "home"))
    server = session = None
    failures = []
    skipped = None
    try:
        shots = sim_shots(args.sim, work)
        server, display = start_xvfb(work)
        env = dict(os.environ, DISPLAY=display, HOME=os.path.join(work, "home"),
                   XDG_CONFIG_HOME=os.path.join(work, "home", ".config"),
                   XDG_RUNTIME_DIR=os.path.join(work, "home"),
                   TMUX_TMPDIR=os.path.join(work, "home"), TMPDIR=os.path.join(work, "home"),
                   SCREENDIR=os.path.join(work, "home", "screens"))
        for name in ("COLORTERM", "TMUX", "STY", "KONSOLE_VERSION", "VTE_VERSION", "WT_SESSION"):
            env.pop(name, None)
        if setup.get("gl"):
            env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        log(f"{args.terminal}: {' '.join(setup['command'][:1])} on {display} "
            f"({terminal_version(setup)})")
        session = Session(args.terminal, setup, work, env, args.reader)
        try:
            session.start()
        except CannotStart as e:
            skipped = str(e)
        if skipped is None:
            failures = tour(session, shots, work)
    except (Failure, subprocess.TimeoutExpired) as e:
        failures.append(str(e))
    finally:
        if session is not None:
            if failures and args.keep:
                try:
                    with open(os.path.join(work, "last.ppm"), "wb") as f:
                        f.write(run(["import", "-window", session.window, "-depth", "8", "ppm:-"],
                                    env=session.env, check=False).stdout)
                except Exception:
                    pass
            open(os.path.join(work, "end"), "w").close()
            stop(session.process)
        if setup.get("tmux") and server is not None:
            subprocess.run(["tmux", "-L", "textzine-matrix", "kill-server"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, TMUX_TMPDIR=os.path.join(work, "home")))
        if setup.get("screen") and server is not None:
            subprocess.run(["screen", "-S", "textzine-matrix", "-X", "quit"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, SCREENDIR=os.path.join(work, "home", "screens")),
                           timeout=10)
        stop(server)
        if args.keep:
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.copytree(work, args.keep, ignore=shutil.ignore_patterns("home"))
        shutil.rmtree(work, ignore_errors=True)
    if skipped is not None and not failures:
        log(f"SKIP: {args.terminal}: cannot start under Xvfb: {skipped}")
        return SKIP
    for failure in failures:
        log(f"FAIL: {args.terminal}: {failure}")
    if not failures:
        log(f"PASS: {args.terminal}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

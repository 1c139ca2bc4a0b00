"""Drawing kit for the reader's built-in ANSI art.

A picture is composed on two layers:

* a pixel layer of 80 x (2 * rows) half-cell pixels, each either a solid colour or a point on a
  shading ramp (a material and a brightness from 0 to 1);
* a cell layer on top of it for text, hand-placed characters and the logos (logo.py).

Rendering turns every pair of pixels stacked in one cell into one character: two pixels of the
same material and close brightness become a shade cell of the ramp (ordered dither between its
steps), anything else becomes a half block (DCh, DFh) or a full block in the pixels' solid
colours. The result is written as an ANSI art file with a SAUCE record that art editors open.

Colours are the PC's: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,
8 dark grey, 9 light blue, 10 light green, 11 light cyan, 12 light red, 13 light magenta,
14 yellow, 15 white. Backgrounds are 0-7 only: no attribute here sets bit 7.

Authoring-time only: the build reads the .ans files this writes, never this code.
"""

import math

SHADE_LIGHT, SHADE_MEDIUM, SHADE_DARK = 0xB0, 0xB1, 0xB2
FULL, LOWER, LEFT, RIGHT, UPPER = 0xDB, 0xDC, 0xDD, 0xDE, 0xDF
SPACE = 0x20

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def attr(fg, bg):
    assert 0 <= fg <= 15 and 0 <= bg <= 7, (fg, bg)
    return (bg << 4) | fg


class Ramp:
    """Shade steps from dark to bright. Each step is (character, foreground, background)."""

    def __init__(self, steps, dither=1.0):
        self.steps = steps
        self.dither = dither

    def index(self, v, x=0, y=0):
        n = len(self.steps)
        v = min(1.0, max(0.0, v))
        pos = v * (n - 1)
        if self.dither:
            pos += (BAYER4[y % 4][x % 4] / 16.0 - 0.47) * self.dither
        return int(min(n - 1, max(0, round(pos))))

    def cell(self, v, x=0, y=0):
        ch, fg, bg = self.steps[self.index(v, x, y)]
        return ch, attr(fg, bg)

    def solid(self, v):
        """The one colour a half-cell of brightness v shows."""
        ch, fg, bg = self.steps[self.index(v)]
        if ch == SPACE or ch == SHADE_LIGHT:
            return bg
        return fg


def ramp(*colours, shades=(SHADE_LIGHT, SHADE_MEDIUM, SHADE_DARK), dither=0.0):
    """A ramp through the colours in order, with shade steps between neighbours. Where the
    brighter colour cannot be a background (8-15), it is drawn as the foreground over the darker
    one; where the darker cannot be (both bright), the step is taken as a plain change."""
    steps = []

    def solid(c):
        return (SPACE, 7, c) if c < 8 else (FULL, c, 0)

    steps.append(solid(colours[0]))
    for a, b in zip(colours, colours[1:]):
        if a < 8:
            for s in shades:
                steps.append((s, b, a))
        elif b < 8:
            for s in reversed(shades):
                steps.append((s, a, b))
        steps.append(solid(b))
    return Ramp(steps, dither)


class Pixel:
    __slots__ = ("ramp", "v", "colour")

    def __init__(self, colour=None, ramp=None, v=0.0):
        self.colour = colour
        self.ramp = ramp
        self.v = v

    def solid(self):
        return self.colour if self.ramp is None else self.ramp.solid(self.v)


class Canvas:
    def __init__(self, rows, background=BLACK):
        self.rows = rows
        self.width = 80
        self.px = [[Pixel(background) for _ in range(80)] for _ in range(rows * 2)]
        self.cells = [[None] * 80 for _ in range(rows)]  # overrides: (char, attr)
        self.dots = {}  # (column, row) -> (char, attr), shown only where the cell stays black
        # Where a cell splits between two dark colours, this one (if either) is its background.
        self.prefer_background = None

    # -- pixel layer (x 0..79, y 0..2*rows-1) --
    def inside(self, x, y):
        return 0 <= x < 80 and 0 <= y < self.rows * 2

    def set(self, x, y, colour):
        if self.inside(x, y):
            self.px[y][x] = Pixel(colour)

    def shade(self, x, y, ramp, v):
        if self.inside(x, y):
            self.px[y][x] = Pixel(None, ramp, v)

    def get(self, x, y):
        return self.px[y][x] if self.inside(x, y) else None

    def fill_rect(self, x0, y0, x1, y1, colour):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, colour)

    # -- cell layer (column 1..80, row 1..rows, as on the screen) --
    def put(self, column, row, ch, a):
        if 1 <= column <= 80 and 1 <= row <= self.rows:
            if isinstance(ch, str):
                ch = ord(ch)
            self.cells[row - 1][column - 1] = (ch, a)

    def text(self, column, row, s, a):
        for i, ch in enumerate(s):
            self.put(column + i, row, ch, a)

    def fill_cells(self, c0, r0, c1, r1, ch, a):
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                self.put(c, r, ch, a)

    def clear_cells(self, c0, r0, c1, r1):
        """Plain blank cells (space, light grey on black) that nothing drawn later covers."""
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                if 1 <= c <= 80 and 1 <= r <= self.rows:
                    self.cells[r - 1][c - 1] = (SPACE, attr(LGREY, BLACK))

    # -- rendering --
    def render(self):
        out = []
        for r in range(self.rows):
            row = []
            for c in range(80):
                if self.cells[r][c] is not None:
                    row.append(self.cells[r][c])
                    continue
                top, bottom = self.px[2 * r][c], self.px[2 * r + 1][c]
                cell = self._cell(top, bottom, c, r)
                if (c + 1, r + 1) in self.dots and cell == (SPACE, attr(LGREY, BLACK)):
                    cell = self.dots[(c + 1, r + 1)]
                row.append(cell)
            out.append(row)
        return out

    def _cell(self, top, bottom, x, y):
        if top.ramp is not None and top.ramp is bottom.ramp and abs(top.v - bottom.v) < 0.3:
            return top.ramp.cell((top.v + bottom.v) / 2, x, y)
        t, b = top.solid(), bottom.solid()
        if t == b:
            return (SPACE, attr(LGREY, t)) if t < 8 else (FULL, attr(t, BLACK))
        if t == self.prefer_background:
            return (LOWER, attr(b, t))
        if b < 8:
            return (UPPER, attr(t, b))
        if t < 8:
            return (LOWER, attr(b, t))
        # Two bright colours: one of them must become a background, so the one that changes
        # least (white to light grey) gives way; otherwise the lower one on its dark
        # counterpart.
        if t == WHITE:
            return (LOWER, attr(b, LGREY))
        if b == WHITE:
            return (UPPER, attr(t, LGREY))
        return (UPPER, attr(t, b - 8))


# -- shapes --------------------------------------------------------------------------------

def disc(canvas, cx, cy, radius, paint, aspect=1.0):
    """Calls paint(x, y, d) for every pixel inside a circle; d is 0 at the centre, 1 at the rim.
    Pixels are square, so aspect 1 gives a round disc."""
    for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
        for x in range(int(cx - radius * aspect) - 1, int(cx + radius * aspect) + 2):
            dx = (x + 0.5 - cx) / aspect
            dy = y + 0.5 - cy
            d = math.hypot(dx, dy) / radius
            if d <= 1.0 and canvas.inside(x, y):
                paint(x, y, d)


def polygon(canvas, points, paint):
    """Fills a polygon (pixel coordinates), calling paint(x, y)."""
    ys = [p[1] for p in points]
    for y in range(int(min(ys)), int(max(ys)) + 1):
        yc = y + 0.5
        xs = []
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 <= yc < y1) or (y1 <= yc < y0):
                xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for a, b in zip(xs[::2], xs[1::2]):
            for x in range(int(math.ceil(a - 0.5)), int(math.floor(b - 0.5)) + 1):
                if canvas.inside(x, y):
                    paint(x, y)


def hash01(x, y, seed=0):
    """A repeatable pseudo-random number in [0, 1) for a pixel."""
    n = (x * 374761393 + y * 668265263 + seed * 1442695041) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65536.0


# -- output --------------------------------------------------------------------------------

ANSI_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour -> ANSI colour number (its own inverse)


def sauce_string(text, width):
    data = text.encode("cp437")[:width]
    return data + b" " * (width - len(data))


def write_ans(path, cells, title, author="kRuSh", group="ZiRKO", date="20261222"):
    """Writes the cells as ANSI art: SGR colour changes, full rows wrap by themselves, shorter
    rows end with CR LF; then the EOF mark and a SAUCE record (80 columns, the row count)."""
    rows = len(cells)
    out = bytearray(b"\x1b[0m")
    current = attr(LGREY, BLACK)
    for r, row in enumerate(cells):
        last = 79
        while last >= 0 and row[last] == (SPACE, attr(LGREY, BLACK)):
            last -= 1
        for c in range(last + 1):
            ch, a = row[c]
            assert ch not in (0, 0x09, 0x0A, 0x0D, 0x1A, 0x1B), (path, r + 1, c + 1, ch)
            assert a & 0x80 == 0
            if a != current:
                sgr = "\x1b[0;"
                if a & 0x08:
                    sgr += "1;"
                sgr += "3%d;4%dm" % (ANSI_ORDER[a & 7], ANSI_ORDER[(a >> 4) & 7])
                out += sgr.encode("ascii")
                current = a
            out.append(ch)
        if last < 79:
            out += b"\r\n"
    out += b"\x1b[0m"
    size = len(out)
    out.append(0x1A)
    sauce = bytearray(b"SAUCE00")
    sauce += sauce_string(title, 35) + sauce_string(author, 20) + sauce_string(group, 20)
    sauce += date.encode("ascii")[:8]
    sauce += size.to_bytes(4, "little")
    sauce += bytes([1, 1])  # character data, ANSi
    sauce += (80).to_bytes(2, "little") + rows.to_bytes(2, "little")
    sauce += (0).to_bytes(2, "little") * 2
    sauce += bytes([0, 0])  # no comments, no flags
    sauce += bytes(22)
    assert len(sauce) == 128
    out += sauce
    with open(path, "wb") as f:
        f.write(out)

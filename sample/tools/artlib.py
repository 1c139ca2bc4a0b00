"""Authoring helpers for the ZiRKO sample issue: a canvas of 80-column CP437 cells, an ANSI
writer with a SAUCE record, a converter from a sampled scene to block and shade characters,
and a PNG renderer with the VGA font and palette for looking at the result.

Standard library only. The generated .ans files are the editable sources of the issue; these
scripts are run by hand when the art changes, never by the build."""

import gzip
import struct
import zlib

WIDTH = 80

# The VGA's 16 text colours as the BIOS sets them up.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]

BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, LGREY = range(8)
DGREY, LBLUE, LGREEN, LCYAN, LRED, LMAGENTA, YELLOW, WHITE = range(8, 16)

FULL, LOWER, LEFT, RIGHT, UPPER = 0xDB, 0xDC, 0xDD, 0xDE, 0xDF
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2

# Bytes that cannot stand for themselves in an ANSI file.
UNPRINTABLE = {0x00, 0x09, 0x0A, 0x0D, 0x1A, 0x1B}


def Attr(fg, bg=0):
    return (bg << 4) | fg


class Canvas:
    """Rows of 80 (character, attribute) cells."""

    def __init__(self, rows, ch=0x20, attr=0x07):
        self.rows = rows
        self.cells = [[(ch, attr)] * WIDTH for _ in range(rows)]

    def Grow(self, rows):
        while self.rows < rows:
            self.cells.append([(0x20, 0x07)] * WIDTH)
            self.rows += 1

    def Put(self, x, y, ch, attr):
        if 0 <= x < WIDTH and 0 <= y:
            self.Grow(y + 1)
            if isinstance(ch, str):
                ch = Cp437(ch)[0]
            self.cells[y][x] = (ch, attr)

    def Text(self, x, y, text, attr):
        data = Cp437(text) if isinstance(text, str) else text
        for i, b in enumerate(data):
            self.Put(x + i, y, b, attr)

    def Fill(self, x, y, w, h, ch, attr):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.Put(xx, yy, ch, attr)

    def Blit(self, other, x, y, transparent=False):
        for yy in range(other.rows):
            for xx in range(WIDTH):
                cell = other.cells[yy][xx]
                if transparent and cell[0] == 0x20 and cell[1] >> 4 == 0:
                    continue
                self.Put(x + xx, y + yy, cell[0], cell[1])


def Cp437(text):
    # Strings hold CP437 bytes as the characters U+0000 to U+00FF.
    return text.encode('latin-1')


# ---------------------------------------------------------------------------------------------
# ANSI output

SGR_ORDER = [0, 4, 2, 6, 1, 5, 3, 7]  # PC colour -> ANSI colour number


def WriteAnsi(canvas, path, title, author, group='ZiRKO', date='19960614', comments=()):
    out = bytearray()
    fg, bg, bold = None, None, None
    for row in canvas.cells:
        last = WIDTH
        while last > 0 and row[last - 1] == (0x20, 0x07):
            last -= 1
        for ch, attr in row[:last]:
            if ch in UNPRINTABLE:
                raise ValueError('character %02Xh cannot stand in ANSI art' % ch)
            if attr & 0x80:
                raise ValueError('blink bit in attribute %02Xh' % attr)
            f, b = attr & 7, (attr >> 4) & 7
            br = bool(attr & 8)
            if (f, b, br) != (fg, bg, bold):
                parts = []
                if bold and not br:
                    parts.append('0')
                    fg, bg = 7, 0
                if br and not bold:
                    parts.append('1')
                if f != fg or '0' in parts:
                    parts.append(str(30 + SGR_ORDER[f]))
                if b != bg or ('0' in parts and b != 0):
                    parts.append(str(40 + SGR_ORDER[b]))
                out += b'\x1b[' + ';'.join(parts).encode() + b'm'
                fg, bg, bold = f, b, br
            out.append(ch)
        if last < WIDTH:
            out += b'\r\n'
    out += b'\x1b[0m'
    out.append(0x1A)
    out += Sauce(title, author, group, date, len(out) - 1, canvas.rows, comments)
    with open(path, 'wb') as f:
        f.write(out)


def Field(text, size):
    data = Cp437(text)[:size]
    return data + b' ' * (size - len(data))


def Sauce(title, author, group, date, size, rows, comments):
    block = b''
    if comments:
        block = b'COMNT' + b''.join(Field(c, 64) for c in comments)
    record = (b'SAUCE00' + Field(title, 35) + Field(author, 20) + Field(group, 20) +
              Field(date, 8) + struct.pack('<IBBHHHHBB', size, 1, 1, WIDTH, rows, 0, 0,
                                           len(comments), 0) + b'\0' * 22)
    assert len(record) == 128
    return block + record


# ---------------------------------------------------------------------------------------------
# Scenes to cells. A scene is sampled on a grid of two samples across and two down per cell
# (quarters of the 9x16 cell); each sample is an RGB colour and a set of colours allowed for it.

def Dist(a, b):
    # Weighted for how the eye sees the three channels.
    dr, dg, db = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db


def Mix(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t)


# What each drawing character shows in the four quarters (TL, TR, BL, BR): the weight of the
# foreground colour.
SHAPES = [
    (0x20, (0, 0, 0, 0), 0),
    (FULL, (1, 1, 1, 1), 0),
    (UPPER, (1, 1, 0, 0), 0),
    (LOWER, (0, 0, 1, 1), 0),
    (LEFT, (1, 0, 1, 0), 1),
    (RIGHT, (0, 1, 0, 1), 1),
    (LIGHT, (0.25,) * 4, 2),
    (MEDIUM, (0.5,) * 4, 2),
    (DARK, (0.75,) * 4, 2),
]


def ConvertCell(quads, allowed, shapePenalty=(0, 4000, 2000), useShades=True, useSides=True):
    """quads: four RGB targets. allowed: colour numbers that may be used. Returns (ch, attr)."""
    best = None
    fgs = sorted(allowed)
    bgs = [c for c in fgs if c < 8] or [0]
    for ch, weights, kind in SHAPES:
        if kind == 1 and not useSides:
            continue
        if kind == 2 and not useShades:
            continue
        pen = shapePenalty[kind]
        for bg in bgs:
            pb = PALETTE[bg]
            if ch == 0x20:
                e = sum(Dist(q, pb) for q in quads) + pen
                if best is None or e < best[0]:
                    best = (e, ch, Attr(7, bg) if bg == 0 else Attr(bg, bg))
                continue
            for fg in fgs:
                if fg == bg:
                    continue
                pf = PALETTE[fg]
                e = pen
                for q, w in zip(quads, weights):
                    e += Dist(q, Mix(pb, pf, w))
                if best is None or e < best[0]:
                    best = (e, ch, Attr(fg, bg))
    _, ch, attr = best
    if ch == FULL and (attr & 15) < 8:
        # A solid dark colour reads the same as a space on that background; keep the full
        # block, since editors show it the same and it survives a background change.
        pass
    return ch, attr


def RenderScene(rows, sample, allowedAt, supersample=2, **options):
    """sample(x, y) -> RGB for x in [0, 160), y in [0, 2*rows) in quarter-cell units (floats).
    allowedAt(cx, cy) -> set of colours for the cell. Returns a Canvas."""
    canvas = Canvas(rows)
    n = supersample
    for cy in range(rows):
        for cx in range(WIDTH):
            quads = []
            for qy in range(2):
                for qx in range(2):
                    r = g = b = 0.0
                    for sy in range(n):
                        for sx in range(n):
                            c = sample(cx * 2 + qx + (sx + 0.5) / n, cy * 2 + qy + (sy + 0.5) / n)
                            r += c[0]
                            g += c[1]
                            b += c[2]
                    quads.append((r / (n * n), g / (n * n), b / (n * n)))
            canvas.cells[cy][cx] = ConvertCell(quads, allowedAt(cx, cy), **options)
    return canvas


def Ramp(colours, t):
    """A colour along a ramp of palette numbers, t from 0 to 1."""
    t = max(0.0, min(1.0, t))
    pos = t * (len(colours) - 1)
    i = min(int(pos), len(colours) - 2)
    return Mix(PALETTE[colours[i]], PALETTE[colours[i + 1]], pos - i)


# ---------------------------------------------------------------------------------------------
# Looking at the result: a PNG with the VGA font, 9x16 cells.

_font = None


def LoadFont(path='/usr/share/consolefonts/default8x16.psf.gz'):
    global _font
    if _font:
        return _font
    data = gzip.open(path).read()
    assert data[0:2] == b'\x36\x04'
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = {}
    if mode & 2:
        pos = 4 + count * height
        for i in range(count):
            while pos + 1 < len(data):
                (u,) = struct.unpack_from('<H', data, pos)
                pos += 2
                if u == 0xFFFF:
                    break
                if u == 0xFFFE:
                    continue
                table.setdefault(u, i)
    cp = {}
    for b in range(256):
        u = ord(bytes([b]).decode('cp437')) if b >= 0x20 else None
        cp[b] = glyphs[table.get(u, b)] if u is not None and u in table else glyphs[b]
    _font = (cp, height)
    return _font


def RenderPng(cells, path, blink=False):
    font, height = LoadFont()
    rows = len(cells)
    w, h = WIDTH * 9, rows * height
    raw = bytearray()
    for y in range(rows):
        for line in range(height):
            raw.append(0)
            for x in range(WIDTH):
                ch, attr = cells[y][x]
                fg = PALETTE[attr & 15]
                bg = PALETTE[(attr >> 4) & (15 if blink else 7)]
                bits = font[ch][line]
                for px in range(9):
                    if px < 8:
                        on = bits & (0x80 >> px)
                    else:
                        on = (bits & 1) if 0xC0 <= ch <= 0xDF else 0
                    raw += bytes(fg if on else bg)
    def Chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data))
    png = b'\x89PNG\r\n\x1a\n' + Chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
    png += Chunk(b'IDAT', zlib.compress(bytes(raw), 6)) + Chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def ReadIssue(path):
    """The records of an ARTICLES.DAT: (title, byline, category, rows of cells)."""
    data = open(path, 'rb').read()
    tag = bytes([0x54, 0x31, 0x91, 0xEB, 0x94, 0x88, 0xA3, 0x35, 0x56])
    out = []
    pos = 0
    while pos + 84 <= len(data) and data[pos:pos + 9] == tag:
        rec = data[pos:pos + 84]
        title = rec[10:10 + rec[9]].decode('cp437')
        byline = rec[41:41 + rec[40]].decode('cp437')
        category = rec[75]
        offset, length = struct.unpack_from('<ii', rec, 76)
        body = data[offset:offset + length]
        rows = [[(body[r * 160 + c * 2], body[r * 160 + c * 2 + 1]) for c in range(WIDTH)]
                for r in range(length // 160)]
        out.append((title, byline, category, rows))
        pos += 84
    return out

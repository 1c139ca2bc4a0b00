"""A chunky 7-pixel block letter font for headings and logos, and the step from a grid of
coloured half-cell pixels to block characters."""

from artlib import Canvas, WIDTH, FULL, UPPER, LOWER, Attr

GLYPHS = {
    'A': """.####.|##..##|##..##|######|##..##|##..##|##..##""",
    'B': """#####.|##..##|##..##|#####.|##..##|##..##|#####.""",
    'C': """.#####|##....|##....|##....|##....|##....|.#####""",
    'D': """#####.|##..##|##..##|##..##|##..##|##..##|#####.""",
    'E': """######|##....|##....|#####.|##....|##....|######""",
    'F': """######|##....|##....|#####.|##....|##....|##....""",
    'G': """.#####|##....|##....|##.###|##..##|##..##|.#####""",
    'H': """##..##|##..##|##..##|######|##..##|##..##|##..##""",
    'I': """##|##|##|##|##|##|##""",
    'J': """....##|....##|....##|....##|....##|##..##|.####.""",
    'K': """##..##|##.##.|####..|###...|####..|##.##.|##..##""",
    'L': """##....|##....|##....|##....|##....|##....|######""",
    'M': """##...##|###.###|#######|##.#.##|##...##|##...##|##...##""",
    'N': """##..##|###.##|######|##.###|##..##|##..##|##..##""",
    'O': """.####.|##..##|##..##|##..##|##..##|##..##|.####.""",
    'P': """#####.|##..##|##..##|#####.|##....|##....|##....""",
    'Q': """.####.|##..##|##..##|##..##|##..##|##.##.|.##.##""",
    'R': """#####.|##..##|##..##|#####.|####..|##.##.|##..##""",
    'S': """.#####|##....|##....|.####.|....##|....##|#####.""",
    'T': """######|..##..|..##..|..##..|..##..|..##..|..##..""",
    'U': """##..##|##..##|##..##|##..##|##..##|##..##|.####.""",
    'V': """##..##|##..##|##..##|##..##|##..##|.####.|..##..""",
    'W': """##...##|##...##|##...##|##.#.##|#######|###.###|##...##""",
    'X': """##..##|##..##|.####.|..##..|.####.|##..##|##..##""",
    'Y': """##..##|##..##|##..##|.####.|..##..|..##..|..##..""",
    'Z': """######|....##|...##.|..##..|.##...|##....|######""",
    'i': """##|..|##|##|##|##|##""",
    '0': """.####.|##..##|##.###|######|###.##|##..##|.####.""",
    '1': """..##|.###|####|..##|..##|..##|..##""",
    '2': """.####.|##..##|....##|..###.|.##...|##....|######""",
    '3': """#####.|....##|....##|.####.|....##|....##|#####.""",
    '4': """##..##|##..##|##..##|######|....##|....##|....##""",
    '5': """######|##....|##....|#####.|....##|....##|#####.""",
    '6': """.####.|##....|##....|#####.|##..##|##..##|.####.""",
    '7': """######|....##|...##.|..##..|..##..|..##..|..##..""",
    '8': """.####.|##..##|##..##|.####.|##..##|##..##|.####.""",
    '9': """.####.|##..##|##..##|.#####|....##|....##|.####.""",
    '!': """##|##|##|##|##|..|##""",
    '.': """..|..|..|..|..|..|##""",
    ':': """..|##|##|..|##|##|..""",
    '-': """....|....|....|####|....|....|....""",
    "'": """##|##|..|..|..|..|..""",
    '?': """.####.|##..##|....##|..###.|..##..|......|..##..""",
    '#': """.#..#.|######|.#..#.|.#..#.|######|.#..#.|......""",
    '/': """.....##|....##.|...##..|..##...|.##....|##.....|.......""",
    ' ': """...|...|...|...|...|...|...""",
}

HEIGHT = 7


def Glyph(ch):
    g = GLYPHS.get(ch) or GLYPHS.get(ch.upper()) or GLYPHS[' ']
    return [row for row in g.split('|')]


def TextBitmap(text, spacing=1):
    """The text as rows of '#' and '.', HEIGHT rows."""
    rows = [''] * HEIGHT
    for n, ch in enumerate(text):
        g = Glyph(ch)
        for y in range(HEIGHT):
            rows[y] += g[y] + ('.' * spacing if n + 1 < len(text) else '')
    return rows


def TextWidth(text, spacing=1):
    return len(TextBitmap(text, spacing)[0])


def PixelsToCells(pixels, canvas, x0=0, y0=0):
    """pixels: rows of colour numbers (None for transparent) in half-cell units; row pairs make
    one text row. Draws them at column x0, text row y0. Where two bright colours meet in one
    cell the lower one is darkened, since the background takes colours 0-7 only."""
    height = len(pixels)
    width = max(len(r) for r in pixels) if pixels else 0
    for ty in range((height + 1) // 2):
        for x in range(width):
            top = pixels[2 * ty][x] if x < len(pixels[2 * ty]) else None
            bottom = None
            if 2 * ty + 1 < height and x < len(pixels[2 * ty + 1]):
                bottom = pixels[2 * ty + 1][x]
            if top is None and bottom is None:
                continue
            cx, cy = x0 + x, y0 + ty
            if not (0 <= cx < WIDTH):
                continue
            canvas.Grow(cy + 1)
            old = canvas.cells[cy][cx]
            if top is None or bottom is None:
                # Keep the other half of what is there when it is a plain background.
                under = (old[1] >> 4) & 7 if old[0] == 0x20 else 0
                if top is None:
                    top = under
                else:
                    bottom = under
            canvas.cells[cy][cx] = PairCell(top, bottom)


def PairCell(top, bottom):
    if top == bottom:
        return (0x20, 0x07) if top == 0 else (FULL, Attr(top))
    if bottom == 0:
        return (UPPER, Attr(top))
    if top == 0:
        return (LOWER, Attr(bottom))
    if bottom < 8:
        return (UPPER, Attr(top, bottom))
    if top < 8:
        return (LOWER, Attr(bottom, top))
    return (UPPER, Attr(top, bottom - 8))


def DrawHeading(canvas, text, x, y, colours, shadow=8, spacing=1):
    """Big letters, one colour per half-pixel row from `colours` (7 entries), with a drop
    shadow one pixel right and down. Returns the width in columns."""
    bitmap = TextBitmap(text, spacing)
    w = len(bitmap[0])
    pixels = [[None] * (w + 1) for _ in range(HEIGHT + 1)]
    if shadow is not None:
        for yy in range(HEIGHT):
            for xx in range(w):
                if bitmap[yy][xx] == '#':
                    pixels[yy + 1][xx + 1] = shadow
    for yy in range(HEIGHT):
        for xx in range(w):
            if bitmap[yy][xx] == '#':
                pixels[yy][xx] = colours[yy]
    # Shadow cells left transparent become black so the letters stand out.
    pixels = [[0 if p is None else p for p in row] for row in pixels]
    PixelsToCells(pixels, canvas, x, y)
    return w + 1

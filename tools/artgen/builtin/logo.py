"""Shaded block-letter logos for the built-in art.

Letters are outlines in screen pixels (a text cell is 9 x 16 pixels) built from rectangles,
rounded rectangles and polygons, so one design serves every size. They are rasterised on a grid
of half cells both ways (4.5 x 8 pixels) and every cell then takes the one character that shows
its four quarters best: a full block or a shade for a cell inside a letter, a half block (DCh,
DFh, DDh, DEh) where an edge runs through it, so diagonals step cleanly and corners round off.

Light comes from the top left: the face runs through its ramp from bright at the top to dark at
the bottom in calm horizontal bands (one shade per text row, no dither), the top and left rims
of every stroke are one step brighter, the right and bottom rims one step darker, and a drop
shadow in a darker colour falls down and to the right.
"""

import math

from zart import FULL, LEFT, LOWER, RIGHT, SPACE, UPPER, attr

CELL_W, CELL_H = 9.0, 16.0


# -- outline primitives (pixel coordinates, x to the right, y down) -------------------------

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def rounded(x0, y0, x1, y1, r, corners="abcd"):
    """A rectangle with round corners: a top left, b top right, c bottom right, d bottom left."""
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        for name, cx, cy, sx, sy in (("a", x0 + r, y0 + r, -1, -1), ("b", x1 - r, y0 + r, 1, -1),
                                     ("c", x1 - r, y1 - r, 1, 1), ("d", x0 + r, y1 - r, -1, 1)):
            if name in corners and (x - cx) * sx > 0 and (y - cy) * sy > 0:
                return math.hypot(x - cx, y - cy) <= r
        return True
    return inside


def poly(*points):
    def inside(x, y):
        hit = False
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay <= y < by) or (by <= y < ay):
                if x < ax + (y - ay) * (bx - ax) / (by - ay):
                    hit = not hit
        return hit
    return inside


def shape(*parts):
    """parts: ("+", primitive) adds, ("-", primitive) cuts, applied in order."""
    def inside(x, y):
        on = False
        for op, p in parts:
            if op == "+":
                on = on or p(x, y)
            elif on and p(x, y):
                on = False
        return on
    return inside


def slant(x_top0, x_top1, y_top, x_bot0, x_bot1, y_bot):
    return poly((x_top0, y_top), (x_top1, y_top), (x_bot1, y_bot), (x_bot0, y_bot))


# -- the face: glyphs as functions of the letter box and the stroke -------------------------

class Face:
    """h: letter height in pixels; sx: stem width, sy: bar height; r: corner radius."""

    def __init__(self, h, sx, sy, r):
        self.h, self.sx, self.sy, self.r = h, sx, sy, r

    def glyph(self, ch, w):
        h, sx, sy, r = self.h, self.sx, self.sy, self.r
        mid = h * 0.5
        if ch == "Z":
            t = sx * 1.25
            return shape(("+", rounded(0, 0, w, sy, r * 0.4, "a")),
                         ("+", rounded(0, h - sy, w, h, r * 0.4, "c")),
                         ("+", slant(w - t - 1, w, sy - 1, 0, t + 1, h - sy + 1)))
        if ch == "i":
            dot = sy
            return shape(("+", rounded(0, 0, w, dot, r * 0.3, "a")),
                         ("+", rounded(0, dot + sy * 0.5, w, h, r * 0.3, "a")))
        if ch == "R":
            bowl = mid + sy * 0.5
            return shape(("+", rounded(0, 0, w, bowl, r, "abc")),
                         ("-", rounded(sx, sy, w - sx, bowl - sy, r * 0.5, "bc")),
                         ("+", rect(0, 0, sx, h)),
                         ("+", slant(w * 0.42, w * 0.42 + sx * 1.1, bowl - 2,
                                     w - sx * 1.15, w, h)))
        if ch == "K":
            arm = sx * 1.15
            return shape(("+", rect(0, 0, sx, h)),
                         ("+", slant(w - arm, w, 0, sx - 2, sx - 2 + arm, mid + sy * 0.5)),
                         ("+", slant(sx + 1, sx + 1 + arm, mid - sy * 0.6, w - arm, w, h)))
        if ch == "O":
            return shape(("+", rounded(0, 0, w, h, r)),
                         ("-", rounded(sx, sy, w - sx, h - sy, r * 0.55)))
        if ch == "A":
            bar = mid + sy * 0.25
            return shape(("+", rounded(0, 0, w, h, r, "ab")),
                         ("-", rounded(sx, sy, w - sx, bar, r * 0.55, "ab")),
                         ("-", rect(sx, bar + sy, w - sx, h + 1)))
        if ch == "N":
            t = sx * 1.2
            return shape(("+", rect(0, 0, sx, h)), ("+", rect(w - sx, 0, w, h)),
                         ("+", slant(0, t, 0, w - t, w, h)))
        if ch == "S":
            top = mid + sy * 0.5
            return shape(("+", rounded(0, 0, w, top, r, "abd")),
                         ("-", rect(sx, sy, w + 1, top - sy)),
                         ("+", rounded(0, mid - sy * 0.5, w, h, r, "bcd")),
                         ("-", rect(-1, mid + sy * 0.5, w - sx, h - sy)))
        if ch == "T":
            return shape(("+", rounded(0, 0, w, sy, r * 0.3, "a")),
                         ("+", rect((w - sx) / 2, 0, (w + sx) / 2, h)))
        if ch == "X":
            t = sx * 1.3
            return shape(("+", slant(0, t, 0, w - t, w, h)), ("+", slant(w - t, w, 0, 0, t, h)))
        if ch in "EF":
            arms = [("+", rect(0, 0, sx, h)), ("+", rounded(0, 0, w, sy, r * 0.3, "a")),
                    ("+", rect(0, mid - sy * 0.5, w * 0.8, mid + sy * 0.5))]
            if ch == "E":
                arms.append(("+", rect(0, h - sy, w, h)))
            return shape(*arms)
        if ch == "V":
            t = sx * 1.15
            return shape(("+", slant(0, t, 0, w * 0.5 - t * 0.5, w * 0.5 + t * 0.5, h)),
                         ("+", slant(w - t, w, 0, w * 0.5 - t * 0.5, w * 0.5 + t * 0.5, h)))
        if ch in "05":
            if ch == "0":
                return self.glyph("O", w)
            top = mid + sy * 0.5
            return shape(("+", rect(0, 0, w, sy)), ("+", rect(0, 0, sx, top)),
                         ("+", rounded(0, mid - sy * 0.5, w, h, r, "bcd")),
                         ("-", rect(-1, mid + sy * 0.5, w - sx, h - sy)))
        raise KeyError(ch)


def layout(face, text, widths, gap):
    """The letters of text side by side: a list of (x offset, outline) and the total width."""
    x = 0.0
    parts = []
    for ch in text:
        w = widths.get(ch, widths["*"])
        parts.append((x, face.glyph(ch, w)))
        x += w + gap
    return parts, x - gap


# -- rendering ------------------------------------------------------------------------------

SAMPLES = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75), (0.5, 0.5)]

# The cell patterns a character can show: the quarters lit (top left, top right, bottom left,
# bottom right) and the character that draws them in its foreground.
PATTERNS = [((1, 1, 1, 1), FULL), ((1, 1, 0, 0), UPPER), ((0, 0, 1, 1), LOWER),
            ((1, 0, 1, 0), LEFT), ((0, 1, 0, 1), RIGHT), ((0, 0, 0, 0), SPACE)]


class Logo:
    """A laid-out logo placed at screen pixel (x0, y0) on a canvas."""

    def __init__(self, face, text, widths, gap, x0, y0):
        self.face = face
        self.parts, self.width = layout(face, text, widths, gap)
        self.x0, self.y0 = x0, y0

    def inside(self, x, y):
        x -= self.x0
        y -= self.y0
        if y < 0 or y >= self.face.h:
            return False
        for ox, g in self.parts:
            if g(x - ox, y):
                return True
        return False

    def coverage(self, qx, qy, dx=0.0, dy=0.0):
        """How much of quarter cell (qx, qy) (4.5 x 8 pixels each) the letters cover, 0 to 1."""
        hits = 0
        for sx, sy in SAMPLES:
            if self.inside((qx + sx) * CELL_W / 2 - dx, (qy + sy) * CELL_H / 2 - dy):
                hits += 1
        return hits / len(SAMPLES)


def best_pattern(cover):
    best, best_err = None, None
    for bits, ch in PATTERNS:
        err = sum((b - c) ** 2 for b, c in zip(bits, cover))
        if best_err is None or err < best_err - 1e-9:
            best, best_err = (bits, ch), err
    return best


def draw_logo(canvas, logo, ramp, top=1.0, bottom=0.2, rim=0.16, shadow=None,
              shadow_offset=(9, 8), ground=0, tone=None, columns=None, dark_rim=None,
              last=None):
    """Draws the logo into the canvas's cell layer. ramp: a zart Ramp from dark to bright;
    top and bottom: the face's brightness at its top and bottom row; rim: how much brighter
    the top and left rims are, and dark_rim (rim unless given) how much darker the right and
    bottom ones; shadow: the colour of
    the drop shadow (0-15), cast shadow_offset pixels down and right; ground: the colour
    behind, where neither covers (or a function of column and row giving it); last: the last
    screen row it may draw on. tone(column, row, v) may change a face cell's brightness."""
    first_row = max(1, int(logo.y0 // CELL_H) + 1)
    last_row = min(canvas.rows if last is None else last,
                   int((logo.y0 + logo.face.h + shadow_offset[1]) // CELL_H) + 1)
    h = logo.face.h
    lo = logo.x0 // CELL_W + 1 if columns is None else columns[0]
    hi = (logo.x0 + logo.width + shadow_offset[0]) // CELL_W + 1 if columns is None else columns[1]
    n = len(ramp.steps)

    def solid(v):
        ch, fg, bg = ramp.steps[max(0, min(n - 1, int(round(v * (n - 1)))))]
        return bg if ch == SPACE else fg

    def quarters(c, r, dx=0.0, dy=0.0):
        return [logo.coverage(2 * (c - 1) + i, 2 * (r - 1) + j, dx, dy)
                for j in (0, 1) for i in (0, 1)]

    ground_of = ground if callable(ground) else (lambda c, r: ground)
    for r in range(first_row, last_row + 1):
        for c in range(int(max(1, lo)), int(min(80, hi)) + 1):
            ground = ground_of(c, r)
            face = quarters(c, r)
            if shadow is not None:
                cast = quarters(c, r, *shadow_offset)
            else:
                cast = [0.0] * 4
            if max(face) == 0 and max(cast) == 0:
                continue
            # Brightness of the face in this cell: the band of its row, lit from the top left.
            cy = (r - 0.5) * CELL_H - logo.y0
            v = top + (bottom - top) * min(1.0, max(0.0, cy / h))
            cx = (c - 0.5) * CELL_W
            left = not logo.inside(cx - CELL_W, cy + logo.y0)
            right = not logo.inside(cx + CELL_W, cy + logo.y0)
            above = not logo.inside(cx, cy + logo.y0 - CELL_H)
            below = not logo.inside(cx, cy + logo.y0 + CELL_H)
            if left or above:
                v += rim
            elif right or below:
                v -= rim if dark_rim is None else dark_rim
            if tone is not None:
                v = tone(c, r, v)
            v = min(1.0, max(0.0, v))
            bits, ch = best_pattern(face)
            back = shadow if (shadow is not None and sum(cast) > 0.5 * sum(
                1 - f for f in face)) else ground
            if ch == FULL:
                canvas.cells[r - 1][c - 1] = ramp.cell(v)
                continue
            if ch == SPACE:
                bits, ch = best_pattern(cast)
                if ch == SPACE:
                    canvas.cells[r - 1][c - 1] = (SPACE, attr(7, ground)) if ground < 8 else (
                        FULL, attr(ground, 0))
                    continue
                fg, bg = shadow, ground
            else:
                # The edge of a stroke: the face's solid colour against the shadow or ground;
                # a top edge catches the light.
                fg, bg = solid(v + (rim if ch == LOWER else 0)), back
            canvas.cells[r - 1][c - 1] = half_cell(ch, fg, bg)


def half_cell(ch, fg, bg):
    """A half block in colour fg over bg; when bg cannot be a background (8-15), the other
    half takes the block instead."""
    if fg == bg:
        return (SPACE, attr(7, bg)) if bg < 8 else (FULL, attr(bg, 0))
    if bg < 8:
        return (ch, attr(fg, bg))
    other = {UPPER: LOWER, LOWER: UPPER, LEFT: RIGHT, RIGHT: LEFT}[ch]
    if fg < 8:
        return (other, attr(bg, fg))
    return (ch, attr(fg, 0))

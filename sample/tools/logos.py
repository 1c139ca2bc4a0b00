"""Block letter logos: the font of blockfont.py drawn large, with fills, bevels, outlines and
extrusions, as scene layers for scene.Render."""

import math

from artlib import PALETTE, Ramp, Mix
from blockfont import TextBitmap, HEIGHT
from scene import Clamp, Hash, Noise, Fbm, CELL_W, CELL_H


class Logo:
    """The text at column `col`, text row `row`, each font pixel `cols` columns wide and
    `halves` half-rows tall."""

    def __init__(self, text, col, row, cols=1, halves=2, spacing=2):
        self.bitmap = TextBitmap(text, spacing)
        self.width = len(self.bitmap[0])
        self.x0 = col * CELL_W
        self.y0 = row * CELL_H
        self.sx = cols * CELL_W
        self.sy = halves * CELL_H / 2
        self.columns = self.width * cols
        self.rows = (HEIGHT * halves + 1) // 2

    def On(self, px, py):
        fx = math.floor((px - self.x0) / self.sx)
        fy = math.floor((py - self.y0) / self.sy)
        if 0 <= fy < HEIGHT and 0 <= fx < self.width:
            return self.bitmap[fy][fx] == '#'
        return False

    def Height(self, py):
        """0 at the top of the letters, 1 at the bottom, the same across each text row so that
        bands of colour end between cells (two bright colours cannot share one)."""
        q = CELL_H
        py = (math.floor(py / q) + 0.5) * q
        return Clamp((py - self.y0) / (HEIGHT * self.sy))

    def Bevel(self, px, py, e=None):
        """+1 on an edge facing the light (upper left), -1 on one facing away, 0 inside."""
        ex, ey = (CELL_W / 2, CELL_H / 2) if e is None else e
        if not self.On(px - ex, py) or not self.On(px, py - ey):
            return 1
        if not self.On(px + ex, py) or not self.On(px, py + ey):
            return -1
        return 0

    def Near(self, px, py, ex=CELL_W / 2, ey=CELL_H / 2):
        """Whether a point lies within one quarter cell of the letters."""
        return any(self.On(px + dx, py + dy) for dx in (-ex, 0, ex) for dy in (-ey, 0, ey))

    def TopEdge(self, px, py):
        """+1 on the top edge of a stroke, -1 on its bottom edge, 0 elsewhere."""
        ey = CELL_H / 2
        if not self.On(px, py - ey):
            return 1
        if not self.On(px, py + ey):
            return -1
        return 0

    def Extrusion(self, px, py, steps, dx=CELL_W / 2, dy=CELL_H / 2):
        """How far behind the letters a point lies in an extrusion down and right: 1..steps,
        or 0 when it is not in one."""
        for k in range(1, steps + 1):
            if self.On(px - k * dx, py - k * dy):
                return k
        return 0


def Step(ramp, t):
    """The colour of the ramp nearest to t, with no mixing: logos want solid bands."""
    i = int(round(Clamp(t) * (len(ramp) - 1)))
    return PALETTE[ramp[i]]


def Metal(logo, px, py, ramp, allowed, depth=2, deep=(0, 8), edge=False):
    """Letters lit from the top: solid bands of the ramp down their height with a bright line,
    bevelled edges and an extrusion in the colours of `deep`."""
    if logo.On(px, py):
        h = logo.Height(py)
        t = 1 - h
        if edge:
            b = logo.TopEdge(px, py)
            if b > 0:
                t = 1.0
            elif b < 0:
                t = max(0.0, t - 0.4)
        return Step(ramp, t), allowed
    k = logo.Extrusion(px, py, depth)
    if k:
        return PALETTE[deep[0] if k > depth // 2 else deep[1]], deep
    return None

"""Scene building blocks: pictures are functions of a point in screen pixels (720 across, 16 per
text row down) that give a colour and the palette numbers allowed around it; the converter in
artlib turns them into block and shade characters."""

import math

from artlib import Canvas, ConvertCell, PALETTE, Ramp, WIDTH, Mix

CELL_W, CELL_H = 9.0, 16.0


def Clamp(t, a=0.0, b=1.0):
    return a if t < a else b if t > b else t


def Smooth(e0, e1, x):
    t = Clamp((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def Hash(ix, iy, seed=0):
    h = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def Noise(x, y, seed=0):
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    sx, sy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a = Hash(ix, iy, seed)
    b = Hash(ix + 1, iy, seed)
    c = Hash(ix, iy + 1, seed)
    d = Hash(ix + 1, iy + 1, seed)
    return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy


def Fbm(x, y, octaves=4, seed=0):
    total, amp, norm = 0.0, 1.0, 0.0
    for o in range(octaves):
        total += Noise(x, y, seed + o * 17) * amp
        norm += amp
        amp *= 0.5
        x, y = x * 2.03, y * 2.01
    return total / norm


def Shaded(ramp, t):
    return (Ramp(ramp, t), ramp)


def SphereLight(dx, dy, r, light=(-0.55, -0.6, 0.58)):
    """Lambert light on a sphere of radius r at offset (dx, dy) from its centre; None outside."""
    d2 = (dx * dx + dy * dy) / (r * r)
    if d2 > 1:
        return None
    nz = math.sqrt(1 - d2)
    nx, ny = dx / r, dy / r
    lx, ly, lz = light
    n = math.sqrt(lx * lx + ly * ly + lz * lz)
    return Clamp((nx * lx + ny * ly + nz * lz) / n)


def Render(rows, fn, supersample=2, **options):
    """fn(px, py) -> (rgb, allowed colours). Returns a Canvas of `rows` rows."""
    canvas = Canvas(rows)
    n = supersample
    qw, qh = CELL_W / 2, CELL_H / 2
    for cy in range(rows):
        for cx in range(WIDTH):
            quads = []
            allowed = set()
            for qy in range(2):
                for qx in range(2):
                    r = g = b = 0.0
                    for sy in range(n):
                        for sx in range(n):
                            px = (cx * 2 + qx + (sx + 0.5) / n) * qw
                            py = (cy * 2 + qy + (sy + 0.5) / n) * qh
                            c, al = fn(px, py)
                            r += c[0]
                            g += c[1]
                            b += c[2]
                            allowed.update(al)
                    quads.append((r / (n * n), g / (n * n), b / (n * n)))
            canvas.cells[cy][cx] = ConvertCell(quads, allowed, **options)
    return canvas


def Sign(canvas, x, y, text, attr=0x08):
    canvas.Text(x, y, text, attr)


def Spline(points, steps=12):
    """Catmull-Rom curve through (x, y, r) control points, as a list of (x, y, r)."""
    out = []
    pts = [points[0]] + list(points) + [points[-1]]
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        for s in range(steps):
            t = s / steps
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * ((2 * p1[k]) + (-p0[k] + p2[k]) * t +
                                    (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * t2 +
                                    (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * t3)
                             for k in range(3)))
    out.append(points[-1])
    return out


class Tube:
    """A round body along a curve of (x, y, radius) points. Hit gives, for a point inside, the
    distance along the curve, the side (-1..1 across it) and the light on its surface."""

    def __init__(self, curve, light=(-0.5, -0.65, 0.6), rows=60):
        self.curve = curve
        self.light = light
        self.lengths = [0.0]
        for a, b in zip(curve, curve[1:]):
            self.lengths.append(self.lengths[-1] + math.hypot(b[0] - a[0], b[1] - a[1]))
        # Which segments may touch each cell, to keep the search short.
        self.grid = {}
        for i, (a, b) in enumerate(zip(curve, curve[1:])):
            r = max(a[2], b[2]) + 2
            x0, x1 = min(a[0], b[0]) - r, max(a[0], b[0]) + r
            y0, y1 = min(a[1], b[1]) - r, max(a[1], b[1]) + r
            for gy in range(int(y0 // CELL_H), int(y1 // CELL_H) + 1):
                for gx in range(int(x0 // CELL_W), int(x1 // CELL_W) + 1):
                    self.grid.setdefault((gx, gy), []).append(i)

    def Hit(self, px, py):
        segs = self.grid.get((int(px // CELL_W), int(py // CELL_H)))
        if not segs:
            return None
        best = None
        for i in segs:
            a, b = self.curve[i], self.curve[i + 1]
            vx, vy = b[0] - a[0], b[1] - a[1]
            l2 = vx * vx + vy * vy or 1e-9
            t = Clamp(((px - a[0]) * vx + (py - a[1]) * vy) / l2)
            qx, qy = a[0] + vx * t, a[1] + vy * t
            r = a[2] + (b[2] - a[2]) * t
            d = math.hypot(px - qx, py - qy)
            if d < r and (best is None or d / r < best[0]):
                # Which side of the curve: the cross product's sign.
                side = (vx * (py - a[1]) - vy * (px - a[0])) / (math.sqrt(l2) * r)
                best = (d / r, i, t, side, (px - qx) / r, (py - qy) / r)
        if best is None:
            return None
        k, i, t, side, nx, ny = best
        nz = math.sqrt(max(0.0, 1 - nx * nx - ny * ny))
        lx, ly, lz = self.light
        n = math.sqrt(lx * lx + ly * ly + lz * lz)
        lit = Clamp((nx * lx + ny * ly + nz * lz) / n)
        along = self.lengths[i] + (self.lengths[i + 1] - self.lengths[i]) * t
        return along, Clamp(side, -1, 1), lit

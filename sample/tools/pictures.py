"""The issue's pictures: the five views, the gallery's logos and fonts, its five pictures and
the closing art of the greets. Writes ../pictures/*.ans.

Usage: python3 pictures.py [name ...]   (all pictures when no name is given)
       PNG=dir python3 pictures.py ...  also renders each to dir/name.png"""

import math
import os
import sys

from artlib import (Canvas, WriteAnsi, RenderPng, Attr, WIDTH, PALETTE, FULL, UPPER, LOWER,
                    LEFT, RIGHT, LIGHT, MEDIUM, DARK, Mix, Ramp)
from logos import Logo, Metal, Step
from scene import (Render, Clamp, Smooth, Hash, Noise, Fbm, SphereLight, CELL_W, CELL_H, Spline,
                   Tube)

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.dirname(HERE)


def Stars(canvas, seed, density, top=0, bottom=None, colours=(15, 7, 11, 8)):
    """Scatters small stars over cells that are still plain background."""
    bottom = canvas.rows if bottom is None else bottom
    for y in range(top, bottom):
        for x in range(WIDTH):
            ch, attr = canvas.cells[y][x]
            if not ((ch == 0x20 and attr >> 4 == 0) or (ch == FULL and attr & 15 == 0)):
                continue
            h = Hash(x, y, seed)
            if h < density:
                kind = Hash(x, y, seed + 1)
                glyph = 0xFA if kind < 0.55 else 0xF9 if kind < 0.8 else 0x2B if kind < 0.93 else 0x0F
                colour = colours[int(Hash(x, y, seed + 2) * len(colours))]
                bg = (attr >> 4) if ch == 0x20 else attr & 7
                canvas.cells[y][x] = (glyph, Attr(colour, bg & 7))


def Tag(canvas, x, y, text, attr=Attr(8)):
    canvas.Text(x, y, text, attr)


# ---------------------------------------------------------------------------------------------
# Night City

def NightCity():
    rows = 40
    H = rows * CELL_H
    horizon = 424.0
    # Buildings: (x0, x1, top, layer), made once from a fixed seed.
    buildings = []
    x = -20.0
    i = 0
    while x < 740:
        w = 45 + Hash(i, 1, 3) * 70
        top = horizon - 60 - Hash(i, 2, 3) * 150
        buildings.append((x, x + w, top, 0))
        x += w * (0.6 + Hash(i, 3, 3) * 0.5)
        i += 1
    front = []
    x = -10.0
    i = 0
    while x < 740:
        w = 63 + Hash(i, 1, 9) * 72
        w = round(w / 9) * 9
        top = horizon - 30 - Hash(i, 2, 9) * 190
        top = round(top / 8) * 8
        front.append((x, x + w, top, 1))
        x += w + 9 * int(Hash(i, 4, 9) * 2)
        i += 1
    tallest = min(front[2:7], key=lambda b: b[2])
    moon = (150.0, 100.0, 50.0)

    def Sky(px, py):
        t = Clamp(py / horizon)
        d = math.hypot(px - moon[0], py - moon[1])
        glow = Clamp(1 - (d - moon[2]) / 120) ** 2 * 0.3
        if t < 0.45:
            return Ramp([0, 1], Clamp(Smooth(0.05, 0.45, t) + glow * 2)), (0, 1, 9)
        return Ramp([1, 5, 13], Clamp(Smooth(0.45, 1.05, t) * 0.9)), (1, 5, 13)

    def Point(px, py):
        if py > horizon + 8:
            # The river: the lit windows upside down, broken by ripples.
            depth = py - horizon - 8
            wobble = math.sin(py * 0.45 + math.sin(px * 0.04) * 3) * (4 + depth * 0.08)
            mx, my = px + wobble, horizon - depth * 1.2
            ripple = 0.5 + 0.5 * math.sin(py * 0.5 + px * 0.01)
            if abs(mx - moon[0]) < moon[2] * (0.45 - depth / 900) * (0.5 + Noise(py / 5, 1, 3)) and ripple > 0.5:
                return PALETTE[7], (7, 1, 0)
            for b in front:
                if b[0] <= mx < b[1] and my >= b[2]:
                    c, al = Building(b, mx, my)
                    if c == PALETTE[14] and ripple > 0.3:
                        return PALETTE[6], (6, 0, 1)
                    return PALETTE[0], (0, 1)
            return Ramp([0, 1], 0.35 + 0.3 * ripple * (1 - depth / 200)), (0, 1)
        if py > horizon:
            return PALETTE[8], (8, 0)
        # The moon.
        dx, dy = px - moon[0], (py - moon[1])
        d = math.hypot(dx, dy)
        if d < moon[2]:
            crater = Fbm(px / 26 + 3, py / 26, 3, 11)
            lit = 1.0 - Smooth(0.58, 0.7, crater) * 0.5 - Smooth(0.6, 1.0, d / moon[2]) * 0.35
            return Ramp([8, 7, 15], lit), (8, 7, 15)
        for b in front:
            if b[0] <= px < b[1] and py >= b[2]:
                return Building(b, px, py)
        # The antenna on the tallest tower.
        ax = (tallest[0] + tallest[1]) / 2
        if abs(px - ax) < 2.3 and tallest[2] - 72 <= py < tallest[2]:
            if py < tallest[2] - 64:
                return PALETTE[12], (12, 4)
            return PALETTE[8], (8, 0)
        for b in buildings:
            if b[0] <= px < b[1] and py >= b[2]:
                cx, hy = int(px // CELL_W), int(py // (CELL_H / 2))
                if hy % 4 == 0 and Hash(cx, hy, 77) < 0.12 and py > b[2] + 16:
                    return PALETTE[3], (3, 0)
                return PALETTE[0], (0,)
        return Sky(px, py)

    def Building(b, px, py):
        x0, x1, top, _ = b
        # Window grid aligned with the cells: one cell wide, half a row tall, every other one.
        cx = int(px // CELL_W)
        hy = int(py // (CELL_H / 2))
        left = int(x0 // CELL_W) + 1
        if py >= top + 16 and cx >= left and cx < int(x1 // CELL_W) - 1 and (cx - left) % 2 == 0 \
                and hy % 3 == 0 and py < horizon - 8:
            h = Hash(cx, hy, int(x0))
            if h < 0.3:
                return PALETTE[14], (14, 6)
            if h < 0.42:
                return PALETTE[6], (6, 0)
            if h < 0.46:
                return PALETTE[11], (11, 3)
        # The moon side of each tower catches a little light.
        if px - x0 < 9 or py < top + 8:
            return PALETTE[8], (8, 0)
        return PALETTE[0], (0, 8)

    canvas = Render(rows, Point)
    Stars(canvas, 21, 0.05, 0, 16)
    Tag(canvas, 1, rows - 1, 'n0rthstar/zk', Attr(8))
    return canvas


# ---------------------------------------------------------------------------------------------
# Red Dragon

def Ellipse(px, py, cx, cy, rx, ry):
    """Light on an ellipsoid seen from the front, or None outside it."""
    return SphereLight((px - cx) * 1.0, (py - cy) * rx / ry, rx)


def RedDragon():
    rows = 48
    body = Tube(Spline([(190, 250, 30), (255, 300, 40), (330, 385, 46), (430, 425, 46),
                        (520, 375, 44), (585, 295, 40), (650, 320, 34), (668, 430, 30),
                        (610, 535, 26), (505, 600, 21), (405, 640, 15), (335, 690, 9),
                        (300, 735, 2)], 14))
    crest = Tube([(x, y, r * 1.5 + 6) for x, y, r in body.curve])
    horns = [Tube(Spline([(225, 160, 12), (270, 120, 9), (330, 95, 5), (380, 100, 1)])),
             Tube(Spline([(195, 155, 10), (215, 110, 7), (255, 70, 3), (290, 58, 1)]))]
    whiskers = [Tube(Spline([(40, 222, 3.5), (18, 270, 3), (38, 330, 2.5), (14, 395, 1)])),
                Tube(Spline([(80, 262, 3), (92, 318, 2.5), (70, 372, 2), (86, 430, 1)]))]
    legs = [Tube(Spline([(340, 410, 16), (310, 470, 13), (275, 500, 9)])),
            Tube(Spline([(560, 360, 15), (610, 420, 12), (640, 470, 8)]))]
    claws = []
    for lx, ly, dx in ((275, 500, -1), (640, 470, 1)):
        for k in range(3):
            a = (k - 1) * 0.6 + (0.9 if dx < 0 else 0.6)
            claws.append(Tube([(lx, ly, 5), (lx + math.cos(a) * 22 * dx, ly + math.sin(a) * 22, 1)]))
    moon = (505.0, 235.0, 150.0)
    red = [0, 4, 4, 12, 12, 14]  # long runs of the middle colours, yellow only at the top
    gold = [0, 6, 14, 15]

    def Scales(along, side, lit):
        if side > 0.42:
            plate = (along / 17) % 1
            t = 0.25 + lit * 0.75 - (0.25 if plate < 0.18 else 0)
            return Ramp(gold[:3], t), (0, 6, 14)
        u = (along / 21 + abs(side) * 2.2) % 1
        t = 0.04 + lit ** 1.6 * 0.96 - (0.18 if u < 0.16 else 0)
        return Ramp(red, t), (0, 4, 12, 14)

    def Point(px, py):
        # The head in front of everything.
        head = Head(px, py)
        if head:
            return head
        for h in horns:
            hit = h.Hit(px, py)
            if hit:
                return Ramp(gold, 0.15 + hit[2] * 0.85 - (0.15 if (hit[0] / 9) % 1 < 0.2 else 0)), (0, 6, 14, 15)
        for w in whiskers:
            hit = w.Hit(px, py)
            if hit:
                return Ramp(gold, 0.4 + hit[2] * 0.6), (6, 14)
        for c in claws:
            hit = c.Hit(px, py)
            if hit:
                return Ramp([8, 7, 15], hit[2]), (8, 7, 15)
        for leg in legs:
            hit = leg.Hit(px, py)
            if hit:
                return Ramp(red, 0.05 + hit[2] * 0.75), (0, 4, 12)
        hit = body.Hit(px, py)
        if hit:
            return Scales(*hit)
        spike = crest.Hit(px, py)
        if spike:
            along, side, _ = spike
            inner = body.Hit(px, py)
            # Along the back, a row of fins: triangles that stand on the body.
            if side < -0.5 and along < crest.lengths[-1] - 60:
                height = (-side - 0.5) / 0.5
                saw = 1 - abs(((along / 34) % 1) * 2 - 1)
                if height < saw * 0.95:
                    return Ramp(gold, 0.2 + 0.7 * (1 - height)), (0, 6, 14)
        return Background(px, py)

    def Head(px, py):
        # The eye, almond shaped, with a slit pupil, under a dark brow.
        eye = (205.0, 186.0)
        e = ((px - eye[0]) / 17) ** 2 + ((py - eye[1]) / (8 - (px - eye[0]) * 0.12)) ** 2
        if e < 1:
            if abs(px - eye[0] - 2) < 3.5:
                return PALETTE[0], (0, 14)
            return PALETTE[14], (14, 6, 0)
        # Teeth along the upper lip, the open mouth, the jaw under it.
        if 238 <= py < 246 and 52 < px < 175:
            if (px - 52) % 18 < 9:
                return PALETTE[15], (15, 7, 4)
            return PALETTE[4], (4, 0)
        jaw = Ellipse(px, py, 125, 254, 70, 14)
        if jaw is not None and py >= 246:
            return Ramp([0, 4, 12], 0.15 + jaw * 0.6), (0, 4, 12)
        snout = Ellipse(px, py, 110, 214, 78, 26)
        skull = Ellipse(px, py, 195, 195, 68, 50)
        if (snout is not None and py < 238) or skull is not None:
            lit = max(snout or 0, skull or 0)
            if ((px - 46) / 9) ** 2 + ((py - 206) / 5) ** 2 < 1:
                return PALETTE[0], (0, 4)  # the nostril
            brow = ((px - 200) / 34) ** 2 + ((py - 170) / 8) ** 2 < 1
            ridge = abs(py - 226 + (px - 40) * 0.05) < 3 and px < 150
            t = 0.08 + lit ** 1.2 * 0.92 - (0.35 if brow or ridge else 0)
            return Ramp(red, t), (0, 4, 12, 14)
        return None

    def Background(px, py):
        d = math.hypot(px - moon[0], py - moon[1])
        if d < moon[2]:
            patch = Fbm(px / 110, py / 110, 2, 4)
            t = 0.85 - Smooth(0.56, 0.64, patch) * 0.3 - Smooth(0.85, 1.0, d / moon[2]) * 0.2
            return Ramp([8, 7, 15], t), (8, 7, 15)
        glow = Clamp(1 - (d - moon[2]) / 60) * 0.5
        cloud = Fbm(px / 140, py / 30, 3, 2) * 0.6 + py / 1600
        if cloud > 0.72:
            return Ramp([0, 8, 7], Clamp((cloud - 0.72) * 4) * 0.55 + glow * 0.3), (0, 8, 7)
        return Ramp([0, 8], glow * 0.6), (0, 8)

    canvas = Render(rows, Point)
    Stars(canvas, 5, 0.025, 0, rows, colours=(8, 7, 15))
    canvas.Text(62, rows - 2, 'R E D  D R A G O N', Attr(12))
    canvas.Text(70, rows - 1, 'vexel/zk', Attr(4))
    return canvas


# ---------------------------------------------------------------------------------------------
# Lighthouse

def Lighthouse():
    rows = 60
    horizon = 660.0
    cx = 250.0
    lamp = (cx, 262.0)

    def TowerHalf(py):
        # Half the width of the tower at a height: it narrows towards the top.
        return 34 + (py - 300) / (700 - 300) * 24

    def Sky(px, py):
        t = Clamp(py / horizon + (Fbm(px / 90, py / 30, 3, 14) - 0.5) * 0.08)
        if t < 0.5:
            c, al = Ramp([0, 1], Smooth(0.0, 0.5, t)), (0, 1)
        elif t < 0.8:
            c, al = Ramp([1, 5], Smooth(0.5, 0.8, t)), (1, 5)
        else:
            c, al = Ramp([5, 4, 6, 14], Smooth(0.8, 1.0, t)), (5, 4, 6, 14)
        # The two beams, soft at their edges, fading with distance.
        dx, dy = px - lamp[0], py - lamp[1]
        for direction, spread in ((1, 0.16), (-1, 0.12)):
            if dx * direction > 30:
                slope = (dy - 6 * direction) / abs(dx) - (-0.05 if direction > 0 else -0.01)
                edge = 1 - abs(slope) / (spread * (0.6 + 0.4 * Clamp(abs(dx) / 300)))
                if edge > 0:
                    strength = (0.35 + 0.65 * Smooth(0.0, 0.6, edge)) * Clamp(1.1 - abs(dx) / 700)
                    c = Mix(c, PALETTE[15], strength)
                    al = tuple(al) + (7, 15)
        return c, al

    def Point(px, py):
        # The lantern room, its roof and its gallery.
        if 180 <= py < 225 and abs(px - cx) < (py - 180) / 45 * 34 + 4:
            lit = Clamp(0.8 - (px - cx + 30) / 80)
            return Ramp([0, 4, 12], lit), (0, 4, 12)
        if 170 <= py < 180 and abs(px - cx) < 6:
            return PALETTE[12], (12, 4)
        if 225 <= py < 296 and abs(px - cx) < 30:
            if abs(px - cx) < 2.5 or abs(px - cx - 18) < 2.5 or abs(px - cx + 18) < 2.5:
                return PALETTE[8], (8, 0)
            glow = 1 - abs(py - 262) / 45
            return Ramp([6, 14, 15], glow), (6, 14, 15)
        if 296 <= py < 308 and abs(px - cx) < 48:
            return Ramp([0, 8, 7], Clamp(0.9 - (px - cx + 48) / 110)), (0, 8, 7)
        if 308 <= py < 326 and abs(px - cx) < 46 and (px // 9) % 2 == 0:
            return PALETTE[8], (8, 0)
        # The tower, red and white bands, round and lit from the left.
        if 308 <= py < 700:
            half = TowerHalf(py)
            u = (px - cx) / half
            if abs(u) < 1:
                lit = Clamp(math.cos((u + 0.45) * 1.15) * 1.05)
                band = int((py - 326) // 72) % 2
                if band == 0:
                    return Ramp([8, 7, 15], lit), (8, 7, 15)
                return Ramp([0, 4, 12], lit), (0, 4, 12)
        # The rocks under it and the sea.
        rock = 688 - 40 * Fbm(px / 70, 3, 3, 6) - 30 * Clamp(1 - abs(px - cx) / 160)
        if py > rock and abs(px - cx) < 110 + (py - 660) * 1.2 + 25 * Noise(py / 30, 9, 2) and py < 780:
            lit = Clamp(0.7 - (py - rock) / 160 - (px - cx) / 500 + 0.45 * (Fbm(px / 22, py / 14, 3, 3) - 0.5))
            return Ramp([0, 8, 7], lit), (0, 8, 7)
        if py >= horizon:
            depth = (py - horizon) / (rows * 16 - horizon)
            line = int(py // 8)
            wave = math.sin(px / (25 + depth * 70) + Hash(line, 3, 21) * 6.3)
            # Foam round the rocks, the glow of the sky on the water.
            if abs(px - cx) < 205 + 25 * Noise(py / 8, 2, 5) and 690 < py < 790 and wave > 0.0:
                return Ramp([3, 11, 15], 0.4 + wave * 0.6), (3, 11, 15)
            if depth < 0.35 and wave > 0.55 - depth:
                return Ramp([5, 6, 14], Clamp(1 - depth * 3)), (5, 6, 14)
            if wave > 0.9:
                return Ramp([1, 3], 0.6), (3, 1)
            return Ramp([0, 1], 0.85 - depth * 0.6), (0, 1)
        return Sky(px, py)

    canvas = Render(rows, Point)
    Stars(canvas, 8, 0.035, 0, 18, colours=(15, 7, 8))
    for bx, by in ((52, 8), (55, 9), (58, 8), (48, 10)):
        ch, attr = canvas.cells[by][bx]
        canvas.Put(bx, by, 'v', Attr(0, (attr >> 4) if ch == 0x20 else attr & 7))
    canvas.Text(60, rows - 1, 'halftone for ZiRKO', Attr(8, 0))
    return canvas


# ---------------------------------------------------------------------------------------------
# Cyber Skull

def CyberSkull():
    rows = 40
    cx = 360.0
    bone = [0, 8, 7, 15]
    chrome = [0, 1, 9, 11, 15]
    traces = []
    for i in range(22):
        y = int(Hash(i, 1, 41) * 76) * 8 + 4
        side = -1 if i % 2 else 1
        reach = 130 + Hash(i, 2, 41) * 150
        drop = (int(Hash(i, 3, 41) * 6) - 3) * 16
        traces.append((y, side, reach, drop))

    def Skull(px, py):
        dx = px - cx
        metal = dx > 6 * math.sin(py / 11) + 4
        ramp, allowed = (chrome, (0, 1, 9, 11, 15)) if metal else (bone, (0, 8, 7, 15))
        # Eyes.
        for ex, colour in ((-62.0, (12, 4)), (62.0, (11, 3))):
            e = ((dx - ex) / 44) ** 2 + ((py - 300) / 36) ** 2
            if e < 1:
                glow = ((dx - ex) / 13) ** 2 + ((py - 305) / 9) ** 2
                if glow < 1:
                    return PALETTE[colour[0]], (colour[0], colour[1], 15)
                if glow < 2.6:
                    return PALETTE[colour[1]], (colour[1], 0)
                return PALETTE[0], (0, 8, 1)
        # Nose.
        if 338 < py < 402 and abs(dx) < (py - 338) * 0.5 and abs(dx) > 3:
            return PALETTE[0], (0,)
        # Teeth and jaw.
        if 418 <= py < 462 and abs(dx) < 92:
            if py > 446 or ((dx + 92) % 23) < 3.5 or 437 < py < 441:
                return PALETTE[0], (0, 8)
            lit = Clamp(0.95 - abs(dx) / 140 - (py - 418) / 120)
            return Ramp(ramp, lit), allowed
        jaw = SphereLight(dx * 1.0, (py - 470) * 2.2, 112)
        if jaw is not None and py > 446:
            return Ramp(ramp, 0.1 + jaw * 0.75), allowed
        head = SphereLight(dx * 1.0, (py - 270) * 1.12, 150)
        if head is None:
            return None
        cheek = SphereLight(abs(dx) - 95, (py - 380) * 1.6, 60)
        if py > 330 and cheek is None and abs(dx) > 60:
            return None
        lit = 0.25 + head * 0.75
        if 330 < py < 418:
            # The face under the eyes: cheekbones catch the light, the rest a middle grey.
            lit = 0.45 + (cheek or 0) * 0.45 - Clamp((abs(dx) - 40) / 60) * 0.15
        if metal and (abs(dx - 40) < 2.5 or abs(py - 190) < 2.5) and py < 330:
            lit *= 0.5  # seams of the plating
        if metal and ((dx - 40) % 60 < 8) and (py % 60 < 10) and py < 330 and dx > 20:
            return PALETTE[15], (15, 7)
        return Ramp(ramp, 0.05 + lit * 0.95), allowed

    def Point(px, py):
        s = Skull(px, py)
        if s:
            return s
        for y, side, reach, drop in traces:
            edge = 0 if side > 0 else 720
            x_bend = edge + side * reach * 0.6
            x_end = edge + side * reach
            if abs(py - y) < 4 and (px - edge) * side >= 0 and (x_bend - px) * side >= 0:
                return PALETTE[2], (2, 0)
            y2 = y + drop
            if abs(px - x_bend) < 4.5 and min(y, y2) - 4 <= py <= max(y, y2) + 4:
                return PALETTE[2], (2, 0)
            if abs(py - y2) < 4 and (px - x_bend) * side >= 0 and (x_end - px) * side >= 0:
                return PALETTE[2], (2, 0)
            if abs(px - x_end) < 9 and abs(py - y2) < 8:
                return PALETTE[10], (10, 2)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    canvas.Text(2, rows - 1, 'ctrlfreak', Attr(10))
    canvas.Text(12, rows - 1, '\xfa zk', Attr(2))
    return canvas


# ---------------------------------------------------------------------------------------------
# Sea Serpent

def SeaSerpent():
    rows = 45
    water = 430.0
    moon = (585.0, 120.0, 70.0)
    light = (0.55, -0.6, 0.6)
    neck = Tube(Spline([(150, 470, 30), (140, 380, 27), (160, 300, 23), (205, 250, 20),
                        (240, 240, 18)], 12), light)
    humps = []
    for hx, r, thick in ((330, 62, 26), (480, 50, 22), (600, 36, 16)):
        arc = [(hx - math.cos(a) * r, water + 12 - math.sin(a) * r * 1.15, thick * (1 - 0.15 * abs(math.cos(a))))
               for a in [i * math.pi / 20 for i in range(21)]]
        humps.append(Tube(arc, light))
    tail = Tube(Spline([(675, 450, 10), (700, 410, 6), (690, 380, 2)]), light)
    green = [0, 2, 10, 11, 15]

    def Serpent(px, py):
        # The head, looking right at the moon.
        hd = SphereLight(px - 262, (py - 228) * 1.25, 44, light)
        snout = SphereLight(px - 312, (py - 240) * 1.7, 38, light)
        if hd is not None or snout is not None:
            if math.hypot(px - 280, (py - 218) * 1.3) < 9:
                return PALETTE[14] if px > 279 else PALETTE[0], (14, 0)
            if py > 244 and px > 285 and abs(py - 249) < 3:
                return PALETTE[0], (0, 2)
            lit = max(hd or 0, snout or 0)
            return Ramp(green, 0.1 + lit * 0.9), (0, 2, 10, 11)
        # The fin behind the head.
        if 170 < py < 235 and 180 < px < 250:
            fin = 235 - py - (px - 180) * 0.3 - 8 * math.sin(px / 6)
            if 0 < fin < 45 - (px - 180) * 0.5:
                return Ramp([0, 3, 11], 0.3 + fin / 50), (0, 3, 11)
        for part in [neck] + humps + [tail]:
            hit = part.Hit(px, py)
            if hit:
                along, side, lit = hit
                scale = (along / 14 + abs(side) * 1.8) % 1
                t = 0.05 + lit * 0.9 - (0.15 if scale < 0.15 else 0)
                if side > 0.55:
                    return Ramp([0, 2, 14], 0.2 + lit * 0.7), (0, 2, 14)
                return Ramp(green, t), (0, 2, 10, 11)
        return None

    def Point(px, py):
        if py < water:
            s = Serpent(px, py)
            if s:
                return s
            d = math.hypot(px - moon[0], py - moon[1])
            if d < moon[2]:
                return Ramp([7, 15], 1 - Smooth(0.6, 1.0, d / moon[2]) * 0.6), (7, 15)
            glow = Clamp(1 - (d - moon[2]) / 200) ** 2
            return Ramp([0, 1, 9], Smooth(60, water, py) * 0.5 + glow * 0.45), (0, 1, 9)
        # Below the line of the sea: ripples, the moon's path and the serpent's reflection.
        depth = py - water
        line = int(py // 8)
        wave = math.sin(px / (20 + depth * 0.25) + Hash(line, 5, 33) * 6.3)
        mirrored = Serpent(px + 5 * math.sin(line * 1.7), water - depth * 1.15) if depth < 160 else None
        if mirrored and wave > -0.5:
            return Mix(mirrored[0], PALETTE[0], 0.45), (0, 2, 1)
        if abs(px - moon[0] - 4 * math.sin(py / 3)) < 40 - depth * 0.08 and wave > 0.2:
            return Ramp([1, 9, 15], 0.4 + wave * 0.5), (1, 9, 15)
        if wave > 0.85:
            return Ramp([1, 9], 0.5), (1, 9)
        return Ramp([0, 1], 0.35 + Clamp(1 - depth / 150) * 0.45), (0, 1)

    canvas = Render(rows, Point)
    Stars(canvas, 12, 0.03, 0, 18, colours=(15, 7, 11))
    canvas.Text(1, rows - 1, 'sea serpent', Attr(3))
    canvas.Text(13, rows - 1, 'by mauve', Attr(11))
    return canvas


# ---------------------------------------------------------------------------------------------
# The gallery: logos and fonts

def Sparkle(canvas, x, y, colour=15):
    canvas.Put(x, y, 0x0F, Attr(colour))
    canvas.Put(x - 1, y, 0xC4, Attr(colour - 8 if colour > 8 else 8))
    canvas.Put(x + 1, y, 0xC4, Attr(colour - 8 if colour > 8 else 8))


def Centred(canvas, y, text, attr):
    canvas.Text((WIDTH - len(text)) // 2, y, text, attr)


def Captioned(canvas, y, caption, caption_attr, x, signature, signature_attr):
    """The canvas with a caption centred on row `y` and the artist's signature from column `x`
    of the last row."""
    Centred(canvas, y, caption, caption_attr)
    canvas.Text(x, canvas.rows - 1, signature, signature_attr)
    return canvas


def LogoZirko():
    """#1, the surprise: the magazine's own logo, big and shiny."""
    rows = 30
    logo = Logo('ZiRKO', 5, 7, cols=2, halves=4)
    gold = [6, 14, 15]

    def Point(px, py):
        m = Metal(logo, px, py, [4, 12, 14, 15], (4, 12, 14, 15), depth=2, deep=(0, 4))
        if m:
            return m
        # A ring of light behind the letters.
        r = math.hypot((px - 360) / 1.0, (py - 260) * 1.6)
        if 300 < r < 330:
            return Ramp([1, 9, 11], 1 - abs(r - 315) / 15), (1, 9, 11)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    Stars(canvas, 3, 0.04, 0, rows, colours=(15, 11, 9, 8))
    Centred(canvas, 24, '\xfe  i s s u e   f i v e  \xfe', Attr(14))
    Centred(canvas, 26, 'you found the surprise. the editor says hello.', Attr(7))
    canvas.Text(66, rows - 1, 'kRuSh/ZiRKO', Attr(8))
    for x, y in ((8, 3), (70, 5), (14, 21), (64, 22)):
        Sparkle(canvas, x, y)
    return canvas


def LogoVexel():
    """#2: vexel's name on fire."""
    rows = 26
    logo = Logo('VEXEL', 6, 9, cols=2, halves=4, spacing=1)
    fire = [0, 4, 12, 14, 15]

    def Point(px, py):
        if logo.On(px, py):
            h = logo.Height(py)
            t = 0.95 - h * 0.8
            return Step([4, 12, 14, 15], t), (4, 12, 14, 15)
        k = logo.Extrusion(px, py, 2)
        if k:
            return PALETTE[4 if k == 1 else 0], (4, 0)
        if logo.Near(px, py, 9, 8):
            return PALETTE[0], (0,)
        # Flames that rise from the letters: noise stretched upwards, hotter near the base.
        base = logo.y0 + 60
        if py < base + 150:
            n = Fbm(px / 40, py / 70 + 3, 4, 19)
            heat = n * 1.25 - Clamp((base - py) / 190) * 0.9 - Clamp((py - base - 40) / 120) * 0.8
            if heat > 0.25:
                return Ramp(fire, Clamp((heat - 0.25) * 1.8)), (0, 4, 12, 14)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    return Captioned(canvas, 23, 'the dragon man', Attr(12), 70, 'vx\x13 zk', Attr(4))


def LogoHalftone():
    """#3: halftone's name filled with a dot screen that shrinks down the letters."""
    rows = 25
    logo = Logo('HALFTONE', 9, 8)

    def Point(px, py):
        if logo.On(px, py):
            h = logo.Height(py)
            # Dots on a grid of one cell, bigger at the top.
            cx = (px % CELL_W) / CELL_W - 0.5
            cy = (py % (CELL_H / 2)) / (CELL_H / 2) - 0.5
            size = 0.55 - h * 0.4
            if cx * cx + cy * cy < size * size:
                return PALETTE[15], (15, 11, 3)
            return Ramp([3, 11], 1 - h), (3, 11)
        if logo.Extrusion(px, py, 2):
            return PALETTE[1], (1, 0)
        # Big halftone dots fading across the background.
        gx, gy = px / 36, py / 32
        fx, fy = gx - math.floor(gx) - 0.5, gy - math.floor(gy) - 0.5
        r = 0.45 * Clamp(1 - abs(py - 200) / 200) * Clamp(px / 720 + 0.2)
        if fx * fx + fy * fy < r * r:
            return PALETTE[1], (1, 0)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    return Captioned(canvas, 18,
                     '\xdf\xdf\xdf  dots per inch are a state of mind  \xdf\xdf\xdf', Attr(3),
                     66, 'dr.halftone', Attr(11))


def LogoColly():
    """#4: one letter each, five artists, one name."""
    rows = 28
    styles = [
        ('Z', [4, 12, 14, 15], (4, 12, 14, 15), 'vexel'),
        ('i', [1, 9, 11, 15], (1, 9, 11, 15), 'halftone'),
        ('R', [5, 13, 15], (5, 13, 15), 'mauve'),
        ('K', [2, 10, 15], (2, 10, 15), 'lowbyte'),
        ('O', [8, 7, 15], (8, 7, 15), 'bitfrost'),
    ]
    letters = []
    col = 4
    for ch, ramp, allowed, who in styles:
        logo = Logo(ch, col, 6, cols=2, halves=4, spacing=0)
        letters.append((logo, ramp, allowed, who, col))
        col += logo.columns + 3

    def Point(px, py):
        for logo, ramp, allowed, _, _ in letters:
            m = Metal(logo, px, py, ramp, allowed, depth=3, deep=(0, 8))
            if m:
                return m
        if 80 <= py < 88 or 368 <= py < 376:
            return PALETTE[8], (8, 0)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    for logo, ramp, allowed, who, col in letters:
        canvas.Text(col + (logo.columns - len(who)) // 2, 23, who, Attr(ramp[-2]))
    Centred(canvas, 2, 'one logo, five hands', Attr(7))
    Centred(canvas, 26, 'a ZiRKO staff colly', Attr(8))
    return canvas


def LogoQuintessa():
    """#5: quintessa, in violet, with a glow outline."""
    rows = 25
    logo = Logo('QUINTESSA', 5, 8)

    def Point(px, py):
        if logo.On(px, py):
            h = logo.Height(py)
            t = 1 - h * 0.8
            return Step([5, 13, 15], t), (5, 13, 15)
        # A soft glow: points near the letters.
        near = 0
        for ox, oy in ((-9, 0), (9, 0), (0, -8), (0, 8), (-9, -8), (9, 8), (-9, 8), (9, -8)):
            if logo.On(px + ox, py + oy):
                near += 1
        if near:
            return PALETTE[1] if near < 3 else PALETTE[5], (1, 5)
        # Stripes of colour behind, lower left to upper right.
        band = (px * 0.3 + py) % 96
        if band < 8 and 40 < py < 360:
            return PALETTE[1], (1, 0)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    return Captioned(canvas, 18,
                     '\xfa\xf9\xfe  sixteen backgrounds, eight on purpose  \xfe\xf9\xfa', Attr(13),
                     69, 'quintessa', Attr(5))


def FontSheet(lines, style, credit, title, rows=30):
    logos = [Logo(text, 4, 3 + 8 * n) for n, text in enumerate(lines)]

    def Point(px, py):
        for logo in logos:
            hit = style(logo, px, py)
            if hit:
                return hit
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    canvas.Text(4, 0, title, Attr(15))
    canvas.Text(80 - len(credit) - 1, rows - 1, credit, Attr(8))
    return canvas


def FontFrost():
    """#6: bitfrost's ice font, with icicles."""
    def Style(logo, px, py):
        if logo.On(px, py):
            h = logo.Height(py)
            t = 1 - h * 0.75
            return Step([1, 9, 11, 15], t), (1, 9, 11, 15)
        # Icicles hang from the bottom of the letters.
        for k in range(1, 6):
            if logo.On(px, py - k * 8) and not logo.On(px, py - (k - 1) * 8 if k > 1 else py):
                length = int(Hash(int(px // 9), int(logo.y0), 7) * 4)
                if k <= length and (px % 9) < 4.5:
                    return Step([3, 11], 1 - k / 4), (3, 11)
                break
        return None

    canvas = FontSheet(['ABCDEFGHI', 'JKLMNOPQR', 'STUVWXYZ!', '0123456789'], Style,
                       'bitfrost', 'f r o s t b i t e   \xfa  a font by bitfrost', rows=36)
    return canvas


def FontTerminal():
    """#9: lowbyte's outline font in phosphor green."""
    def Style(logo, px, py):
        if logo.On(px, py):
            b = logo.Bevel(px, py)
            if b:
                return PALETTE[10] if b > 0 else PALETTE[2], (10, 2)
            return Ramp([0, 2], 0.35 + 0.3 * ((py // 8) % 2)), (0, 2)
        if logo.Extrusion(px, py, 1):
            return PALETTE[8], (8, 0)
        return None

    return FontSheet(['ABCDEFGHI', 'JKLMNOPQR', 'STUVWXYZ?', '0123456789'], Style, 'lowbyte',
                     'p h o s p h o r   \xfa  an outline font by lowbyte', rows=36)


def LogoNorthstar():
    """#7: n0rthstar with the star itself."""
    rows = 28
    logo = Logo('N0RTHSTAR', 6, 12)
    star = (360.0, 96.0)

    def Point(px, py):
        m = Metal(logo, px, py, [1, 9, 11, 15], (1, 9, 11, 15), depth=2, deep=(0, 1))
        if m:
            return m
        dx, dy = (px - star[0]) / 1.0, (py - star[1]) / 1.0
        # A four-pointed star: thin where its points are long.
        a, b = abs(dx) / 300, abs(dy) / 150
        if (a ** 0.5 + b ** 0.5) < 0.75:
            return Ramp([7, 15], 1.2 - (a + b) * 3), (7, 15, 9)
        glow = math.hypot(dx, dy * 1.8)
        if glow < 70:
            return Ramp([0, 1], Clamp(1 - glow / 70) * 0.7), (0, 1)
        # The horizon of the north, far below.
        if py > 380:
            return Ramp([0, 1], Clamp((py - 380) / 80) * 0.6), (0, 1)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    Stars(canvas, 31, 0.03, 0, 11, colours=(15, 7, 9))
    return Captioned(canvas, 21, 'the lantern room  \xfa  north coast headquarters', Attr(9),
                     1, 'n0rthstar', Attr(11))


def LogoMauve():
    """#8: mauve mantis, two lines, with wings."""
    rows = 30
    top = Logo('MAUVE', 20, 4)
    bottom = Logo('MANTIS', 17, 13)

    def Point(px, py):
        for logo in (top, bottom):
            m = Metal(logo, px, py, [5, 13, 15], (5, 13, 15), depth=2, deep=(0, 5))
            if m:
                return m
        # Two pairs of wings, veined, behind the letters.
        for side in (-1, 1):
            for wy, wr, tilt in ((150.0, 120.0, -0.45), (300.0, 85.0, 0.45)):
                dx = (px - 360) * side
                if dx < 40 or top.Near(px, py, 9, 8) or bottom.Near(px, py, 9, 8):
                    continue
                ang = math.atan2(py - wy, dx - 40) - tilt
                dist = math.hypot(dx - 40, py - wy)
                reach = wr * (0.55 + 0.45 * math.cos(ang * 1.4)) if abs(ang) < 1.1 else 0
                if dist < reach * 1.6 and abs(ang) < 1.1:
                    vein = abs(math.sin(ang * 9)) < 0.12
                    edge = dist > reach * 1.45
                    if vein or edge:
                        return PALETTE[13], (13, 5)
                    return Ramp([0, 5], 0.3 - dist / (reach * 6)), (0, 5)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    return Captioned(canvas, 27, 'insects, mostly  \xfa  harbour lights', Attr(13),
                     74, 'mauve', Attr(5))


def LogoStatic():
    """#10: the static garden board logo: letters of television snow, and vines."""
    rows = 30
    top = Logo('STATIC', 18, 4)
    bottom = Logo('GARDEN', 14, 12)

    def Point(px, py):
        for logo in (top, bottom):
            if logo.On(px, py):
                n = Hash(int(px // 4.5), int(py // 8), 5)
                b = logo.Bevel(px, py)
                if b > 0:
                    return PALETTE[15], (15, 7)
                return Ramp([8, 7, 15], n), (8, 7, 15)
            if logo.Extrusion(px, py, 2):
                return PALETTE[8], (8, 0)
        # A vine that climbs between the lines, with leaves.
        vy = 340 + 22 * math.sin(px / 40)
        if abs(py - vy) < 4:
            return PALETTE[2], (2, 0)
        leaf_x = (px % 80) - 40
        ly = vy - 14 * (1 if (px // 80) % 2 else -1)
        if (leaf_x / 14) ** 2 + ((py - ly) / 9) ** 2 < 1:
            return Ramp([2, 10], 0.5 - (py - ly) / 20), (2, 10)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    return Captioned(canvas, 25, 'four nodes \xfa one open line \xfa ask ctrlfreak', Attr(10),
                     70, 'ctrlfreak', Attr(2))


# ---------------------------------------------------------------------------------------------
# The gallery: pictures

def PicPlanet():
    """#1 LOGO, the surprise: the issue's cover, a ringed planet with the magazine's name."""
    rows = 40
    planet = (300.0, 330.0, 170.0)
    logo = Logo('ZiRKO', 43, 28)
    tilt = 0.28

    def Ring(px, py):
        # The ring, an ellipse around the planet, tilted.
        dx, dy = px - planet[0], py - planet[1]
        rx = dx * math.cos(tilt) + dy * math.sin(tilt)
        ry = -dx * math.sin(tilt) + dy * math.cos(tilt)
        e = math.hypot(rx / 330, ry / 62)
        if 0.72 < e < 1.0 and not (0.83 < e < 0.86):
            return ry, e
        return None

    def Point(px, py):
        m = Metal(logo, px, py, [4, 12, 14, 15], (4, 12, 14, 15), depth=2, deep=(0, 4))
        if m:
            return m
        ring = Ring(px, py)
        dx, dy = px - planet[0], py - planet[1]
        lit = SphereLight(dx, dy, planet[2], (-0.7, -0.5, 0.5))
        # The near half of the ring passes in front of the planet.
        if ring and (ring[0] > 0 or lit is None):
            shade = 0.75 - (ring[1] - 0.72) * 1.2 - (0.3 if ring[0] < 0 else 0)
            return Ramp([0, 6, 14, 15], shade), (0, 6, 14, 15)
        if lit is not None:
            band = math.sin((dy + 8 * math.sin(dx / 40)) / 14)
            t = lit * 0.9 + band * 0.08
            return Ramp([0, 5, 13, 15], t), (0, 5, 13, 15)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    Stars(canvas, 44, 0.05, 0, rows, colours=(15, 7, 8, 13))
    canvas.Text(44, 36, 'iSSUE 5 \xfa the cover', Attr(14))
    canvas.Text(44, 37, 'still a surprise, still free', Attr(8))
    canvas.Text(72, rows - 1, 'kRuSh', Attr(13))
    return canvas


def PicSpheres():
    """#2 LOGO: vexel's shading study, three balls on a chequered floor."""
    rows = 32
    horizon = 250.0
    balls = [(200.0, 330.0, 90.0, [0, 4, 12, 14, 15], (0, 4, 12, 14, 15)),
             (420.0, 370.0, 70.0, [0, 1, 9, 11, 15], (0, 1, 9, 11, 15)),
             (580.0, 320.0, 55.0, [0, 2, 10, 15], (0, 2, 10, 15))]

    def Point(px, py):
        for bx, by, r, ramp, allowed in balls:
            lit = SphereLight(px - bx, py - by, r)
            if lit is not None:
                # The highlight is small and hard, the core shadow soft.
                shine = Clamp((lit - 0.9) * 10)
                return Ramp(ramp, lit * 0.8 + shine * 0.2), allowed
        if py > horizon:
            # Shadows cast down and right by the light from the upper left.
            for bx, by, r, _, _ in balls:
                sx, sy = bx + r * 0.6, by + r * 0.85
                if ((px - sx) / (r * 1.1)) ** 2 + ((py - sy) / (r * 0.28)) ** 2 < 1:
                    return PALETTE[0], (0, 8)
            # A floor in perspective: squares that shrink into the distance.
            depth = 300.0 / (py - horizon + 40)
            u = (px - 360) * depth / 110
            v = depth * 5
            check = (math.floor(u) + math.floor(v)) % 2
            near = Clamp((py - horizon) / 200)
            return Ramp([0, 8, 7], near * (0.9 if check else 0.5)), (0, 8, 7)
        return Ramp([0, 1], Clamp(py / horizon) * 0.7), (0, 1)

    canvas = Render(rows, Point)
    canvas.Text(2, 1, 'study in light', Attr(15))
    canvas.Text(2, 2, 'one lamp, upper left', Attr(8))
    canvas.Text(73, rows - 1, 'vexel', Attr(12))
    return canvas


def PicAurora():
    """#3 LOGO: quintessa's aurora over the mountains."""
    rows = 40

    def Ridge(px, seed, base, height):
        return base - height * Fbm(px / 130, seed, 4, seed) - height * 0.3 * abs(math.sin(px / 95 + seed))

    def Point(px, py):
        near = Ridge(px, 3, 560, 170)
        far = Ridge(px, 7, 470, 200)
        if py > near:
            # Snow along the near ridge, the slopes below it in shadow.
            below = py - near
            if below < 14 + 10 * Noise(px / 25, 6, 6):
                return PALETTE[15], (15, 7)
            if below < 30 + 14 * Noise(px / 25, 7, 6):
                return PALETTE[7], (7, 8)
            return PALETTE[0], (0,)
        if py > far:
            snow = (py - far) < 20 + 15 * Noise(px / 30, 4, 4)
            if snow:
                return PALETTE[7], (1, 7)
            # Gullies of snow running down the far slopes.
            gully = Noise(px / 14, py / 60, 9) > 0.72 and (py - far) < 90
            return (PALETTE[8] if gully else PALETTE[1]), (1, 8)
        # Curtains of light: waves in the sky, bright at their lower hem.
        curtain = 150 + 60 * math.sin(px / 110) + 30 * math.sin(px / 37 + 1)
        rise = curtain - py
        if 0 < rise < 150:
            ray = 0.5 + 0.5 * math.sin(px / 9 + math.sin(px / 50) * 3)
            t = Clamp(1 - rise / 150) * (0.5 + 0.5 * ray)
            if rise < 12:
                return Ramp([2, 10, 11], t + 0.3), (2, 10, 11)
            return Ramp([0, 2, 10], t), (0, 2, 10)
        if -40 < rise <= 0:
            return Ramp([0, 5], Clamp(1 + rise / 40) * 0.6), (0, 5)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    Stars(canvas, 61, 0.04, 0, 25, colours=(15, 7, 11))
    canvas.Text(1, rows - 1, 'quintessa \xfa north lights', Attr(10))
    return canvas


def PicChip():
    """#4 LOGO: lowbyte's processor, on a circuit board."""
    rows = 35
    chip = (250.0, 140.0, 470.0, 420.0)

    def Point(px, py):
        x0, y0, x1, y1 = chip
        # Pins along the four sides.
        if y0 - 24 <= py < y0 and x0 + 18 <= px < x1 - 18 and (px - x0) % 27 < 9:
            return Ramp([8, 7, 15], 0.9 - (y0 - py) / 40), (8, 7, 15)
        if y1 <= py < y1 + 24 and x0 + 18 <= px < x1 - 18 and (px - x0) % 27 < 9:
            return Ramp([8, 7], 0.6), (8, 7)
        if x0 - 27 <= px < x0 and y0 + 16 <= py < y1 - 16 and (py - y0) % 32 < 8:
            return PALETTE[7], (7, 8)
        if x1 <= px < x1 + 27 and y0 + 16 <= py < y1 - 16 and (py - y0) % 32 < 8:
            return PALETTE[8], (8, 7)
        if x0 <= px < x1 and y0 <= py < y1:
            # The body, with a bevel and the die window.
            if px < x0 + 9 or py < y0 + 8:
                return PALETTE[7], (7, 8)
            if px >= x1 - 9 or py >= y1 - 8:
                return PALETTE[0], (0, 8)
            if 300 <= px < 420 and 220 <= py < 340:
                shine = Clamp(1 - ((px - 300) + (py - 220)) / 160)
                return Ramp([6, 14, 15], shine), (6, 14, 15)
            return PALETTE[8], (8, 0)
        # Traces of the board and their vias.
        grid_x, grid_y = px % 54, py % 48
        trace = (abs(grid_y - 24) < 4 and Hash(int(px // 54), int(py // 48), 9) < 0.6) or \
                (abs(grid_x - 27) < 4.5 and Hash(int(px // 54), int(py // 48), 10) < 0.4)
        if math.hypot(grid_x - 27, (grid_y - 24) * 1.1) < 9 and Hash(int(px // 54), int(py // 48), 11) < 0.35:
            return PALETTE[14], (14, 6)
        if trace:
            lit = Hash(int(px // 54), int(py // 48), 12) < 0.3
            return PALETTE[10 if lit else 2], (10, 2, 0)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    canvas.Text(34, 16, 'ZK-486', Attr(0, 6))
    canvas.Text(2, rows - 1, '\xfe lowbyte \xfe', Attr(10, 0))
    return canvas


def PicPines():
    """#5 LOGO: bitfrost's winter wood under the moon."""
    rows = 40
    trees = []
    for i in range(14):
        x = 30 + i * 52 + Hash(i, 1, 71) * 30
        base = 520 + Hash(i, 2, 71) * 90
        height = 170 + Hash(i, 3, 71) * 150
        trees.append((x, base, height))
    trees.sort(key=lambda t: t[1])
    moon = (560.0, 110.0, 55.0)

    def Point(px, py):
        # Nearer trees (lower base) drawn over further ones.
        for x, base, height in reversed(trees):
            top = base - height
            if top <= py <= base:
                t = (py - top) / height
                # Tiers of branches: each tier widens, then steps in again.
                tier = (t * 5) % 1
                half = (0.2 + t * 0.8) * height * 0.32 * (0.55 + 0.45 * tier)
                if abs(px - x) < half:
                    snow = tier < 0.3 and (px - x) < half * 0.4
                    if snow:
                        return PALETTE[15], (15, 7)
                    side = (px - x) / half
                    return Ramp([0, 2, 10], 0.55 - side * 0.35), (0, 2, 10)
            if base - 10 < py < base + 25 and abs(px - x) < 7:
                return PALETTE[6], (6, 0)
        if py > 560 + 40 * math.sin(px / 160):
            return Ramp([1, 7, 15], 0.55 + 0.2 * Noise(px / 40, py / 10, 3)), (1, 7, 15)
        d = math.hypot(px - moon[0], py - moon[1])
        if d < moon[2]:
            return Ramp([7, 15], 1 - Smooth(0.7, 1, d / moon[2]) * 0.7), (7, 15)
        glow = Clamp(1 - (d - moon[2]) / 140) * 0.5
        return Ramp([0, 1, 9], Clamp(py / 700) * 0.5 + glow), (0, 1, 9)

    canvas = Render(rows, Point)
    Stars(canvas, 93, 0.05, 0, 20, colours=(15, 7, 11))
    # Snow falling.
    for i in range(60):
        x, y = int(Hash(i, 1, 5) * 80), int(Hash(i, 2, 5) * (rows - 6))
        ch, attr = canvas.cells[y][x]
        if ch == 0x20:
            canvas.Put(x, y, 0xF9 if i % 3 else '*', Attr(15 if i % 2 else 7, attr >> 4))
    canvas.Text(70, rows - 1, 'bitfrost', Attr(11, 0))
    return canvas


def GreetsFinale(rows=96):
    """The end of the greets: the long way down from the stars to the board on the hill."""
    H = rows * CELL_H
    hill_x = 470.0

    def Hill(px):
        return H - 330 + ((px - hill_x) / 300) ** 2 * 160 + 12 * Noise(px / 60, 2, 8)

    def Point(px, py):
        # The house on the hill, with a lit window and the board's antenna.
        ground = Hill(px)
        hx0, hx1, roof = 420.0, 540.0, H - 420
        if hx0 <= px < hx1 and roof + 40 <= py < ground + 10:
            if 450 <= px < 477 and roof + 64 <= py < roof + 96:
                return PALETTE[14], (14, 6)
            if 495 <= px < 513 and roof + 72 <= py < ground:
                return PALETTE[6], (6, 0)
            return Ramp([0, 8, 7], 0.55 - (px - hx0) / 300), (0, 8, 7)
        if roof <= py < roof + 40 and abs(px - (hx0 + hx1) / 2) < (py - roof) * 1.8 + 4:
            return Ramp([0, 4, 12], 0.6 - (px - hx0) / 300), (0, 4, 12)
        ax = 520.0
        if abs(px - ax) < 2.3 and roof - 200 <= py < roof + 20:
            return PALETTE[7], (7, 8)
        for k in range(4):
            ay = math.floor((roof - 180 + k * 40) / 8) * 8 + 4
            if abs(py - ay) < 4 and abs(px - ax) < 40 - k * 8:
                return PALETTE[8], (8, 0)
        if math.hypot(px - ax, py - (roof - 208)) < 7:
            return PALETTE[12], (12, 4)
        if py > ground:
            return Ramp([0, 2], Clamp(0.45 - (py - ground) / 400)), (0, 2)
        # The sky: black at the top, deep blue near the hill, and the milky way across it.
        t = Clamp(py / (H - 300))
        band = math.exp(-((py - (px * 0.9 + 300)) / 160) ** 2)
        haze = band * (0.4 + 0.6 * Fbm(px / 80, py / 80, 4, 3)) * 0.6
        return Ramp([0, 1, 9], Clamp(t * t * 0.5 + haze * 0.6)), (0, 1, 9)

    canvas = Render(rows, Point)
    Stars(canvas, 17, 0.06, 0, rows - 22, colours=(15, 7, 11, 8, 9))
    Centred(canvas, rows - 6, ' the board is always open ', Attr(14, 0))
    Centred(canvas, rows - 4, ' call again soon ', Attr(10, 0))
    return canvas


# ---------------------------------------------------------------------------------------------
# Small pictures inside the texts

def DemoCircles():
    """For the half block text: one circle in whole cells, the same in half blocks."""
    from blockfont import PixelsToCells
    rows = 10
    canvas = Canvas(rows)
    radius = 60.0
    for cy in range(8):
        for cx in range(20):
            if ((cx - 9.5) * 9) ** 2 + ((cy - 3.5) * 16) ** 2 < radius ** 2:
                canvas.Put(12 + cx, cy, FULL, Attr(11))
    pixels = [[11 if ((x - 9.5) * 9) ** 2 + ((y - 7.5) * 8) ** 2 < radius ** 2 else None
               for x in range(20)] for y in range(16)]
    PixelsToCells(pixels, canvas, 46, 0)
    canvas.Text(15, 9, 'whole cells', Attr(8))
    canvas.Text(50, 9, 'half blocks', Attr(8))
    return canvas


def DemoSpheres():
    """For the shading text: one light, three ramps."""
    rows = 10
    balls = [(180.0, [0, 6, 14, 15]), (360.0, [0, 4, 12, 15]), (540.0, [0, 1, 9, 11, 15])]

    def Point(px, py):
        for bx, ramp in balls:
            lit = SphereLight(px - bx, py - 76, 66)
            if lit is not None:
                return Ramp(ramp, lit), tuple(ramp)
        return PALETTE[0], (0,)

    canvas = Render(rows, Point)
    for centre, label in ((20, 'brown to white'), (40, 'red to white'), (60, 'blue to white')):
        canvas.Text(centre - len(label) // 2, 9, label, Attr(8))
    return canvas


PICTURES = {
    'nightcity': (NightCity, 'Night City', 'n0rthstar'),
    'reddragon': (RedDragon, 'Red Dragon', 'vexel'),
    'lighthouse': (Lighthouse, 'Lighthouse', 'halftone'),
    'cyberskull': (CyberSkull, 'Cyber Skull', 'ctrlfreak'),
    'seaserpent': (SeaSerpent, 'Sea Serpent', 'mauve'),
    'logo01-zirko': (LogoZirko, 'ZiRKO', 'kRuSh'),
    'logo02-vexel': (LogoVexel, 'vexel on fire', 'vexel'),
    'logo03-halftone': (LogoHalftone, 'halftone', 'halftone'),
    'logo04-colly': (LogoColly, 'ZiRKO staff colly', 'Multiple Artists'),
    'logo05-quintessa': (LogoQuintessa, 'quintessa', 'quintessa'),
    'logo06-frostbite': (FontFrost, 'frostbite font', 'bitfrost'),
    'logo07-n0rthstar': (LogoNorthstar, 'n0rthstar', 'n0rthstar'),
    'logo08-mauve': (LogoMauve, 'mauve mantis', 'mauve'),
    'logo09-phosphor': (FontTerminal, 'phosphor font', 'lowbyte'),
    'logo10-static': (LogoStatic, 'static garden', 'ctrlfreak'),
    'pic1-planet': (PicPlanet, 'the cover', 'kRuSh'),
    'pic2-spheres': (PicSpheres, 'study in light', 'vexel'),
    'pic3-aurora': (PicAurora, 'north lights', 'quintessa'),
    'pic4-chip': (PicChip, 'the processor', 'lowbyte'),
    'pic5-pines': (PicPines, 'winter wood', 'bitfrost'),
}


def Main(names):
    os.makedirs(os.path.join(SAMPLE, 'pictures'), exist_ok=True)
    for name in names or sorted(PICTURES):
        fn, title, author = PICTURES[name]
        canvas = fn()
        WriteAnsi(canvas, os.path.join(SAMPLE, 'pictures', name + '.ans'), title, author)
        if os.environ.get('PNG'):
            RenderPng(canvas.cells, os.path.join(os.environ['PNG'], name + '.png'))
        print('%-12s %3d rows' % (name, canvas.rows))


if __name__ == '__main__':
    Main(sys.argv[1:])

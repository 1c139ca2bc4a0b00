#!/usr/bin/env python3
"""Draws the reader's ten built-in images and writes them as ANSI art into app/images/.

    python3 tools/artgen/builtin/images.py [OUTDIR]

The .ans files are the editable sources the build compiles in; this script is how they were
first made. The menu positions the reader writes over are kept plain here and checked by the
image test.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from logo import Face, Logo, draw_logo  # noqa: E402
from zart import *  # noqa: E402,F401,F403

PLAIN = attr(LGREY, BLACK)
# Logo faces step through the light and dark shades only: the even medium shade reads as grain
# on big letters.
LOGO_SHADES = (SHADE_LIGHT, SHADE_DARK)

# The issue's twelve text articles as the texts list draws them.
TEXTS = [
    ("EDITORIAL", "Words from the editor on issue five", "kRuSh"),
    ("VGA DAC", "How palette fades work, port by port", "lowbyte"),
    ("ICECOLOR", "Blink bit or bright background: a history", "quintessa"),
    ("SCENE MAP", "Who is drawing what, and where, this season", "kRuSh"),
    ("BBS LIST", "Boards worth the long distance bill", "n0rthstar"),
    ("INTERVIEW", "Ten questions for Vexel, our cover artist", "mauve"),
    ("SHADING", "Drawing light with the four shade blocks", "vexel"),
    ("HALFBLOCK", "Twice the rows: half blocks done right", "halftone"),
    ("FONTS", "Block letter logos from sketch to final", "bitfrost"),
    ("REVIEWS", "Four art packs from last month, rated", "ctrlfreak"),
    ("RANT", "On rippers, and why credit matters", "kRuSh"),
    ("GREETS", "Hellos to friends, groups and boards", "kRuSh"),
]


def stars(canvas, rows, columns, density, seed, colours=(DGREY, DGREY, LGREY)):
    """Sparse dots (FAh, F9h) over black cells of the given area."""
    for r in rows:
        for c in columns:
            h = hash01(c, r, seed)
            if h < density:
                ch = 0xFA if h < density * 0.7 else 0xF9
                colour = colours[int(hash01(r, c, seed + 1) * len(colours))]
                canvas.dots[(c, r)] = (ch, attr(colour, BLACK))


# -------------------------------------------------------------------------------------------
def intro():
    cv = Canvas(63)
    logo_ramp = ramp(BLACK, MAGENTA, RED, LRED, shades=LOGO_SHADES)
    # Stars over the sky, drawn first so that everything else covers them.
    stars(cv, range(4, 50), range(1, 81), 0.03, 5)
    # The logo: ZiRKO, rows 5 to 16, light red at the top sinking into magenta like the sky
    # at dusk, with a dark grey shadow.
    face = Face(h=176, sx=36, sy=32, r=32)
    logo = Logo(face, "ZiRKO", {"i": 36, "*": 135}, 27, 18, 64)
    draw_logo(cv, logo, logo_ramp, top=1.0, bottom=0.3, rim=0.1, shadow=DGREY,
              shadow_offset=(18, 16))
    # Tag line under the logo.
    tag = "the e-magazine and art pack"
    cv.text((80 - len(tag)) // 2 + 1, 17, tag, attr(BROWN, BLACK))
    issue = "- issue five -"
    cv.text((80 - len(issue)) // 2 + 1, 18, issue, attr(DGREY, BLACK))

    # The sun: bands from light red at the top to magenta, cut by black lines low down.
    sun_ramp = ramp(BLACK, MAGENTA, RED, LRED, YELLOW)
    cx, cy, radius = 40.0, 62.0, 19.0

    def sun(x, y, d):
        t = (y - (cy - radius)) / (2 * radius)
        band = y - (cy - 2)
        if band > 0 and band % 5 in (0,) and t < 0.95:
            return
        cv.shade(x, y, sun_ramp, 0.95 - 0.8 * t)

    disc(cv, cx, cy, radius, sun)

    # Mountains: dark grey peaks over the lower half of the sun, lit from the left: the faces
    # that look left are light shade, the others dark.
    base = 92
    peaks = [(4, 74, 9), (17, 66, 11), (31, 72, 8), (47, 62, 12), (62, 70, 9), (75, 65, 10)]
    top = [base] * 80
    lit = [False] * 80
    for px_, py_, spread in peaks:
        for x in range(80):
            h = py_ + abs(x + 0.5 - px_) * (base - py_) / (spread * 2.2)
            if h < top[x]:
                top[x] = h
                lit[x] = x + 0.5 < px_
    face = ramp(BLACK, DGREY, LGREY)
    for x in range(80):
        for y in range(int(top[x]), base):
            # Calm horizontal bands: the light falls off towards the valley floor.
            depth = (y - 60) / 32.0
            v = (0.68 if lit[x] else 0.36) - 0.4 * depth
            cv.shade(x, y, face, max(0.0, v))
        cv.shade(x, int(top[x]), face, 0.75 if lit[x] else 0.35)
    # Snow caps on the two highest peaks.
    for px_, py_, spread in peaks:
        if py_ <= 66:
            for x in range(80):
                if top[x] < py_ + 3 and abs(x + 0.5 - px_) < spread:
                    cv.set(x, int(top[x]), LGREY if lit[x] else DGREY)
    # The lake: the sun's reflection in tapering lines, a cyan shine in the middle.
    for y in range(base, 104):
        k = y - base
        half = 17 - k * 1.1
        for x in range(80):
            dx = abs(x + 0.5 - cx)
            if k % 2 == 0 and dx < half and not (k % 4 == 2 and 3 < dx < 6):
                cv.set(x, y, LRED if k < 3 else (RED if k < 7 else MAGENTA))
            else:
                cv.set(x, y, BLACK)
    for c, r in [(36, 48), (44, 49), (40, 51)]:
        cv.put(c, r, UPPER, attr(LCYAN, CYAN))
        cv.put(c + 1, r, LOWER, attr(CYAN, BLACK))
    # Shore: brown ground in bands, darker towards the front.
    ground = ramp(BLACK, RED, BROWN)
    for y in range(104, 112):
        for x in range(80):
            edge = 104 + 1.5 * math.sin(x / 5.0) + 1.0 * math.sin(x / 2.3)
            if y >= edge:
                cv.shade(x, y, ground, 0.95 - (y - 104) / 9.0)
    for c, h in [(6, 3), (9, 2), (12, 4), (61, 3), (64, 4), (67, 2), (71, 3)]:
        for k in range(h):
            cv.put(c, 54 - k, 0xDE if k % 2 else 0xDD, attr(LGREEN if k == h - 1 else GREEN,
                                                            BLACK))
    # Row 57: the magazine's name, cut into the ground from column 30.
    cv.fill_cells(1, 57, 80, 57, SHADE_MEDIUM, attr(BROWN, BLACK))
    cv.text(29, 57, " Z i R K O  # 5 ", attr(YELLOW, BROWN))
    cv.fill_cells(1, 58, 80, 58, SHADE_LIGHT, attr(BROWN, BLACK))
    cv.fill_cells(1, 59, 80, 59, UPPER, attr(RED, BLACK))
    cv.text(72, 60, "krsh/zrk", attr(DGREY, BLACK))
    cv.clear_cells(1, 1, 80, 3)
    cv.clear_cells(1, 62, 80, 63)
    cv.text(19, 62, "welcome to ZiRKO five: new texts, new views, new ANSi.",
            attr(LRED, BLACK))
    cv.text(19, 63, "intro by kRuSh  -  logo font bitfrost  -  sun by vexel",
            attr(DGREY, BLACK))
    return cv


# -------------------------------------------------------------------------------------------
def main_menu():
    cv = Canvas(25)
    cv.prefer_background = BROWN  # the wall's split cells stay on brown
    gold = ramp(BLACK, RED, BROWN, YELLOW, shades=LOGO_SHADES)
    # The brown plate: a brick wall on the right part of the screen, rows 10 to 25.
    brick = ramp(BLACK, RED, BROWN)
    for y in range(19, 50):
        course = (y - 19) // 3
        for x in range(18, 80):
            if y % 3 == 0 and y > 19:
                cv.set(x, y, RED)  # mortar between the courses
                continue
            if (x + (4 if course % 2 else 0)) % 9 == 0:
                cv.set(x, y, RED)
                continue
            # Solid bricks; now and then a weathered one, darker in a light shade of red.
            which = hash01((x + (4 if course % 2 else 0)) // 9, course, 21)
            if which < 0.18:
                cv.shade(x, y, brick, 0.75)
            else:
                cv.set(x, y, BROWN)
    # The logo, top: ZiRKO in gold, yellow at the top through brown, with a red shadow.
    face = Face(h=104, sx=27, sy=24, r=22)
    logo = Logo(face, "ZiRKO", {"i": 27, "*": 126}, 18, 54, 0)
    draw_logo(cv, logo, gold, top=1.0, bottom=0.4, rim=0.12, dark_rim=0.0, shadow=RED,
              shadow_offset=(9, 8))
    x0, w = 7, 67
    cv.text(x0 + 1, 8, "the e-magazine and art pack", attr(BROWN, BLACK))
    cv.text(x0 + w - 10, 8, "issue five", attr(YELLOW, BLACK))
    # A big "05" on the plate, lit like the logo, cut into the wall with a black shadow.
    fire = ramp(BLACK, RED, LRED, YELLOW, shades=LOGO_SHADES)
    big = Face(h=176, sx=36, sy=32, r=30)
    number = Logo(big, "05", {"*": 144}, 27, 369, 192)
    draw_logo(cv, number, fire, top=1.0, bottom=0.45, rim=0.1, shadow=BLACK,
              shadow_offset=(18, 16), ground=RED)
    # The pocket for the menu: black, framed on the right by the plate's edge.
    cv.clear_cells(1, 10, 17, 25)
    for r in range(10, 26):
        cv.put(18, r, RIGHT, attr(RED, BLACK))
    cv.text(3, 16, "main menu", attr(YELLOW, BLACK))
    cv.fill_cells(3, 17, 15, 17, UPPER, attr(RED, BLACK))
    cv.clear_cells(2, 19, 16, 20)
    cv.clear_cells(2, 21, 14, 24)
    return cv


# -------------------------------------------------------------------------------------------
def banner():
    cv = Canvas(8)
    ink = ramp(CYAN, LCYAN)
    cv.fill_rect(0, 2, 25, 13, RED)
    cv.fill_rect(56, 2, 79, 13, RED)
    # Condensed letters in light cyan fading to cyan, a cyan shadow on the red.
    face = Face(h=80, sx=13.5, sy=16, r=12)
    for text, widths, gap, x0 in (("ZiRKO", {"i": 18, "*": 45}, 9, 0),
                                  ("FiVE", {"i": 18, "V": 63, "*": 45}, 18, 504)):
        logo = Logo(face, text, widths, gap, x0, 24)
        draw_logo(cv, logo, ink, top=1.0, bottom=0.8, rim=0.2, shadow=CYAN, dark_rim=0.0,
                  shadow_offset=(4.5, 8), ground=RED)
    cv.fill_rect(26, 2, 55, 13, BROWN)
    # The plate: brown, bevelled in white and light grey, rivets at the corners.
    plate = attr(BLACK, BROWN)
    cv.fill_cells(27, 2, 56, 7, SPACE, attr(YELLOW, BROWN))
    cv.fill_cells(27, 2, 56, 2, UPPER, attr(WHITE, BROWN))
    cv.fill_cells(27, 7, 56, 7, LOWER, attr(BLACK, BROWN))
    cv.put(28, 2, 0xFE, attr(LGREY, BROWN))
    cv.put(55, 2, 0xFE, attr(LGREY, BROWN))
    cv.put(28, 7, 0xFE, attr(LGREY, BROWN))
    cv.put(55, 7, 0xFE, attr(LGREY, BROWN))
    cv.text(29, 3, "the shit", plate)
    cv.put(38, 3, 0xF2, attr(WHITE, BROWN))
    cv.text(32, 4, "the jerk", plate)
    cv.put(41, 4, 0xF2, attr(WHITE, BROWN))
    cv.fill_cells(29, 6, 54, 6, SHADE_LIGHT, attr(LGREY, BROWN))
    cv.text(30, 6, " ZiRKO issue 5 ", attr(WHITE, BROWN))
    cv.fill_cells(1, 1, 80, 1, LOWER, attr(DGREY, BLACK))
    cv.fill_cells(1, 8, 80, 8, UPPER, attr(DGREY, BLACK))
    cv.clear_cells(27, 8, 56, 8)
    return cv


# -------------------------------------------------------------------------------------------
def texts_menu():
    cv = Canvas(24)
    chrome = ramp(BLACK, DGREY, LGREY, WHITE, shades=LOGO_SHADES)
    # The heading in chrome, white at the top to light grey, with a dark grey shadow.
    face = Face(h=64, sx=18, sy=16, r=14)
    heading = Logo(face, "TEXTS", {"*": 81}, 18, 27, 0)
    draw_logo(cv, heading, chrome, top=1.0, bottom=0.62, rim=0.1, dark_rim=0.0, shadow=DGREY,
              shadow_offset=(9, 8), last=4)
    fill = attr(DGREY, BLACK)
    # The form's fill rising to the right of the heading.
    for r in range(1, 5):
        cv.fill_cells(67 - r * 2, r, 80, r, ord(":"), fill)
        cv.put(67 - r * 2, r, ".", attr(BROWN, BLACK))
    cv.text(5, 5, "texts menu by kRuSh", attr(LGREY, BLACK))
    cv.text(25, 5, "::", fill)
    cv.text(28, 5, "ZiRKO issue 5", attr(BROWN, BLACK))
    cv.text(42, 5, "::", fill)
    cv.text(45, 5, "twelve to read", attr(DGREY, BLACK))
    cv.clear_cells(1, 6, 80, 6)
    for r in (7, 8, 21):
        cv.fill_cells(1, r, 80, r, ord(":"), fill)
    head = attr(WHITE, BLACK)
    cv.text(2, 7, "Short Name", head)
    cv.text(16, 7, "Description", head)
    cv.text(68, 7, "Author", head)
    bracket = attr(BROWN, BLACK)
    for i, (title, desc, author) in enumerate(TEXTS):
        r = 9 + i
        cv.fill_cells(1, r, 80, r, ord(":"), fill)
        for c in (2, 16, 68):
            cv.put(c, r, "[", bracket)
        for c in (13, 65, 79):
            cv.put(c, r, "]", bracket)
        cv.fill_cells(3, r, 12, r, SPACE, PLAIN)
        cv.text(3, r, title, attr(LGREY, BLACK))
        cv.text(17, r, desc, attr(LGREY, BLACK))
        cv.text(69, r, author, attr(LGREY, BLACK))
    r = 22
    cv.clear_cells(1, r, 80, r)
    cv.put(2, r, "[", bracket)
    cv.text(3, r, "Exit", attr(WHITE, BLACK))
    cv.fill_cells(7, r, 12, r, ord(":"), fill)
    cv.put(13, r, "]", bracket)
    cv.clear_cells(1, 23, 80, 24)
    cv.text(1, 24, "-krsh", attr(DGREY, BLACK))
    return cv


# The header's engraved name, 8 pixels high.
NAMEPLATE = [
    "#########  ##  ########   ##    ###   ####### ",
    "#########  ##  #########  ##   ###   #########",
    "     ###       ##     ##  ##  ###    ##     ##",
    "    ###    ##  #########  ######     ##     ##",
    "   ###     ##  ########   ######     ##     ##",
    "  ###      ##  ##   ###   ##  ###    ##     ##",
    "#########  ##  ##    ###  ##   ###   #########",
    "#########  ##  ##     ##  ##    ###   ####### ",
]


# -------------------------------------------------------------------------------------------
def article_header():
    cv = Canvas(7)
    # A metal plate on the left (rows 1 to 5) and a rail running on to the right edge: light
    # grey, bevelled white above and dark grey below, brushed with long light streaks.
    plate_right, rail = 52, (3, 4)
    for x in range(80):
        y0, y1 = (0, 9) if x < plate_right else (rail[0] * 2 - 1, rail[1] * 2 - 1)
        for y in range(y0, y1 + 1):
            cv.set(x, y, LGREY)
        cv.set(x, y0, WHITE)
        cv.set(x, y1, DGREY)
    # A brushed streak along the rail.
    cv.fill_cells(56, 4, 70, 4, SHADE_LIGHT, attr(WHITE, LGREY))
    # The name engraved into the plate: grooves in dark grey, with a bright wall on the right
    # of every stroke, which faces the light from the left. At this size the letters are drawn pixel
    # by pixel (a pixel is a column by half a row): two-column stems, one-row bars.
    for y, line in enumerate(NAMEPLATE):
        for x, ch in enumerate(line):
            if ch == "#":
                cv.set(4 + x, y, DGREY)
            elif x > 0 and line[x - 1] == "#" and y > 0:
                # The groove's far wall, right of a stroke, catches the light.
                cv.set(4 + x, y, WHITE)
    cv.text(58, 3, "texts", attr(BLACK, LGREY))
    cv.put(64, 3, 0xFA, attr(DGREY, LGREY))
    cv.text(66, 3, "views", attr(BLACK, LGREY))
    # Screw heads and a cyan light.
    for c, r in [(2, 2), (2, 4), (51, 2), (51, 4)]:
        cv.put(c, r, 0xFE, attr(DGREY, LGREY))
    for c in (72, 74):
        cv.put(c, 3, 0xFE, attr(CYAN if c < 74 else LCYAN, LGREY))
    cv.put(77, 3, 0xFE, attr(CYAN, LGREY))
    cv.put(79, 3, 0xFE, attr(LCYAN, LGREY))
    cv.clear_cells(1, 6, 80, 7)
    cv.put(1, 6, 0xC0, attr(DGREY, BLACK))
    cv.fill_cells(2, 6, 79, 6, ord("-"), attr(DGREY, BLACK))
    cv.put(80, 6, 0xD9, attr(DGREY, BLACK))
    cv.text(5, 7, "title", attr(DGREY, BLACK))
    cv.text(47, 7, "by", attr(DGREY, BLACK))
    cv.text(72, 7, "zrk.05", attr(CYAN, BLACK))
    return cv


# -------------------------------------------------------------------------------------------
def views_menu():
    cv = Canvas(25)
    iris = ramp(BLACK, RED, BROWN, LRED)
    ramp_sclera = ramp(BLACK, BROWN)
    # The eye: almond lids, brown iris, black pupil.
    cx, cy = 50.0, 18.0
    for y in range(0, 40):
        for x in range(18, 80):
            dx = (x + 0.5 - cx) / 30.0
            dy = (y + 0.5 - cy)
            lid = 13.0 * (1 - dx * dx)
            if lid <= 0:
                continue
            if abs(dy) < lid:
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                if d < 5:
                    glint = math.hypot(x + 0.5 - (cx - 2), y + 0.5 - (cy - 2)) < 1.3
                    cv.set(x, y, LRED if glint else BLACK)
                elif d < 13:
                    # Bright near the pupil, a dark ring at the rim, fibres around, the light
                    # from the upper left.
                    angle = math.atan2(y + 0.5 - cy, x + 0.5 - cx)
                    v = 0.95 - 0.6 * (d - 5) / 8 + 0.03 * math.sin(angle * 10)
                    v -= 0.15 * math.sin(angle + math.pi / 4)
                    cv.shade(x, y, iris, v if d < 12 else 0.2)
                else:
                    cv.shade(x, y, ramp_sclera, 0.55 - 0.5 * abs(dy) / lid - 0.2 * abs(dx))
            elif abs(dy) < lid + 1.5:
                cv.set(x, y, LRED if dy < 0 else BROWN)
    # Lashes on the upper lid.
    for k in range(9):
        x = int(cx - 24 + k * 6)
        dx = (x + 0.5 - cx) / 30.0
        top = int(cy - 13.0 * (1 - dx * dx) - 2)
        for j in range(3):
            cv.set(x - (1 if x < cx else -1) * j // 2, top - j, LRED if j < 2 else BROWN)
    # A rock shelf on the right, lit on its upper edge, with an irregular end towards the
    # black area on the left.
    shelf = ramp(BLACK, BROWN)
    for y in range(38, 50):
        for x in range(80):
            edge = 34 - (y - 38) * 0.5 + 3 * math.sin(y * 0.9) + 2 * math.sin(y * 2.1)
            if x >= edge:
                surface = 38 + 1.2 * math.sin(x / 4.0) + math.sin(x / 1.7) * 0.6
                if y < surface:
                    continue
                if y < surface + 1:
                    cv.set(x, y, LRED)
                else:
                    # Solid rock with a few red cracks, darkening only near the bottom.
                    crack = hash01(x // 7, (y - 38) // 4, 6) < 0.25 and x % 7 == 3
                    if crack:
                        cv.set(x, y, RED)
                    else:
                        cv.shade(x, y, shelf, 1.0 - max(0, y - 45) / 6.0)
    stars(cv, range(1, 14), range(1, 20), 0.05, 12, (BROWN, DGREY, LRED))
    cv.clear_cells(1, 15, 8, 25)
    cv.clear_cells(9, 15, 24, 25)
    return cv


# -------------------------------------------------------------------------------------------
def gallery_menu():
    cv = Canvas(24)
    chrome = ramp(BLACK, DGREY, LGREY, WHITE, shades=LOGO_SHADES)
    # A cyan horizon behind the letters, rows 8 and 9.
    for y in range(14, 18):
        for x in range(80):
            cv.shade(x, y, ramp(BLACK, CYAN, LCYAN), 0.9 - abs(y - 15.5) * 0.35)
    # ANSi in chrome: bright sky at the top darkening to the horizon line, where the metal
    # mirrors the dark ground, then a second bright band fading towards the floor.
    face = Face(h=176, sx=36, sy=32, r=30)
    logo = Logo(face, "ANSi", {"i": 36, "*": 144}, 27, 90, 32)
    profile = [1.0, 0.94, 0.86, 0.76, 0.62, 0.42, 0.92, 0.8, 0.68, 0.56, 0.44]
    draw_logo(cv, logo, chrome, top=0.0, bottom=0.0, rim=0.1, shadow=MAGENTA,
              shadow_offset=(9, 8), ground=lambda c, r: CYAN if r in (8, 9) else BLACK,
              tone=lambda c, r, v: profile[min(len(profile) - 1, r - 3)] + v)
    # A glossy floor, rows 16 to 19: the letters mirrored in magenta lines that thin out.
    cv.fill_cells(1, 15, 80, 15, UPPER, attr(DGREY, BLACK))
    for r in range(16, 20):
        source = 13 - (r - 16) * 2
        for c in range(1, 81):
            cell = cv.cells[source - 1][c - 1]
            lit = cell is not None and cell[0] != SPACE
            if lit and not (r >= 18 and (c + r) % 3 == 0):
                cv.put(c, r, UPPER, attr(LMAGENTA if r == 16 else MAGENTA, BLACK))
    stars(cv, range(1, 4), range(1, 81), 0.05, 13, (DGREY, LGREY, CYAN))
    cv.text((80 - 23) // 2 + 1, 20, "logos : fonts : pictures", attr(DGREY, BLACK))
    cv.clear_cells(1, 21, 80, 24)
    # The box: the magazine's name and issue, columns 58 to 80.
    frame = attr(DGREY, BLACK)
    cv.fill_cells(60, 20, 80, 20, LOWER, attr(DGREY, BLACK))
    for r in range(21, 25):
        cv.put(60, r, RIGHT, frame)
        cv.put(80, r, LEFT, frame)
    cv.fill_cells(61, 24, 79, 24, LOWER, frame)
    cv.text(62, 21, "Z i R K O", attr(LMAGENTA, BLACK))
    cv.text(62, 22, "- - - - - - - -", attr(MAGENTA, BLACK))
    cv.text(62, 23, "i s s u e  5", attr(LCYAN, BLACK))
    return cv


# -------------------------------------------------------------------------------------------
def ranked(heading, five):
    cv = Canvas(23)
    metal = ramp(BLACK, DGREY, LGREY, WHITE)
    # The blue field: rows 5 to 21, from column 50 (and a slanting edge above row 8).
    for y in range(8, 42):
        left = 49 if y >= 14 else 49 + (14 - y)
        for x in range(left - 3, 80):
            if x < left:
                cv.shade(x, y, ramp(BLACK, BLUE), (x - left + 4) / 4.0)
            else:
                cv.set(x, y, BLUE)
    # The trophy: a round cup on a stem and a plinth, lit from the left.
    cx = 24.0

    def lit(nx):
        """Brightness across a round surface lit from the left: nx -1 (left) to 1 (right)."""
        return max(0.05, min(1.0, 1.0 - ((nx + 0.45) / 1.45) ** 2 * 0.95))

    # Handles first, so the cup covers their inner ends: thick loops on both sides.
    for side in (-1, 1):
        for y in range(12, 26):
            for x in range(0, 48):
                ex = (x + 0.5 - (cx + side * 14.5)) / 5.0
                ey = (y + 0.5 - 17.0) / 5.0
                r = math.hypot(ex, ey)
                if 0.5 < r < 1.0 and side * ex > -0.3:
                    cv.shade(x, y, metal, (0.9 - 0.4 * (r - 0.5) / 0.5) if side < 0 else 0.35 - 0.2 * (r - 0.5))
    for y in range(12, 28):  # the bowl
        half = 13.5 * math.sqrt(max(0.0, 1 - ((y - 12) / 16.5) ** 2))
        for x in range(0, 48):
            dx = x + 0.5 - cx
            if abs(dx) < half:
                nx = dx / half
                v = lit(nx) - 0.15 * (y - 12) / 16.0
                if -0.62 < nx < -0.48:
                    v = 1.0  # the highlight
                cv.shade(x, y, metal, v)
    for y in range(10, 13):  # the opening: a light rim round a dark inside
        for x in range(0, 48):
            dx = (x + 0.5 - cx) / 13.5
            dy = (y + 0.5 - 11.5) / 1.6
            r = math.hypot(dx, dy)
            if r < 1.0:
                cv.shade(x, y, metal, 0.15 if r < 0.8 else lit(dx) + 0.1)
    for y in range(28, 35):  # the stem, with a knob
        half = 2.2 + (1.6 if y in (30, 31) else 0) + max(0, y - 32) * 1.2
        for x in range(0, 48):
            dx = x + 0.5 - cx
            if abs(dx) < half:
                cv.shade(x, y, metal, lit(dx / half))
    for y in range(35, 42):  # the plinth: a metal top, a blue front
        half = 9 + (0 if y < 37 else 1.5)
        for x in range(0, 48):
            dx = x + 0.5 - cx
            if abs(dx) < half:
                if y < 37:
                    cv.shade(x, y, metal, lit(dx / half) + 0.1)
                else:
                    # The front in two flat facets, lit from the left.
                    t = (dx + half) / (2 * half)
                    cv.set(x, y, LBLUE if t < 0.45 else BLUE)
    # A ribbon round the bowl with the place.
    for y in range(16, 20):
        for x in range(int(cx) - 15, int(cx) + 16):
            ends = abs(x + 0.5 - cx) > 13.5
            if ends and y in (16, 19) and abs(x + 0.5 - cx) > 14.5:
                continue  # the notched ends
            # Flat satin: light magenta above, magenta below, the folded ends darker.
            if ends:
                cv.set(x, y, MAGENTA if y < 18 else BLACK if y == 19 else MAGENTA)
            else:
                cv.set(x, y, LMAGENTA if y < 18 else MAGENTA)
    cv.text(int(cx) - 2, 9, " #1 ", attr(WHITE, MAGENTA))
    for c, r, ch, colour in [(5, 6, "+", WHITE), (41, 8, "+", LMAGENTA), (8, 15, "+", LBLUE),
                             (40, 17, "+", WHITE), (44, 11, 0xF9, LMAGENTA)]:
        cv.dots[(c, r)] = (ord(ch) if isinstance(ch, str) else ch, attr(colour, BLACK))
    stars(cv, range(5, 8), range(1, 45), 0.06, 17, (LBLUE, DGREY, LMAGENTA))
    cv.clear_cells(1, 1, 80, 4)
    # The field's text: heading, place labels; columns 61 to 80 stay blue.
    field = attr(LGREY, BLUE)
    cv.fill_cells(50, 8, 80, 21, SPACE, field)
    cv.text(57, 8, heading, attr(WHITE, BLUE))
    for p in range(10, 0, -1):
        r = 20 - p
        cv.text(57, r, "%02d" % p, attr(LGREEN, BLUE))
        cv.put(59, r, ":", attr(LCYAN, BLUE))
        if five and p > 5:
            cv.text(60, r, "n/a", attr(LBLUE, BLUE))
    for r in (6, 9, 13, 17, 21):
        cv.put(79, r, SHADE_LIGHT, attr(LBLUE, BLUE))
    cv.put(80, 12, SHADE_LIGHT, attr(LBLUE, BLUE))
    cv.put(78, 19, SHADE_LIGHT, attr(LBLUE, BLUE))
    return cv


# -------------------------------------------------------------------------------------------
def farewell():
    cv = Canvas(17)
    ice = ramp(BLUE, LGREY, WHITE, shades=LOGO_SHADES)
    face = Face(h=104, sx=27, sy=24, r=22)
    logo = Logo(face, "ZiRKO", {"i": 27, "*": 126}, 18, 54, 16)
    draw_logo(cv, logo, ice, top=1.0, bottom=0.45, rim=0.12, shadow=BLUE, shadow_offset=(9, 8))
    # The logo's reflection, rows 10 and 11: its lowest row mirrored in broken lines that
    # fade from blue to dark grey.
    for r, source, colour in ((10, 8, BLUE), (11, 7, DGREY)):
        for c in range(1, 81):
            cell = cv.cells[source - 1][c - 1]
            if cell is not None and cell[0] != SPACE and (c + r) % 4 != 0:
                cv.put(c, r, UPPER, attr(colour, BLACK))
    cv.clear_cells(1, 9, 80, 9)
    cv.text(28, 9, "Z i R K O   i s s u e   5", attr(LGREY, BLACK))
    cv.clear_cells(1, 1, 80, 1)
    cv.clear_cells(1, 12, 80, 17)
    cv.text(8, 12, "thanks for reading issue five. if a text made you think or a picture",
            attr(LGREY, BLACK))
    cv.text(8, 13, "made you pick up an editor, it did its job. spread the pack, keep the",
            attr(LGREY, BLACK))
    cv.text(8, 14, "credits, and come back for issue six.", attr(LGREY, BLACK))
    cv.text(8, 16, "contact kRuSh: mail 'krush' on any board in the bbs list", attr(WHITE, BLACK))
    return cv


IMAGES = [
    ("IntroImage", intro, "ZiRKO 5 intro"),
    ("MainMenuImage", main_menu, "ZiRKO 5 main menu"),
    ("FixedArticleBannerImage", banner, "ZiRKO 5 article banner"),
    ("TextsMenuImage", texts_menu, "ZiRKO 5 texts menu"),
    ("ArticleHeaderImage", article_header, "ZiRKO 5 article header"),
    ("ViewsMenuImage", views_menu, "ZiRKO 5 views menu"),
    ("GalleryMenuImage", gallery_menu, "ZiRKO 5 gallery menu"),
    ("TopTenImage", lambda: ranked("Top 10 Fonts", False), "ZiRKO 5 top ten"),
    ("TopFiveImage", lambda: ranked("Top 05 Pics ", True), "ZiRKO 5 top five"),
    ("FarewellImage", farewell, "ZiRKO 5 farewell"),
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "..", "app",
                                                             "images")
    for name, make, title in IMAGES:
        cells = make().render()
        write_ans(os.path.join(out, name + ".ans"), cells, title)


if __name__ == "__main__":
    main()

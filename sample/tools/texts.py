"""Lays out the issue's text articles from their marked-up prose (content/*.txt) as 80-column
screen rows in colour and writes them as ANSI art with SAUCE records into ../texts/.

Markup, one block per paragraph (blank lines between blocks):
  key: value      header lines before '---': title, desc, author, theme, rows, file
  ## Heading      a sub-heading with a rule
  > quote         a pull quote (lines joined)
  - item          a bullet (lines after it that start with two spaces continue it)
  = [label]       a rule, with an optional label in its middle
  | text          a line as it stands; {n} switches to colour n, {n,m} to colour n on m
  @ N             N blank rows
  % label = n     a rating bar of n out of 10
  ordinary lines  a paragraph; *word* is highlighted, _word_ in the theme's colour
Usage: python3 texts.py [name ...]   (all articles when no name is given)"""

import os
import re
import sys

from artlib import (Canvas, WriteAnsi, WIDTH, Attr, UPPER, LOWER, FULL, LIGHT, MEDIUM, DARK,
                    RenderPng, Cp437)
from blockfont import DrawHeading, TextWidth

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.dirname(HERE)

# Heading colours from top to bottom, the accent (dark, bright) and the body text colour.
THEMES = {
    'fire': ([15, 15, 14, 14, 12, 12, 4], 4, 12, 7),
    'ice': ([15, 15, 11, 11, 3, 3, 1], 3, 11, 7),
    'toxic': ([15, 15, 10, 10, 2, 2, 2], 2, 10, 7),
    'royal': ([15, 15, 13, 13, 5, 5, 1], 5, 13, 7),
    'steel': ([15, 15, 7, 7, 8, 8, 8], 8, 7, 7),
    'sky': ([15, 15, 11, 11, 9, 9, 1], 1, 9, 7),
    'sun': ([15, 15, 14, 14, 6, 6, 4], 6, 14, 7),
    'rose': ([15, 15, 13, 13, 12, 12, 4], 4, 13, 7),
    'sea': ([15, 15, 11, 11, 3, 3, 2], 3, 11, 3),
}

LEFT_MARGIN = 4
TEXT_WIDTH = 72
HIGHLIGHT = 15


class Writer:
    def __init__(self, theme):
        self.colours, self.dark, self.bright, self.body = THEMES[theme]
        self.canvas = Canvas(0)
        self.y = 0

    def Blank(self, n=1):
        self.y += n
        self.canvas.Grow(self.y)

    def Runs(self, x, runs):
        if x + sum(len(t) for t, _ in runs) > WIDTH:
            raise SystemExit('line runs past column 80: %r' % ''.join(t for t, _ in runs))
        for text, attr in runs:
            self.canvas.Text(x, self.y, text, attr)
            x += len(text)
        self.canvas.Grow(self.y + 1)
        self.y += 1

    def Header(self, title, desc, author):
        self.Blank()
        top = self.y
        w = DrawHeading(self.canvas, title, 3, top, self.colours, spacing=2)
        # The issue mark to the right of the heading.
        side = 3 + w + 2
        if side <= 64:
            self.canvas.Text(73, top + 1, 'ZiRKO', Attr(self.bright))
            self.canvas.Text(73, top + 2, 'iSSUE', Attr(8))
            self.canvas.Text(79, top + 2, '5', Attr(15))
            for i, ch in enumerate([LIGHT, MEDIUM, DARK, FULL]):
                self.canvas.Put(71, top + 3 - i if i < 3 else top, ch, Attr(self.dark))
            self.canvas.Fill(71, top, 1, 4, FULL, Attr(self.dark))
            self.canvas.Put(71, top + 3, UPPER, Attr(self.dark))
        self.y = top + 4
        self.canvas.Grow(self.y)
        # The description and the author, then a rule that fades out to the right.
        self.Runs(3, [('\xaf ', Attr(self.bright)), (desc, Attr(15))])
        rule = []
        for x in range(3, 78):
            t = (x - 3) / 74
            if t < 0.55:
                rule.append((UPPER, Attr(self.dark)))
            elif t < 0.7:
                rule.append((DARK, Attr(self.dark)))
            elif t < 0.82:
                rule.append((MEDIUM, Attr(self.dark)))
            else:
                rule.append((LIGHT, Attr(self.dark)))
        for i, cell in enumerate(rule):
            self.canvas.Put(3 + i, self.y, cell[0], cell[1])
        label = ' by %s ' % author
        self.canvas.Text(77 - len(label) - 18, self.y, label, Attr(15, self.dark if self.dark < 8 else 0))
        self.Blank()
        self.Blank()

    def Paragraph(self, text, indent=0, width=TEXT_WIDTH, colour=None, first=None):
        colour = self.body if colour is None else colour
        words = Tokens(text, colour, self.bright)
        x0 = LEFT_MARGIN + indent
        lines, line, length = [], [], 0
        for word in words:
            size = sum(len(t) for t, _ in word)
            need = size + (1 if line else 0)
            if line and length + need > width - indent:
                lines.append(line)
                line, length = [], 0
                need = size
            line.append(word)
            length += need
        if line:
            lines.append(line)
        for n, line in enumerate(lines):
            runs = []
            if n == 0 and first:
                runs.append(first)
            for i, word in enumerate(line):
                if i:
                    runs.append((' ', Attr(colour)))
                runs.extend(word)
            self.Runs(x0 - len(first[0]) if (n == 0 and first) else x0, runs)

    def Heading(self, text):
        x = LEFT_MARGIN - 1
        runs = [('\xde\xdb', Attr(self.dark)), (' ' + text + ' ', Attr(self.bright))]
        used = sum(len(t) for t, _ in runs)
        runs.append(('\xc4' * (TEXT_WIDTH + 2 - used), Attr(8)))
        self.Runs(x, runs)
        self.Blank()

    def Quote(self, text):
        words = text.split()
        width = 56
        lines, line = [], ''
        for w in words:
            if line and len(line) + 1 + len(w) > width:
                lines.append(line)
                line = w
            else:
                line = (line + ' ' + w).strip()
        lines.append(line)
        lines[0] = '\x22' + lines[0]
        lines[-1] = lines[-1] + '\x22'
        inner = max(len(l) for l in lines) + 4
        x = (WIDTH - inner) // 2
        bar = '\xdc' * inner
        self.Runs(x, [(bar, Attr(self.dark))])
        for l in lines:
            pad = inner - 4 - len(l)
            self.Runs(x - 4, [('\xb0\xb1\xb2\xdb', Attr(self.dark)),
                              ('  ' + ' ' * (pad // 2) + l + ' ' * (pad - pad // 2) + '  ',
                               Attr(15, self.dark) if self.dark < 8 else Attr(self.bright)),
                              ('\xdb\xb2\xb1\xb0', Attr(self.dark))])
        self.Runs(x, [('\xdf' * inner, Attr(self.dark))])
        self.Blank()

    def Bullet(self, text):
        self.Paragraph(text, indent=3, first=('\xfe  ', Attr(self.bright)))

    def BigText(self, text):
        # A large centred word in block letters, as in the heading.
        width = TextWidth(text, 2) + 1
        DrawHeading(self.canvas, text, (WIDTH - width) // 2, self.y, self.colours, spacing=2)
        self.y += 4
        self.canvas.Grow(self.y)
        self.Blank()

    def Rule(self, label=''):
        width = TEXT_WIDTH
        if label:
            label = ' ' + label + ' '
            left = (width - len(label) - 4) // 2
            right = width - len(label) - 4 - left
            self.Runs(LEFT_MARGIN, [('\xc4' * left, Attr(8)), ('\xcd\xb5', Attr(self.dark)),
                                    (label, Attr(self.bright)), ('\xc6\xcd', Attr(self.dark)),
                                    ('\xc4' * right, Attr(8))])
        else:
            half = (width - 3) // 2
            self.Runs(LEFT_MARGIN, [('\xc4' * half, Attr(8)), ('\xfa\xfe\xfa', Attr(self.bright)),
                                    ('\xc4' * (width - 3 - half), Attr(8))])
        self.Blank()

    def Verbatim(self, text):
        runs = []
        attr = Attr(self.body)
        pos = 0
        for m in re.finditer(r'\{(\d+)(?:,(\d+))?\}', text):
            if m.start() > pos:
                runs.append((text[pos:m.start()], attr))
            fg = int(m.group(1))
            bg = int(m.group(2) or 0)
            attr = Attr(fg, bg)
            pos = m.end()
        runs.append((text[pos:], attr))
        self.Runs(0, [(Unescape(t), a) for t, a in runs if t])

    def Rating(self, label, score):
        runs = [(label.ljust(30, '\xfa'), Attr(self.body)), (' ', Attr(7))]
        for i in range(10):
            if i < score:
                colour = 10 if i < 6 else 14 if i < 8 else 12
                runs.append(('\xdc\xdc', Attr(colour)))
            else:
                runs.append(('\xfa\xfa', Attr(8)))
        runs.append(('  %2d/10' % score, Attr(15)))
        self.Runs(LEFT_MARGIN + 3, runs)

    def Signoff(self, author, target=None):
        # A closing line with the author's handle, and the end mark.
        closing = []
        tail = [('\xc4' * 4, Attr(8)), (' %s ' % author, Attr(15)), ('\xc4\xc4', Attr(8)),
                (' ZiRKO #5 ', Attr(self.bright)), ('\xc4' * 4, Attr(8))]
        used = sum(len(t) for t, _ in tail)
        closing = [('\xc4' * (TEXT_WIDTH - used), Attr(8))] + tail
        end_rows = 3
        if target is not None:
            if self.y + end_rows > target:
                raise SystemExit('article is %d rows, more than %d' % (self.y + end_rows, target))
            self.Blank(target - end_rows - self.y)
        self.Blank()
        self.Runs(LEFT_MARGIN, closing)
        self.Runs(LEFT_MARGIN + TEXT_WIDTH - 3, [('\xdc\xdc\xdc', Attr(self.dark))])


def Unescape(text):
    # \xNN in the marked-up text stands for a CP437 byte.
    return re.sub(r'\\x([0-9a-fA-F]{2})', lambda m: chr(int(m.group(1), 16)), text)


def Tokens(text, colour, bright):
    """Words, each a list of (text, attribute) runs: *strong* in white, _term_ in the accent
    colour; a span may cover several words."""
    words, word, mode = [], [], None
    def Add(ch):
        attr = Attr(HIGHLIGHT if mode == '*' else bright if mode == '_' else colour)
        if word and word[-1][1] == attr:
            word[-1] = (word[-1][0] + ch, attr)
        else:
            word.append((ch, attr))
    for ch in Unescape(text):
        if ch in '*_':
            mode = None if mode == ch else ch
        elif ch.isspace():
            if word:
                words.append(word)
            word = []
        else:
            Add(ch)
    if word:
        words.append(word)
    return words


def Parse(path):
    header, body = {}, []
    with open(path, encoding='utf-8') as f:
        text = f.read()
    head, _, rest = text.partition('\n---\n')
    for line in head.splitlines():
        if ':' in line:
            k, v = line.split(':', 1)
            header[k.strip()] = v.strip()
    blocks, current = [], []
    for line in rest.splitlines():
        if line.startswith('|'):
            if current:
                blocks.append(current)
                current = []
            blocks.append([line])
            continue
        if not line.strip():
            if current:
                blocks.append(current)
                current = []
            continue
        if line.startswith('- ') and current:
            blocks.append(current)
            current = []
        current.append(line)
    if current:
        blocks.append(current)
    return header, blocks


def Layout(path):
    header, blocks = Parse(path)
    w = Writer(header.get('theme', 'ice'))
    w.Header(header['title'], header['desc'], header['author'])
    spacious = header.get('spacious') == 'yes'
    for n, block in enumerate(blocks):
        first = block[0]
        following = blocks[n + 1][0] if n + 1 < len(blocks) else ''
        if first.startswith('|'):
            w.Verbatim(first[2:] if first.startswith('| ') else first[1:])
            if not following.startswith('|') and not following.startswith('@'):
                w.Blank()
            continue
        joined = ' '.join(l.strip() for l in block)
        if first.startswith('## '):
            w.Heading(joined[3:])
        elif first.startswith('> '):
            w.Quote(' '.join(l.strip()[2:] if l.strip().startswith('> ') else l.strip()
                             for l in block))
        elif first.startswith('- '):
            w.Bullet(joined[2:])
            if following.startswith('- ') and not spacious:
                continue
            w.Blank()
        elif first.startswith('&& '):
            import pictures
            target = int(header['rows']) if 'rows' in header else None
            fn = getattr(pictures, joined[3:].strip())
            # Closing art fills what is left of an article of a fixed length.
            art = fn(target - 3 - w.y - 1) if target else fn()
            w.canvas.Blit(art, 0, w.y)
            w.y += art.rows
            w.Blank()
        elif first.startswith('!! '):
            w.BigText(joined[3:])
        elif first.startswith('='):
            w.Rule(joined[1:].strip())
        elif first.startswith('@'):
            w.Blank(int(joined[1:]))
        elif first.startswith('%'):
            for line in block:
                label, score = line[1:].rsplit('=', 1)
                w.Rating(label.strip(), int(score))
            w.Blank()
        else:
            w.Paragraph(joined)
            w.Blank()
    target = int(header['rows']) if 'rows' in header else None
    w.Signoff(header['author'], target)
    return header, w.canvas


def Main(names):
    content = os.path.join(HERE, 'content')
    files = sorted(f for f in os.listdir(content) if f.endswith('.txt'))
    if names:
        files = [n + '.txt' for n in names]
    os.makedirs(os.path.join(SAMPLE, 'texts'), exist_ok=True)
    for name in files:
        header, canvas = Layout(os.path.join(content, name))
        out = os.path.join(SAMPLE, 'texts', header.get('file', name[:-4]) + '.ans')
        WriteAnsi(canvas, out, header['title'], header['author'], comments=[header['desc']])
        if os.environ.get('PNG'):
            RenderPng(canvas.cells, os.path.join(os.environ['PNG'], name[:-4] + '.png'))
        print('%-14s %4d rows' % (name, canvas.rows))


if __name__ == '__main__':
    Main(sys.argv[1:])

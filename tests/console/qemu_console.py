#!/usr/bin/env python3
"""The console host on a VGA: Debian's kernel in QEMU, the reader on tty1 in text mode.

  qemu_console.py --reader TEXTZINE_CONSOLE --sim TEXTZINE_SIM [--keep DIR]

Makes an initramfs (busybox, the reader and the libraries ldd lists, kbd's setfont, setvtrgb
and kbd_mode, a user's font and colour map, the reader's font, a fixture issue), boots it with
-vga std (KVM when it works, else TCG), and drives a tour through the QEMU monitor: keys with
sendkey (the PS/2 keyboard's own make and break codes), pictures with screendump (720x400 in
text mode). Checks:
  - every screen of the tour against textzine-sim --png of the same keys: pixel for pixel
    where the reader's font was loaded, else cell by cell;
  - pictures taken during a fade against the simulator's DAC at each step of it;
  - a tap moves one row, a held key stops at its release (from the reader's frame log), and
    the screen shows the position the frame log ends at;
  - Alt+F2 shows console 2, and Alt+F1 the reader's screen again, drawn in full;
  - after the end: a line typed at the shell shows in the user's font and colours, pixel for
    pixel as before the run, and kbd_mode reports the mode it reported before.

Exit status 0: passed; 1: failed; 77: skipped (QEMU, the kernel or busybox not installed).
Every wait is bounded.
"""
import argparse
import base64
import glob
import gzip
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "terminals"))
import matrix  # noqa: E402  (the fixture issue, pictures and frame log of the terminal matrix)

SKIP = 77
READER_FONT = "/usr/share/consolefonts/default8x16.psf.gz"
USER_FONT = "/usr/share/consolefonts/LatArCyrHeb-16.psf.gz"
# The user's colour map (setvtrgb's form: red, green, blue lines in the console's order), near
# the kernel's default but not it, so that a palette put back to the default would show.
USER_MAP = [
    [0, 170, 0, 170, 0, 170, 0, 170, 85, 255, 85, 255, 85, 255, 85, 255],
    [0, 0, 170, 85, 0, 0, 170, 170, 85, 85, 255, 255, 85, 85, 255, 255],
    [8, 0, 0, 0, 170, 170, 170, 200, 85, 85, 85, 85, 255, 255, 255, 255],
]
LINE = "textzine was here"

Failure = matrix.Failure


def log(text):
    print(text, flush=True)


# --- the initramfs ----------------------------------------------------------------------------

INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
exec > /dev/ttyS0 2>&1
say() { echo "@@ $*"; }
# The user's console: their font, their colours, a clean screen, and a line on it.
setfont -C /dev/tty1 /user.psf
setvtrgb -C /dev/tty1 /user.rgb
printf '\033[H\033[2J%s\n' "$LINE" > /dev/tty1
say "kbd-before $(kbd_mode -C /dev/tty1)"
say ready-before
read go < /dev/tty1
printf '\033[H\033[2J' > /dev/tty1
cd /issue
setsid -c sh -c 'TEXTZINE_FRAME_LOG=/frames.log /bin/textzine-console < /dev/tty1 > /dev/tty1 2>&1; echo $? > /status' < /dev/tty1
say "status $(cat /status)"
say "kbd-after $(kbd_mode -C /dev/tty1)"
say "frames $(gzip -c /frames.log | base64 -w 0)"
printf '\033[H\033[2J' > /dev/tty1
say ready-after
read line < /dev/tty1
say "typed $line"
# The other ways out: a crash, a hang-up, SIGTERM; each once the reader has drawn its first
# frame, and each followed by the user's line again.
for sig in SEGV HUP TERM; do
  setsid -c sh -c "TEXTZINE_FRAME_LOG=/run-$sig.log exec /bin/textzine-console" < /dev/tty1 > /dev/tty1 2>&1 &
  n=0
  until grep -q '^frame' /run-$sig.log 2>/dev/null || [ $n -gt 100 ]; do sleep 0.1; n=$((n+1)); done
  kill -$sig $(pidof textzine-console)
  wait
  say "kbd-$sig $(kbd_mode -C /dev/tty1)"
  printf '\033[H\033[2J%s\n' "$LINE" > /dev/tty1
  say shown-$sig
  read go < /dev/tty1
done
# Ctrl-C on the keyboard: the reader's Ctrl-Break, an orderly end with 255.
setsid -c sh -c "TEXTZINE_FRAME_LOG=/run-ctrlc.log /bin/textzine-console; echo \$? > /status-ctrlc" < /dev/tty1 > /dev/tty1 2>&1 &
n=0
until grep -q '^frame' /run-ctrlc.log 2>/dev/null || [ $n -gt 100 ]; do sleep 0.1; n=$((n+1)); done
say started-ctrlc
wait
say "ctrlc $(cat /status-ctrlc) $(kbd_mode -C /dev/tty1)"
read go < /dev/tty1
say done
poweroff -f
"""


def copy_with_libraries(program, root, name=None):
    """`program` into root/bin, and each library ldd lists at its own path."""
    shutil.copy(program, os.path.join(root, "bin", name or os.path.basename(program)))
    listing = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    for line in listing.splitlines():
        m = re.search(r"(/\S+) \(0x", line)
        if not m:
            continue
        path = m.group(1)
        target = os.path.join(root, path.lstrip("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if not os.path.exists(target):
            shutil.copy(os.path.realpath(path), target)


def make_initramfs(work, reader, busybox):
    root = os.path.join(work, "root")
    for d in ("bin", "dev", "proc", "sys", "issue", "usr/share/consolefonts"):
        os.makedirs(os.path.join(root, d), exist_ok=True)
    shutil.copy(busybox, os.path.join(root, "bin", "busybox"))
    copy_with_libraries(reader, root, "textzine-console")
    for tool in ("setfont", "setvtrgb", "kbd_mode"):
        copy_with_libraries(shutil.which(tool), root)
    shutil.copy(READER_FONT, os.path.join(root, READER_FONT.lstrip("/")))
    with gzip.open(USER_FONT) as f, open(os.path.join(root, "user.psf"), "wb") as out:
        out.write(f.read())
    with open(os.path.join(root, "user.rgb"), "w") as f:
        f.write("".join(",".join(str(v) for v in line) + "\n" for line in USER_MAP))
    shutil.copy(os.path.join(work, "issue", "ARTICLES.DAT"), os.path.join(root, "issue"))
    with open(os.path.join(root, "init"), "w") as f:
        f.write(INIT.replace("$LINE", LINE))
    os.chmod(os.path.join(root, "init"), 0o755)
    image = os.path.join(work, "initrd.cpio")
    with open(image, "wb") as out:
        files = subprocess.run(["find", "."], cwd=root, capture_output=True,
                               check=True).stdout
        subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root, input=files,
                       stdout=out, check=True)
    return image


# --- QEMU ---------------------------------------------------------------------------------------

class Machine:
    def __init__(self, work, kernel, initrd, kvm):
        self.work = work
        self.serial_path = os.path.join(work, "serial.txt")
        self.monitor_path = os.path.join(work, "monitor.sock")
        self.kvm = kvm
        command = ["qemu-system-x86_64", "-m", "256", "-nic", "none", "-no-reboot",
                   "-kernel", kernel, "-initrd", initrd,
                   "-append", "console=ttyS0 quiet panic=-1 vt.global_cursor_default=1",
                   "-vga", "std", "-display", "none",
                   "-serial", f"file:{self.serial_path}",
                   "-monitor", f"unix:{self.monitor_path},server,nowait"]
        command += ["-accel", "kvm", "-cpu", "host"] if kvm else ["-accel", "tcg"]
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.monitor = None
        self.offset = 0
        self.said = []
        self.dumps = 0

    def connect(self, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.process.poll() is not None:
                raise Failure("QEMU ended: " + self.process.stderr.read().decode(errors="replace"))
            try:
                s = socket.socket(socket.AF_UNIX)
                s.connect(self.monitor_path)
                s.settimeout(10)
                self.monitor = s
                self.command(None)
                return
            except (FileNotFoundError, ConnectionRefusedError):
                time.sleep(0.05)
        raise Failure("the QEMU monitor did not open")

    def command(self, text):
        """Sends a monitor command and waits for the next prompt."""
        if text is not None:
            self.monitor.sendall(text.encode() + b"\n")
        data = b""
        while not data.endswith(b"(qemu) "):
            chunk = self.monitor.recv(65536)
            if not chunk:
                raise Failure("the QEMU monitor closed")
            data += chunk
        return data

    def lines(self):
        """The "@@ " lines the guest has said on its serial port so far."""
        try:
            with open(self.serial_path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return self.said
        complete, _, _ = data.rpartition(b"\n")
        if complete:
            self.offset += len(complete) + 1
            for raw in complete.split(b"\n"):
                text = raw.decode("latin-1").rstrip("\r")
                if text.startswith("@@ "):
                    self.said.append(text[3:])
        return self.said

    def wait_said(self, prefix, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for line in self.lines():
                if line.startswith(prefix):
                    return line[len(prefix):].strip()
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise Failure(f"the guest did not say {prefix!r} in {seconds} s")

    def key(self, name, hold_ms=None):
        self.command(f"sendkey {name}" + (f" {hold_ms}" if hold_ms else ""))

    def type(self, text):
        names = {" ": "spc"}
        for ch in text:
            self.key(names.get(ch, ch), 20)
            time.sleep(0.03)

    def picture(self):
        path = os.path.join(self.work, f"dump{self.dumps % 2}.ppm")
        self.dumps += 1
        self.command(f"screendump {path}")
        with open(path, "rb") as f:
            return matrix.read_ppm(f.read())

    def stop(self):
        if self.process.poll() is None:
            try:
                self.command("quit")
            except (Failure, OSError):
                pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.monitor:
            self.monitor.close()


def kvm_usable():
    try:
        fd = os.open("/dev/kvm", os.O_RDWR)
    except OSError:
        return False
    os.close(fd)
    return True


def boot(work, kernel, initrd):
    """A machine at its first prompt: with KVM when the guest reaches init in a few seconds
    with it (a nested KVM may start and hang), else with TCG."""
    tries = [True, False] if kvm_usable() else [False]
    for kvm in tries:
        machine = Machine(work, kernel, initrd, kvm)
        try:
            machine.connect()
            machine.wait_said("ready-before", 6 if kvm and len(tries) > 1 else 40)
            log(f"  booted with {'KVM' if kvm else 'TCG'} in "
                f"{time.monotonic() - machine.started:.1f} s")
            return machine
        except Failure as failure:
            machine.stop()
            if kvm and len(tries) > 1:
                log(f"  KVM did not reach init ({failure}); TCG then")
                os.remove(machine.serial_path) if os.path.exists(machine.serial_path) else None
                continue
            raise
    raise Failure("no machine")


# --- pictures -----------------------------------------------------------------------------------

SIX_BITS = bytes(v >> 2 for v in range(256))


def six_bit(picture):
    """The picture's colours as the DAC's 6-bit values (QEMU and the simulator widen them to
    8 bits differently)."""
    return picture.pixels.translate(SIX_BITS)


# QEMU's VGA repeats the eighth column of a glyph into the ninth for characters B0h-DFh; the
# VGA does it for C0h-DFh only (the simulator's rule). The ninth column of B0h-BFh is left out
# of the comparison.
def masked(six, text):
    out = bytearray(six)
    for cell in range(2000):
        if 0xB0 <= text[cell * 2] <= 0xBF:
            r, c = divmod(cell, 80)
            for y in range(r * 16, r * 16 + 16):
                a = (y * 720 + c * 9 + 8) * 3
                out[a:a + 3] = b"\0\0\0"
    return bytes(out)


def cells_off(shown, expected):
    """Cells (row, column) whose pixels differ."""
    off = []
    for r in range(25):
        for c in range(80):
            for y in range(r * 16, r * 16 + 16):
                a = (y * 720 + c * 9) * 3
                if shown[a:a + 27] != expected[a:a + 27]:
                    off.append((r, c))
                    break
    return off


class Screens:
    def __init__(self, machine, shots, pixels):
        self.machine, self.shots, self.pixels = machine, shots, pixels

    def matches(self, picture, name):
        if picture.width != 720 or picture.height != 400:
            return False, f"a {picture.width}x{picture.height} picture"
        if self.pixels:
            shot = self.shots[name]
            shown = masked(six_bit(picture), shot["text"])
            if shown == shot["six"]:
                return True, "the same pixels"
            off = cells_off(shown, shot["six"])
            return not off, f"{len(off)} cells differ pixel for pixel, first {off[:4]}"
        off = matrix.compare(matrix.sim_cells(picture), self.shots[name]["cells"])
        allowed = matrix.CELLS_OFF_ALLOWED * 2000
        return len(off) <= allowed, f"{len(off)} cells off in colour"

    def wait(self, name, seconds=20):
        """Waits until the console shows the simulator's screen `name`, twice in a row."""
        end = time.monotonic() + seconds
        last = ""
        previous = False
        while time.monotonic() < end:
            picture = self.machine.picture()
            same, last = self.matches(picture, name)
            if same and previous:
                log(f"  {name}: as the simulator shows it"
                    f" ({'pixel for pixel' if self.pixels else 'cell by cell'})")
                time.sleep(0.2)  # the program goes on to read its keys
                return picture
            previous = same
            time.sleep(0.05)
        raise Failure(f"{name}: not shown in {seconds} s ({last})")


def shown_position(picture):
    """The body row at the viewer's first row (screen row 9), from the code cells of the
    fixture's rows (columns 3-10: red for 1, blue for 0, most significant first)."""
    six = six_bit(picture)
    red, blue = b"\x2a\x00\x00", b"\x00\x00\x2a"
    value = 0
    for bit in range(matrix.CODE_BITS):
        x, y = (2 + bit) * 9 + 4, 8 * 16 + 8
        colour = six[(y * 720 + x) * 3:(y * 720 + x) * 3 + 3]
        if colour not in (red, blue):
            return None
        value = value * 2 + (colour == red)
    return value


def settled_position(machine, seconds=5):
    """The position the viewer shows once two pictures 0.2 s apart agree."""
    end = time.monotonic() + seconds
    last = None
    while time.monotonic() < end:
        position = shown_position(machine.picture())
        if position is not None and position == last:
            return position
        last = position
        time.sleep(0.2)
    raise Failure("the viewer did not come to rest")


# --- the simulator --------------------------------------------------------------------------------

FADE_FRAMES = 80


def sim_script():
    lines = ["frames 200", "shot intro", "tap Enter"]
    # Every frame of the fade out of the intro and into the menu.
    for k in range(2 * FADE_FRAMES):
        lines += ["frames 1", f"shot fade{k:03d}"]
    lines += ["frames 300", "shot menu", "tap Enter", "frames 300", "shot news",
              "tap Esc", "frames 300", "tap Esc", "frames 300", "shot leaving",
              "tap Esc", "frames 300", "shot farewell", "tap Enter", "frames 300"]
    return "\n".join(lines) + "\n"


def sim_shots(sim, work):
    out = os.path.join(work, "sim")
    os.makedirs(out)
    script = os.path.join(work, "tour.txt")
    with open(script, "w") as f:
        f.write(sim_script())
    subprocess.run([sim, "--script", script, "--out", out, "--png"],
                   cwd=os.path.join(work, "issue"), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    shots = {}
    for path in glob.glob(os.path.join(out, "*.png")):
        name = os.path.basename(path)[:-4]
        picture = matrix.read_png(path)
        with open(path[:-4] + ".bin", "rb") as f:
            text = f.read()
        shots[name] = {"six": masked(six_bit(picture), text), "text": text,
                       "cells": matrix.sim_cells(picture)}
    return shots


def fade_steps(shots):
    """The distinct pictures of the fade, in order, each with its text."""
    steps = []
    for k in range(2 * FADE_FRAMES):
        shot = shots[f"fade{k:03d}"]
        if not steps or steps[-1]["six"] != shot["six"]:
            steps.append(shot)
    return steps


def fade_sample_step(picture, steps, texts):
    """The step of the fade the picture shows, or None."""
    six = six_bit(picture)
    shown = {text: masked(six, text) for text in texts}
    for k, step in enumerate(steps):
        if shown[step["text"]] == step["six"]:
            return k
    return None


# --- the tour -------------------------------------------------------------------------------------

def tour(machine, shots, pixels):
    screens = Screens(machine, shots, pixels)
    if not pixels:
        screens.wait("intro", seconds=10)
    failures = []

    # The fade out of the intro and into the menu, sampled as fast as the monitor answers.
    # A picture may come while the palette is being written (between two entries): such
    # pictures are no step, and a few of them are allowed.
    steps = fade_steps(shots)
    texts = {step["text"] for step in steps}
    machine.key("ret", 30)
    samples = []
    end = time.monotonic() + 8
    while time.monotonic() < end:
        step = fade_sample_step(machine.picture(), steps, texts)
        samples.append(step)
        if step == len(steps) - 1:
            break
    found = [s for s in samples if s is not None]
    unknown = len(samples) - len(found)
    interior = sorted({s for s in found if 0 < s < len(steps) - 1})
    log(f"  fade: {len(samples)} pictures, {len(interior)} distinct steps of the simulator's "
        f"{len(steps)} inside it, {unknown} between steps")
    if unknown > max(2, len(samples) // 10):
        failures.append(f"{unknown} of {len(samples)} pictures during the fade are no step "
                        f"of the simulator's fade")
    if found != sorted(found):
        failures.append(f"the fade's steps came out of order: {found}")
    if len(interior) < 3:
        failures.append(f"the fade was seen at only {interior} of {len(steps)} steps")
    screens.wait("menu")

    machine.key("ret", 30)
    screens.wait("news")
    # Taps: one row each. Holds: the viewer stops at the release. The position shown after
    # each is checked against the frame log's at the end.
    shown = []
    for key, hold in (("down", 5), ("down", 5), ("down", 5), ("down", 1000), ("up", 700)):
        machine.key(key, hold)
        time.sleep(hold / 1000 + 0.2)
        shown.append(settled_position(machine))
    machine.key("esc", 30)
    screens.wait("menu")
    # Another console and back: the reader's screen drawn again in full.
    machine.key("alt-f2", 30)
    end = time.monotonic() + 10
    while screens.matches(machine.picture(), "menu")[0]:
        if time.monotonic() > end:
            raise Failure("Alt+F2 did not switch to console 2")
        time.sleep(0.1)
    log("  Alt+F2: console 2 shown")
    machine.key("alt-f1", 30)
    screens.wait("menu", seconds=10)
    machine.key("esc", 30)
    screens.wait("leaving")
    machine.key("esc", 30)
    screens.wait("farewell")
    time.sleep(1.2)  # the farewell screen waits a second before it takes a key
    machine.key("ret", 30)
    return failures, shown


def check_frames(log_text, shown):
    """Taps and holds from the reader's frame log: each press of Down or Up (E0h 50h or 48h
    given to the PC, the repeats that follow it aside) until its break (D0h or C8h). The viewer
    moves a row for each read of the keyboard port that finds the make: a tap is read once and
    moves one row; a held key moves as many rows as reads found it, and none after its break
    (counted up to the frame after the read that found the break)."""
    lines = []
    for raw in log_text.split("\n"):
        if raw:
            fields = raw.split("\t")
            lines.append((fields[0], int(fields[1]) / 1e6, fields[2:]))
    failures = []
    notes = [f[0] for kind, _, f in lines if kind == "note"]
    keys = [(i, f[0]) for i, (kind, _, f) in enumerate(lines) if kind == "key"]
    results = []
    down = None
    for n, (i, byte) in enumerate(keys):
        prefixed = n > 0 and keys[n - 1][1] == "e0"
        if not prefixed:
            continue
        if byte in ("50", "48") and down is None:
            down = (i, byte)
        elif down and byte == {"50": "d0", "48": "c8"}[down[1]]:
            start, make = down
            down = None
            reads = matrix.reads_between(lines, start, i)
            after, count = i, 0
            while after < len(lines) and count < 2:
                count += lines[after][0] == "read"
                after += 1
            position, moves = matrix.frame_moves(lines, start, after)
            rows = sum(abs(m) for _, m in moves)
            results.append((make, round(lines[i][1] - lines[start][1], 3), reads, rows,
                            position))
    log(f"  presses (make, seconds held, reads that found the make, rows moved, position): "
        f"{results}; positions shown after each: {shown}")
    if [r[4] for r in results] != shown:
        failures.append(f"the positions shown after the keys, {shown}, are not the frame "
                        f"log's, {[r[4] for r in results]}")
    taps = [r for r in results if r[1] < 0.1]
    holds = [r for r in results if r[1] >= 0.5]
    if len(taps) != 3 or len(holds) != 2:
        failures.append(f"expected 3 taps and 2 holds in the frame log, found {results}")
    for _, _, reads, rows, _ in taps:
        if reads != 1 or rows != 1:
            failures.append(f"a tap was read {reads} times and moved {rows} rows")
    for _, held, reads, rows, _ in holds:
        if reads < held * 70 * 0.5:
            failures.append(f"a hold of {held} s was read only {reads} times")
        if rows != reads:
            failures.append(f"a hold of {held} s was read {reads} times and moved {rows} rows")
    return failures, notes


def run(args, work):
    kernels = sorted(glob.glob("/boot/vmlinuz-*"))
    busybox = shutil.which("busybox")
    missing = [what for what, there in (("qemu-system-x86_64", shutil.which("qemu-system-x86_64")),
                                        ("a kernel in /boot (linux-image-amd64)", kernels),
                                        ("busybox", busybox),
                                        ("setfont, setvtrgb, kbd_mode (kbd)",
                                         shutil.which("setvtrgb") and shutil.which("kbd_mode")),
                                        ("cpio", shutil.which("cpio")),
                                        ("the fonts (console-data)",
                                         os.path.exists(READER_FONT) and os.path.exists(USER_FONT)))
               if not there]
    if missing:
        log("skipped: QEMU cannot run the console here; missing " + ", ".join(missing))
        return SKIP
    issue = os.path.join(work, "issue")
    os.makedirs(issue)
    matrix.write_issue(issue)
    shots = sim_shots(args.sim, work)
    initrd = make_initramfs(work, args.reader, busybox)
    began = time.monotonic()
    machine = boot(work, kernels[-1], initrd)
    failures = []
    try:
        before = machine.picture()
        kbd_before = machine.wait_said("kbd-before", 5)
        machine.key("ret", 30)
        tour_began = time.monotonic()
        # Whether the reader's font went on the console: the intro pixel for pixel, or else
        # cell by cell (the frame log, read at the end, tells why).
        try:
            Screens(machine, shots, True).wait("intro", seconds=30)
            pixels = True
        except Failure as failure:
            log(f"  the intro is not the simulator's pixel for pixel ({failure}): compared "
                "cell by cell")
            pixels = False
        tour_failures, shown = tour(machine, shots, pixels)
        failures += tour_failures
        status = machine.wait_said("status", 20)
        log(f"  the tour took {time.monotonic() - tour_began:.1f} s; exit status {status}")
        if status != "0":
            failures.append(f"exit status {status}")
        kbd_after = machine.wait_said("kbd-after", 5)
        frames = machine.wait_said("frames", 20)
        log_text = gzip.decompress(base64.b64decode(frames)).decode("latin-1")
        with open(os.path.join(work, "frames.log"), "w", encoding="latin-1") as f:
            f.write(log_text)
        frame_failures, notes = check_frames(log_text, shown)
        failures += frame_failures
        if notes:
            log(f"  the reader noted: {notes}")
        if pixels and notes:
            failures.append("pixel for pixel, yet the reader says it used the console's font")
        if kbd_after != kbd_before:
            failures.append(f"kbd_mode said {kbd_before!r} before and {kbd_after!r} after")
        log(f"  kbd_mode before: {kbd_before}; after: {kbd_after}")
        machine.wait_said("ready-after", 10)
        machine.type(LINE)
        time.sleep(0.3)
        after = machine.picture()
        machine.key("ret", 30)
        typed = machine.wait_said("typed", 10)
        if typed != LINE:
            failures.append(f"the shell read {typed!r} for {LINE!r}")
        # The line as typed after the run and as printed before it: the same pixels, so the
        # same font and the same colours.
        width = len(LINE) * 9 * 3
        rows_before = [before.pixels[y * 2160:y * 2160 + width] for y in range(16)]
        rows_after = [after.pixels[y * 2160:y * 2160 + width] for y in range(16)]
        if rows_before != rows_after:
            failures.append("the line typed after the run does not look as before it "
                            "(the user's font or colours not back)")
        else:
            log("  the shell's line after the run: the user's font and colours, as before it")
        # The other ways out: the console as before each time.
        for sig in ("SEGV", "HUP", "TERM"):
            kbd = machine.wait_said(f"kbd-{sig}", 30)
            machine.wait_said(f"shown-{sig}", 5)
            shown = machine.picture()
            rows_shown = [shown.pixels[y * 2160:y * 2160 + width] for y in range(16)]
            back = kbd == kbd_before and rows_shown == rows_before
            log(f"  after SIG{sig}: kbd_mode {'as before' if kbd == kbd_before else kbd}; "
                f"the user's font and colours {'back' if rows_shown == rows_before else 'NOT back'}")
            if not back:
                failures.append(f"the console is not given back after SIG{sig}")
            machine.key("ret", 30)
        # Ctrl-C, then a key for the farewell screen's wait, until the reader has ended.
        machine.wait_said("started-ctrlc", 30)
        machine.key("ctrl-c", 30)
        end = time.monotonic() + 20

        def ended():
            return any(line.startswith("ctrlc ") for line in machine.lines())

        while not ended():
            if time.monotonic() > end:
                raise Failure("the reader did not end after Ctrl-C")
            time.sleep(1.5)
            if not ended():
                machine.key("ret", 30)
        status, _, kbd = machine.wait_said("ctrlc", 1).partition(" ")
        log(f"  Ctrl-C: exit status {status}; kbd_mode "
            f"{'as before' if kbd == kbd_before else kbd}")
        if status != "255" or kbd != kbd_before:
            failures.append(f"after Ctrl-C: exit status {status}, kbd_mode {kbd!r}")
        try:
            machine.key("ret", 30)  # the shell's last prompt (one of the Enters above may
        except OSError:             # have answered it, and the machine is off)
            pass
        machine.wait_said("done", 10)
        log(f"  boot and tour: {time.monotonic() - began:.1f} s")
    finally:
        machine.stop()
    if failures:
        for f in failures:
            log("FAILED: " + f)
        return 1
    log("passed")
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--reader", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--keep")
    args = parser.parse_args()
    args.reader, args.sim = os.path.abspath(args.reader), os.path.abspath(args.sim)
    work = tempfile.mkdtemp(prefix="textzine-console-", dir=os.environ.get("TMPDIR"))
    try:
        return run(args, work)
    except Failure as failure:
        log(f"FAILED: {failure}")
        return 1
    finally:
        if args.keep:
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.copytree(work, args.keep)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

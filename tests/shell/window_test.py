#!/usr/bin/env python3
"""opalplay in a real window under Xvfb.

A small game is built with opaltool: coloured boxes, then a loop that waits
for a left click. The player runs on the system clock in a window; when its
own screenshot is written, the window is captured from the X display with
xwd and the panel under the toolbar strip must equal the screenshot. A
scripted click then reaches the stage, the page notes it and the game ends.
The same run at --screen-depth 16 shows the 16-bit screen in the window.

Then the window scales: opened at twice its size with nearest filtering it
shows every pixel as a 2 x 2 block; resized by hand (xdotool) to another
aspect it shows black bars beside the picture; a click on a bar reaches
nothing and a click on the right and bottom edge pixels reaches the stage's
last column and row. The size given by hand is where the next start opens,
and Alt+Enter there switches to full screen.

Last, the example game's story plays in a window: scripted clicks and an
Enter, sent through the window system, turn its pages to the end.

usage: window_test.py OPALTOOL OPALPLAY [EXAMPLE_DIR]
Exits 77 (skipped) when xvfb-run or xwd is missing; the scaled window's
part is left out, with a message, when xdotool is missing.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

DOCK = 22  # the toolbar strip above the panel

PROJECT = """title = Window test
width = 320
height = 240
start = start.osb
var int clicked = 0
"""

# Both boxes let the mouse through: an object under the pointer would take
# the click for itself, and @LClick would never see it.
START = """+BoxNew PR_NAME: "back" ; PR_LEFT: 0 ; PR_TOP: 0 ; PR_WIDTH: 320 ; PR_HEIGHT: 240 ; PR_COLOR: 3170352 ; PR_IGNOREMOUSE: 1
+BoxNew PR_NAME: "mark" ; PR_PRIORITY: 5 ; PR_LEFT: 40 ; PR_TOP: 30 ; PR_WIDTH: 100 ; PR_HEIGHT: 60 ; PR_COLOR: 255 ; PR_BORDERWIDTH: 3 ; PR_BORDERCOLOR: 16777215 ; PR_IGNOREMOUSE: 1
# Waits, a frame at a time, until a frame sees a left click.
Wait 100000 ; while: @LClick == FALSE
+Calc clicked = @MouseX * 1000 + @MouseY
+Terminate
"""

# The click lands at panel (100, 50): client y is 50 + the strip.
INPUT = """# a left click on the stage, long after the logo and the screenshot
250 click left 100 %d
""" % (50 + DOCK)


# The story's pages turn on these (frames counted from the start, the story's
# first page is shown from about frame 380, after the name entry, which goes
# on by itself, and the title menu).
STORY_INPUT = """# the title menu's first line by the keys (the pointer moved off the menu
# first, where it would hover a line), the confirm button, then clicks and
# an Enter on the story
230 move 5 %d
240 key Down
245 key Enter
255 click left 320 %d
460 click left 300 %d
540 key Enter
620 click left 300 %d
760 click left 300 %d
840 click left 300 %d
""" % ((5 + DOCK, 316 + DOCK) + (200 + DOCK,) * 4)


CONFIG_INI = b"; settings\r\n[Sound]\r\nDirectSound=1\r\nDelayTime=300\r\n[Video]\r\nUseWMP=0\r\n"
CONFIG_CASES = [
    # Alt+S turns DirectSound off, three tabs reach the slider, Right, Enter.
    ("10 keydown Alt\n12 key S\n14 keyup Alt\n16 key Tab\n18 key Tab\n20 key Tab\n22 key Right\n24 key Enter\n",
     CONFIG_INI.replace(b"DirectSound=1", b"DirectSound=0").replace(b"DelayTime=300", b"DelayTime=400")),
    # Escape after a change leaves the file as it was.
    ("10 key Space\n12 key Escape\n", CONFIG_INI),
]


def read_png(path):
    """RGB rows of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width, height, depth, ctype = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and ctype in (2, 6), "unexpected PNG format"
            bpp = 3 if ctype == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return rows


def read_xwd(data):
    """RGB rows of a 24/32-bit ZPixmap xwd capture."""
    h = struct.unpack(">25I", data[:100])
    header_size, fmt, width, height = h[0], h[2], h[4], h[5]
    byte_order, bpp, bpl, ncolors = h[7], h[11], h[12], h[19]
    masks = h[14:17]
    assert fmt == 2 and bpp in (24, 32), "unexpected xwd format"
    pix = data[header_size + ncolors * 12:]
    size = bpp // 8
    big = byte_order != 0

    def channel(v, m):
        shift = (m & -m).bit_length() - 1
        return (v & m) >> shift

    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            at = y * bpl + x * size
            v = int.from_bytes(pix[at:at + size], "big" if big else "little")
            row.append(tuple(channel(v, m) for m in masks))
        rows.append(row)
    return rows


# In a sanitized build the player in a real window is not checked for leaks:
# the window system's libraries (D-Bus, the X drivers SDL loads) keep
# allocations to the end; the headless runs check the player's own.
PLAYER_ENV = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def window_run(player, game, script, work, depth):
    """One run in a window; what went wrong, or None."""
    shot, vars_path = os.path.join(work, "shot.png"), os.path.join(work, "vars.txt")
    capture = os.path.join(work, "x.xwd")
    for old in (shot, vars_path, capture):
        if os.path.exists(old):
            os.remove(old)
    depth_args = "--screen-depth %d " % depth if depth else ""
    # One shell under xvfb-run: the player in the background, the capture
    # once the player's screenshot exists, then the player's end.
    inner = (
        '"$1" ' + depth_args + '--frames 600 --screenshot-at 100 --screenshot "$2" --input "$3" '
        '--dump-vars "$4" "$5" & p=$!; '
        'i=0; while [ ! -s "$2" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; '
        'xwd -silent -name "Window test" > "$6"; wait $p'
    )
    run = subprocess.run(
        ["xvfb-run", "-a", "-s", "-screen 0 800x600x24", "sh", "-c", inner, "sh", player, shot, script,
         vars_path, game, capture],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120, env=PLAYER_ENV)
    out = run.stdout.decode("utf-8", "replace")
    if run.returncode != 0:
        return out + "\nplayer failed with %d" % run.returncode
    expected = read_png(shot)
    window = read_xwd(open(capture, "rb").read())
    panel = [row[:320] for row in window[DOCK:DOCK + 240]]
    if len(window) < DOCK + 240 or panel != expected:
        diffs = sum(1 for y in range(min(len(panel), 240)) for x in range(320) if panel[y][x] != expected[y][x])
        return "the window differs from the screenshot in %d pixels (depth %s)" % (diffs, depth)
    red, back = expected[60][90], expected[5][5]
    if depth == 16:
        top = lambda rgb: (rgb[0] >> 3, rgb[1] >> 2, rgb[2] >> 3)
        red, back = top(red), top(back)
        if red != (31, 0, 0) or back != (6, 24, 6):
            return "unexpected 5-6-5 channels in the screenshot: %s %s" % (red, back)
    elif red != (255, 0, 0) or back != (48, 96, 48):
        return "unexpected pixels in the screenshot: %s %s" % (red, back)
    variables = open(vars_path, encoding="utf-8").read()
    if "clicked: int [] 100050" not in variables:
        return "the click did not reach the stage:\n" + variables + out
    return None


# The scaled window: the first run opens at twice the size, is resized by
# hand, takes a click on a bar and one on the edge pixels; the second opens
# at the size the first ended with and goes to full screen by Alt+Enter.
SCALED_RUN = r"""
exe=$1; shot=$2; vars=$3; game=$4; out=$5
"$exe" --scale 2 --filter nearest --frames 4000 --screenshot-at 100 --screenshot "$shot" --dump-vars "$vars" "$game" &
p=$!
i=0; while [ ! -s "$shot" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
sleep 0.3
w=$(xdotool search --name "Window test" | head -n 1)
xwd -silent -id "$w" > "$out/twice.xwd"
xdotool windowmove "$w" 0 0 windowsize "$w" 760 524
sleep 0.8
xwd -silent -id "$w" > "$out/bars.xwd"
xdotool mousemove --window "$w" 30 300 click 1
sleep 0.3
xdotool mousemove --window "$w" 699 523 click 1
wait $p || exit 1
rm -f "$shot"
"$exe" --frames 300 --screenshot-at 100 --screenshot "$shot" --trace "$out/trace.txt" "$game" &
p=$!
i=0; while [ ! -s "$shot" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done
sleep 0.3
w=$(xdotool search --name "Window test" | head -n 1)
xwd -silent -id "$w" > "$out/remembered.xwd"
xdotool windowfocus --sync "$w" mousemove --window "$w" 300 300 keydown alt key Return keyup alt
wait $p
"""


def scaled_run(player, game, work):
    """The scaled window and full screen; what went wrong, or None."""
    if shutil.which("xdotool") is None:
        print("xdotool missing: the scaled window is not checked")
        return None
    folder = os.path.join(work, "scaled")
    os.makedirs(folder)
    exe = os.path.join(folder, "opalplay")
    shutil.copy(player, exe)
    shot, vars_path = os.path.join(folder, "shot.png"), os.path.join(folder, "vars.txt")
    run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 800x600x24", "sh", "-c", SCALED_RUN, "sh", exe, shot,
                          vars_path, game, folder],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=150, env=PLAYER_ENV)
    out = run.stdout.decode("utf-8", "replace")
    if run.returncode != 0:
        return out + "\nthe scaled runs failed with %d" % run.returncode
    expected = read_png(shot)  # the stage of the second run, the same picture
    twice = read_xwd(open(os.path.join(folder, "twice.xwd"), "rb").read())
    if len(twice) != 2 * (240 + DOCK) or len(twice[0]) != 640:
        return "the window did not open at twice its size: %dx%d" % (len(twice[0]), len(twice))
    for y in range(240):
        for x in range(320):
            for dy in (0, 1):
                for dx in (0, 1):
                    if twice[2 * (DOCK + y) + dy][2 * x + dx] != expected[y][x]:
                        return "the doubled window differs from the stage at %d,%d" % (x, y)
    bars = read_xwd(open(os.path.join(folder, "bars.xwd"), "rb").read())
    if len(bars) != 524 or len(bars[0]) != 760:
        return "the resize by hand did not happen: %dx%d" % (len(bars[0]), len(bars))
    for y in range(0, 524, 7):
        if bars[y][59] != (0, 0, 0) or bars[y][700] != (0, 0, 0):
            return "no black bars beside the picture at row %d" % y
    for y in range(0, 240, 5):
        for x in range(0, 320, 5):
            if bars[2 * (DOCK + y)][60 + 2 * x] != expected[y][x]:
                return "the resized window differs from the stage at %d,%d" % (x, y)
    variables = open(vars_path, encoding="utf-8").read()
    if "clicked: int [] 319239" not in variables:
        return "the edge click did not reach the stage's last pixel (or the bar's click reached it):\n" + variables
    ini = open(os.path.join(folder, "game.ini"), encoding="utf-8").read()
    if "WindowWidth=760" not in ini or "WindowHeight=524" not in ini:
        return "the window's size is not remembered:\n" + ini
    remembered = read_xwd(open(os.path.join(folder, "remembered.xwd"), "rb").read())
    if len(remembered) != 524 or len(remembered[0]) != 760:
        return "the next start did not open at the remembered size"
    # Alt+Enter through the window system: the switch runs to its end.
    steps = open(os.path.join(folder, "trace.txt"), encoding="utf-8").read()
    if "step SetFullScreen.Full.SetScreenManIndex\n" not in steps or "SetScreenManIndexFail" in steps:
        return "Alt+Enter did not switch to full screen:\n" + steps
    return None


def main():
    tool, player = sys.argv[1], sys.argv[2]
    if shutil.which("xvfb-run") is None or shutil.which("xwd") is None:
        print("xvfb-run or xwd missing: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="opal-window-")
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        open(os.path.join(src, "project.txt"), "w").write(PROJECT)
        open(os.path.join(src, "start.ost"), "w").write(START)
        game = os.path.join(work, "game")
        subprocess.run([tool, "build", src, "-o", game], check=True, stdout=subprocess.DEVNULL)
        script = os.path.join(work, "input.txt")
        open(script, "w").write(INPUT)
        # At the desktop's depth, then at 16 bits, where the window shows the
        # screen through a texture of that format: each channel of the two
        # colours keeps its 5 or 6 bits at the top.
        for depth in (None, 16):
            failed = window_run(player, game, script, work, depth)
            if failed:
                print(failed)
                return 1
        failed = scaled_run(player, game, work)
        if failed:
            print(failed)
            return 1
        # The settings dialog in its own window, driven by keys through the
        # window system: game.ini is read from the player's folder.
        for keys, expected in CONFIG_CASES:
            folder = os.path.join(work, "config")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            exe = os.path.join(folder, "opalplay")
            shutil.copy(player, exe)
            ini = os.path.join(folder, "game.ini")
            open(ini, "wb").write(CONFIG_INI)
            open(os.path.join(folder, "keys.txt"), "w").write(keys)
            run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 800x600x24", exe, "--frames", "300",
                                  "--input", os.path.join(folder, "keys.txt"), "/config"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60, env=PLAYER_ENV)
            got = open(ini, "rb").read()
            if run.returncode != 0 or got != expected:
                print("settings dialog:", keys, got, run.stdout.decode("utf-8", "replace"))
                return 1
        if len(sys.argv) > 3:
            story = os.path.join(work, "story")
            subprocess.run([tool, "build", sys.argv[3], "-o", story], check=True, stdout=subprocess.DEVNULL)
            clicks = os.path.join(work, "story.txt")
            open(clicks, "w").write(STORY_INPUT)
            story_vars = os.path.join(work, "story-vars.txt")
            run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 800x600x24", player, "--frames", "1500",
                                  "--input", clicks, "--dump-vars", story_vars, story],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120, env=PLAYER_ENV)
            variables = open(story_vars, encoding="utf-8").read() if os.path.exists(story_vars) else ""
            if run.returncode != 0 or "turns: int [] 5" not in variables or 'scene: str [] "end"' not in variables:
                print("the story's pages did not turn:\n" + variables + run.stdout.decode("utf-8", "replace"))
                return 1
        print("window, screenshot, click, settings dialog and story agree")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

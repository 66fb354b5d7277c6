#!/usr/bin/env python3
"""Makes the program's built-in pictures and layouts at build time.

    build_resources.py SOURCE_DIR OUT_CPP ARCHIVE_DIR

- OUT_CPP: a C++ source that holds the compiled-in pictures (drawn here) and the layouts of
  SOURCE_DIR (the .xrc files), each under its memory file-system name.
- ARCHIVE_DIR: the pictures that "res:" paths name (ui/..., image_source/..., animation/wa.png),
  as files; the build packs this folder into "yoreva.resource".

The pictures are drawn with signed distances, so that their edges are smooth.
"""
import math
import os
import struct
import sys
import zlib

# ----- PNG and animated PNG -------------------------------------------------------------------


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def rows(pixels, width, height):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw.extend(pixels[y * width * 4:(y + 1) * width * 4])
    return zlib.compress(bytes(raw), 9)


def png(width, height, pixels):
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", rows(pixels, width, height)) +
            chunk(b"IEND", b""))


def apng(width, height, frames, delay_ms):
    """Frames of one size, each replacing the last; the animation loops."""
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    out += chunk(b"acTL", struct.pack(">II", len(frames), 0))
    sequence = 0
    for i, pixels in enumerate(frames):
        out += chunk(b"fcTL", struct.pack(">IIIIIHHBB", sequence, width, height, 0, 0, delay_ms, 1000, 0, 0))
        sequence += 1
        data = rows(pixels, width, height)
        if i == 0:
            out += chunk(b"IDAT", data)
        else:
            out += chunk(b"fdAT", struct.pack(">I", sequence) + data)
            sequence += 1
    return out + chunk(b"IEND", b"")


# ----- drawing ---------------------------------------------------------------------------------


class Canvas:
    def __init__(self, width, height, fill=(0, 0, 0, 0)):
        self.width, self.height = width, height
        self.px = bytearray(bytes(fill) * (width * height))

    def paint(self, distance, colour, box=None):
        """Blends `colour` over the pixels by the coverage of the shape whose signed distance (in
        pixels, negative inside) `distance` gives at a pixel centre; `box` bounds the work."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.width, int(x1) + 2), min(self.height, int(y1) + 2)
        r, g, b, a = colour
        for y in range(y0, y1):
            for x in range(x0, x1):
                cover = min(1.0, max(0.0, 0.5 - distance(x + 0.5, y + 0.5)))
                if cover <= 0.0:
                    continue
                alpha = cover * a / 255.0
                i = (y * self.width + x) * 4
                da = self.px[i + 3] / 255.0
                oa = alpha + da * (1 - alpha)
                if oa <= 0:
                    continue
                for c, v in enumerate((r, g, b)):
                    self.px[i + c] = int(round((v * alpha + self.px[i + c] * da * (1 - alpha)) / oa))
                self.px[i + 3] = int(round(oa * 255))

    def data(self):
        return bytes(self.px)


def circle(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def ring(cx, cy, radius, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - radius) - width / 2


def arc(cx, cy, radius, width, turns):
    """A ring from the top, clockwise, over `turns` of a full turn, with round ends."""
    end = turns * 2 * math.pi
    ends = [(cx, cy - radius), (cx + radius * math.sin(end), cy - radius * math.cos(end))]

    def d(x, y):
        angle = math.atan2(x - cx, -(y - cy)) % (2 * math.pi)
        if angle <= end:
            return abs(math.hypot(x - cx, y - cy) - radius) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return d


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def segment(ax, ay, bx, by, width):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - width / 2
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


WHITE = (255, 255, 255, 255)
ACCENT = (39, 179, 238, 255)
PANEL = (72, 72, 74, 255)
DARK = (25, 25, 26, 255)

# Seven segments of a digit in a 16 x 30 box: a top, b upper right, c lower right, d bottom,
# e lower left, f upper left, g middle.
SEGMENTS = {
    "a": (4, 3, 12, 3), "b": (13, 4, 13, 14), "c": (13, 16, 13, 26), "d": (4, 27, 12, 27),
    "e": (3, 16, 3, 26), "f": (3, 4, 3, 14), "g": (4, 15, 12, 15),
}
DIGITS = ["abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd", "afgedc", "abc", "abcdefg", "abcdfg"]


def digit(n):
    c = Canvas(16, 30)
    c.paint(union(*[segment(*SEGMENTS[s], 3.0) for s in DIGITS[n]]), WHITE)
    return c


def sound_tip():
    c = Canvas(64, 64)
    c.paint(circle(32, 32, 30), (0, 0, 0, 150))
    c.paint(ring(32, 32, 28, 3), WHITE)
    # An eighth note: head, stem and flag.
    c.paint(union(circle(27, 42, 6.5), segment(32.5, 42, 32.5, 17, 3), segment(32.5, 18, 41, 26, 3)), WHITE)
    return c


def midi_tip():
    c = Canvas(64, 64)
    c.paint(circle(32, 32, 30), (0, 0, 0, 150))
    c.paint(ring(32, 32, 28, 3), WHITE)
    # The five pins of a MIDI socket and its key.
    pins = [circle(32 + 15 * math.cos(a), 32 + 15 * math.sin(a), 3.2)
            for a in (math.radians(d) for d in (180, 225, 270, 315, 0))]
    c.paint(union(*pins, rounded_rect(29, 46, 35, 52, 1.5)), WHITE)
    return c


def bpm_bar():
    c = Canvas(48, 392)
    c.paint(rounded_rect(0.5, 0.5, 47.5, 391.5, 10), (0, 0, 0, 140))
    c.paint(rounded_rect(15, 18, 33, 374, 4), (255, 255, 255, 60))
    return c


def bpm_gauge():
    c = Canvas(16, 355)
    c.paint(rounded_rect(0, 0, 16, 355, 3), ACCENT)
    return c


def bpm_side():
    c = Canvas(120, 96)
    c.paint(rounded_rect(1, 1, 119, 95, 12), (0, 0, 0, 170))
    c.paint(lambda x, y: abs(rounded_rect(1, 1, 119, 95, 12)(x, y)) - 1.0, ACCENT)
    return c


def rec_action(n):
    """The recording gesture's progress: a quarter more of the ring each step, then the whole ring
    in the accent colour."""
    c = Canvas(128, 128)
    c.paint(ring(64, 64, 54, 10), (255, 255, 255, 70))
    if n <= 3:
        c.paint(arc(64, 64, 54, 10, n / 4), WHITE)
    else:
        c.paint(ring(64, 64, 54, 10), WHITE if n == 4 else ACCENT)
        if n == 5:
            c.paint(circle(64, 64, 34), (39, 179, 238, 200))
    return c


def rec_microphone():
    c = Canvas(64, 64)
    c.paint(rounded_rect(24, 8, 40, 38, 8), WHITE)
    holder = lambda x, y: max(abs(math.hypot(x - 32, y - 30) - 14) - 1.5, 30 - y)
    c.paint(union(holder, segment(32, 44, 32, 53, 3), segment(23, 54, 41, 54, 3)), WHITE)
    return c


# The pictures of recorded takes: a colour each, in three sizes of its disc.
TAKE_COLOURS = [("B", (45, 120, 235)), ("G", (60, 185, 95)), ("P", (150, 85, 205)), ("R", (228, 64, 64)),
                ("Y", (242, 196, 44)), ("zBL", (36, 36, 40))]
TAKE_SIZES = [("l", 76), ("m", 58), ("s", 40)]


def take_picture(colour, radius):
    """A recorded take's picture: a disc in its colour with a light rim."""
    c = Canvas(160, 160)
    box = (78 - radius, 78 - radius, 82 + radius, 82 + radius)
    c.paint(circle(80, 80, radius), colour + (255,), box)
    c.paint(ring(80, 80, radius - 5, 3), (255, 255, 255, 120), box)
    return c


def wave_frames():
    """A ring that opens from the centre and fades, eight frames."""
    frames = []
    for i in range(8):
        c = Canvas(128, 128)
        t = (i + 1) / 8
        c.paint(ring(64, 64, 8 + 50 * t, 10 * (1 - t) + 2), (255, 255, 255, int(255 * (1 - t * 0.85))))
        frames.append(c.data())
    return frames


def gradient(width, height, top, bottom):
    c = Canvas(width, height)
    for y in range(height):
        t = y / max(1, height - 1)
        colour = bytes(int(round(a + (b - a) * t)) for a, b in zip(top, bottom))
        c.px[y * width * 4:(y + 1) * width * 4] = colour * width
    return c


def grade():
    return gradient(200, 50, (0, 0, 0, 0), (0, 0, 0, 190))


def splash():
    return gradient(1115, 339, (34, 60, 102, 255), (27, 48, 83, 255))


def user_base():
    c = Canvas(200, 50, PANEL)
    c.paint(lambda x, y: abs(rounded_rect(0.5, 0.5, 199.5, 49.5, 4)(x, y)) - 0.5, (147, 147, 153, 255))
    return c


def user_s_icon():
    c = Canvas(200, 50)
    person = union(circle(25, 17, 8), lambda x, y: max(math.hypot(x - 25, y - 46) - 17, 33 - y))
    c.paint(person, (147, 147, 153, 255), (0, 0, 50, 50))
    return c


def non():
    c = Canvas(200, 50, DARK)
    c.paint(lambda x, y: abs(rounded_rect(0.5, 0.5, 199.5, 49.5, 4)(x, y)) - 0.5, PANEL)
    c.paint(segment(88, 37, 112, 13, 3), PANEL, (80, 5, 120, 45))
    c.paint(ring(100, 25, 13, 3), PANEL, (80, 5, 120, 45))
    return c


# ----- output ----------------------------------------------------------------------------------

BUILT_IN_PICTURES = [
    ("res_grade.png", grade),
    ("res_splash.png", splash),
    ("res_user_base.png", user_base),
    ("res_user_s_icon.png", user_s_icon),
    ("res_non.png", non),
]
# Memory file-system name, source file below the layouts' folder.
BUILT_IN_LAYOUTS = [
    ("._App.xrc", "App.xrc"),
    ("component_CameraSettingPanel.xrc", "component/CameraSettingPanel.xrc"),
    ("component_MidiSettingPanel.xrc", "component/MidiSettingPanel.xrc"),
    ("component_MixerPanel.xrc", "component/MixerPanel.xrc"),
    ("creator_DetailEditPanel.xrc", "creator/DetailEditPanel.xrc"),
]


def archive_pictures():
    files = {
        "ui/sound_tip.png": sound_tip(),
        "ui/midi_tip.png": midi_tip(),
        "ui/bpm_bar.png": bpm_bar(),
        "ui/bpm_bar_gauge.png": bpm_gauge(),
        "ui/bpm_bar_side.png": bpm_side(),
        "ui/rec_microphone.png": rec_microphone(),
    }
    for n in range(10):
        files["ui/bpm_num/%d.png" % n] = digit(n)
    for n in range(1, 6):
        files["ui/rec_action_%d.png" % n] = rec_action(n)
    for size, radius in TAKE_SIZES:
        for name, colour in TAKE_COLOURS:
            files["image_source/rec_%s_%s.png" % (name, size)] = take_picture(colour, radius)
    out = {name: png(c.width, c.height, c.data()) for name, c in files.items()}
    out["animation/wa.png"] = apng(128, 128, wave_frames(), 60)
    return out


def cpp_array(name, data):
    lines = ["const unsigned char %s[] = {" % name]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def write_if_changed(path, data):
    if os.path.exists(path):
        with open(path, "rb") as f:
            if f.read() == data:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main(source_dir, out_cpp, archive_dir):
    pictures = [(name, "image/png", (lambda c: png(c.width, c.height, c.data()))(draw())) for name, draw in
                BUILT_IN_PICTURES]
    layouts = []
    for name, source in BUILT_IN_LAYOUTS:
        with open(os.path.join(source_dir, source), "rb") as f:
            layouts.append((name, "text/xml", f.read()))

    parts = ["// Generated by resources/build_resources.py: the compiled-in pictures and layouts.",
             '#include "app/BuiltInResources.h"', "", "namespace yoreva::app {", "namespace {", ""]
    for i, (_, _, data) in enumerate(pictures + layouts):
        parts.append(cpp_array("kData%d" % i, data))
    parts += ["", "}  // namespace", ""]
    for title, entries, offset in (("Pictures", pictures, 0), ("Layouts", layouts, len(pictures))):
        parts.append("const BuiltInResource kBuiltIn%s[] = {" % title)
        for i, (name, mime, _) in enumerate(entries):
            parts.append('    {"%s", "%s", kData%d, sizeof kData%d},' % (name, mime, offset + i, offset + i))
        parts.append("};")
        parts.append("const std::size_t kBuiltIn%sCount = %d;" % (title, len(entries)))
    parts += ["", "}  // namespace yoreva::app", ""]
    write_if_changed(out_cpp, "\n".join(parts).encode())

    for name, data in archive_pictures().items():
        write_if_changed(os.path.join(archive_dir, name), data)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])

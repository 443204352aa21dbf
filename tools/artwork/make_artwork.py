#!/usr/bin/python3
"""Draws every picture of the program from the pixel design in zibo.txt.

Run from anywhere:  /usr/bin/python3 tools/artwork/make_artwork.py
Needs Debian's python3-pil, plus png2icns (icnsutils) and icotool (icoutils).

The output is byte-for-byte repeatable: PNGs carry no text, time or gamma
chunks, and the icon tools are fed the same PNGs every run.
"""

import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DESIGN = os.path.join(HERE, "zibo.txt")

GRID = 18
SPRITE_SIZE = 256
TRAY_SIZE = 36
ICON_COLOUR = "yellow"


class DesignError(Exception):
    pass


def parse_hex(text):
    if len(text) != 7 or text[0] != "#":
        raise DesignError(f"not a #rrggbb colour: {text!r}")
    try:
        return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))
    except ValueError:
        raise DesignError(f"not a #rrggbb colour: {text!r}") from None


def read_design(path):
    """Returns (colours, legend, rows).

    colours: list of (name, rgb) in file order.
    legend: char -> None (transparent) or a function rgb_body -> rgb.
    rows: GRID strings of GRID characters.
    """
    colours, legend, rows = [], {}, []
    section = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line.strip() in ("colours", "legend", "grid"):
                section = line.strip()
                continue
            where = f"{path}:{number}"
            if section == "colours":
                name, swatch = line.split()[:2]
                colours.append((name, parse_hex(swatch)))
            elif section == "legend":
                legend[line[0]] = parse_paint(line[1:].split(), where)
            elif section == "grid":
                rows.append(line)
            else:
                raise DesignError(f"{where}: text outside a section")
    if len(rows) != GRID or any(len(r) != GRID for r in rows):
        raise DesignError(f"the grid must be {GRID} rows of {GRID} characters")
    unknown = {c for r in rows for c in r} - set(legend)
    if unknown:
        raise DesignError(f"grid characters missing from the legend: {sorted(unknown)}")
    if not colours:
        raise DesignError("no colours given")
    return colours, legend, rows


def parse_paint(words, where):
    if not words:
        raise DesignError(f"{where}: legend entry without a paint")
    if words[0] == "transparent":
        return None
    if words[0] == "body":
        return lambda body: body
    if words[0] == "mix":
        if len(words) < 4 or words[1] != "body":
            raise DesignError(f"{where}: expected 'mix body #rrggbb F'")
        target, amount = parse_hex(words[2]), float(words[3])
        return lambda body: tuple(
            round(b + (t - b) * amount) for b, t in zip(body, target))
    fixed = parse_hex(words[0])
    return lambda body: fixed


def draw_grid(legend, rows, body):
    img = Image.new("RGBA", (GRID, GRID), (0, 0, 0, 0))
    px = img.load()
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            paint = legend[ch]
            if paint is not None:
                px[x, y] = paint(body) + (255,)
    return img


def scaled(grid_img, size):
    """Nearest-neighbour scaling keeps the pixels hard-edged."""
    return grid_img.resize((size, size), Image.NEAREST)


def crisp(grid_img, size):
    """Whole-pixel cells, centred: for sizes just above a multiple of the grid."""
    cell = size // GRID
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    offset = (size - GRID * cell) // 2
    img.paste(grid_img.resize((GRID * cell, GRID * cell), Image.NEAREST), (offset, offset))
    return img


def softened(grid_img, size):
    """Small icons: draw at a whole multiple, then area-average down, so that
    the uneven cell widths of a plain nearest scale don't show."""
    factor = 1
    while GRID * factor < size * 4:
        factor += 1
    big = grid_img.resize((GRID * factor, GRID * factor), Image.NEAREST)
    return big.resize((size, size), Image.BOX)


def save_png(img, path):
    if img.mode != "RGBA":
        raise ValueError(f"{path}: expected RGBA, got {img.mode}")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # No pnginfo, no optimize pass: same pixels, same bytes.
    img.save(path, format="PNG", compress_level=9)


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def main():
    colours, legend, rows = read_design(DESIGN)
    swatches = dict(colours)
    if ICON_COLOUR not in swatches:
        raise DesignError(f"the design has no {ICON_COLOUR} colour")

    public = os.path.join(ROOT, "web", "public")
    tray = os.path.join(ROOT, "src", "tray", "pictures")
    icons = os.path.join(ROOT, "config", "icons")

    for name, body in colours:
        grid_img = draw_grid(legend, rows, body)
        save_png(scaled(grid_img, SPRITE_SIZE), os.path.join(public, f"zibo-{name}.png"))
        save_png(scaled(grid_img, TRAY_SIZE), os.path.join(tray, f"tray-{name}.png"))

    # The second path of the yellow sprite must serve identical bytes.
    shutil.copyfile(os.path.join(public, f"zibo-{ICON_COLOUR}.png"),
                    os.path.join(public, "zibo.png"))

    grid_img = draw_grid(legend, rows, swatches[ICON_COLOUR])
    icon32 = softened(grid_img, 32)
    save_png(icon32, os.path.join(icons, "32x32.png"))
    save_png(crisp(grid_img, 128), os.path.join(icons, "128x128.png"))
    save_png(scaled(grid_img, 256), os.path.join(icons, "128x128@2x.png"))

    raw = icon32.tobytes()
    assert len(raw) == 32 * 32 * 4
    with open(os.path.join(icons, "window-icon.rgba"), "wb") as f:
        f.write(raw)

    with tempfile.TemporaryDirectory() as tmp:
        sizes = {}
        for size in (16, 32, 48, 128, 256, 512):
            if size == 256:
                img = scaled(grid_img, size)
            elif size >= 128:
                img = crisp(grid_img, size)
            else:
                img = softened(grid_img, size)
            sizes[size] = os.path.join(tmp, f"{size}.png")
            save_png(img, sizes[size])
        run(["png2icns", os.path.join(icons, "icon.icns"),
             sizes[16], sizes[32], sizes[48], sizes[128], sizes[256], sizes[512]])
        run(["icotool", "-c", "-o", os.path.join(icons, "icon.ico"),
             sizes[16], sizes[32], sizes[48], "-r", sizes[256]])


if __name__ == "__main__":
    try:
        main()
    except (DesignError, ValueError, OSError, subprocess.CalledProcessError) as e:
        sys.exit(f"make_artwork: {e}")

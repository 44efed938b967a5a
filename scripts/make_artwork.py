#!/usr/bin/env python3
"""Draws Tunesmith's artwork and writes it into the source tree:

  src/extras/resources/{site,mask,batch,player}.gif   the banners, 468 x 60, animated
  src/extras/resources/logo.gif                       the about box's logo, 256 x 192, animated
  packaging/icons/tunesmith.svg                       the program's icon
  packaging/icons/hicolor/NxN/apps/tunesmith.png      the icon at 48, 64, 128 and 256 pixels

Every picture is drawn as SVG frames here and turned into GIF or PNG by ffmpeg (built with
librsvg, as Debian's is); text is set in DejaVu Sans (fonts-dejavu-core). The build does not run
this script: its output is committed. Run it again after changing a picture:

    scripts/make_artwork.py
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESOURCES = os.path.join(ROOT, "src", "extras", "resources")
ICONS = os.path.join(ROOT, "packaging", "icons")

NAVY = "#16324f"
NAVY_DARK = "#0d2136"
AMBER = "#f2b134"
TEAL = "#2a9d8f"
PAPER = "#f4f1e8"
STEEL = "#c9d3dc"
STEEL_DARK = "#8797a8"
FONT = "DejaVu Sans"

BANNER_W, BANNER_H = 468, 60
LOGO_W, LOGO_H = 256, 192


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{body}</svg>')


def text(x, y, content, size, fill, weight="normal", anchor="start", opacity=1.0):
    return (f'<text x="{x:.1f}" y="{y:.1f}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}" text-anchor="{anchor}" '
            f'fill-opacity="{opacity:.2f}">{esc(content)}</text>')


def anvil(fill, shade):
    """The anvil in a 256 x 256 box, its face at y = 118."""
    body = ("M 60 118 L 222 118 L 222 146 L 184 146 Q 170 150 168 166 L 186 190 L 202 190 "
            "L 202 212 L 74 212 L 74 190 L 90 190 L 108 166 Q 106 150 94 146 L 60 146 "
            "Q 30 144 10 124 Q 36 127 60 118 Z")
    return (f'<path d="{body}" fill="{fill}"/>'
            f'<rect x="60" y="118" width="162" height="7" fill="{shade}" fill-opacity="0.55"/>')


def note(fill, dx=0.0, dy=0.0, scale=1.0):
    """An eighth note standing on the anvil's face, in the same box."""
    return (f'<g transform="translate({dx:.1f} {dy:.1f}) scale({scale:.3f})">'
            f'<ellipse cx="146" cy="100" rx="21" ry="15" transform="rotate(-22 146 100)" '
            f'fill="{fill}"/>'
            f'<rect x="159" y="22" width="8" height="78" fill="{fill}"/>'
            f'<path d="M 163 22 Q 170 44 192 52 Q 208 60 200 86 Q 196 64 167 58 Z" '
            f'fill="{fill}"/></g>')


def sparks(cx, cy, radius, count, fill, opacity):
    out = []
    for i in range(count):
        a = math.radians(200 + i * (140 / max(count - 1, 1)))
        x1, y1 = cx + math.cos(a) * radius, cy + math.sin(a) * radius
        x2, y2 = cx + math.cos(a) * (radius + 14), cy + math.sin(a) * (radius + 14)
        out.append(f'<line x1="{x1:.1f}" y1="{y1:.1f}" x2="{x2:.1f}" y2="{y2:.1f}" '
                   f'stroke="{fill}" stroke-width="4" stroke-linecap="round" '
                   f'stroke-opacity="{opacity:.2f}"/>')
    return "".join(out)


def hammer(angle):
    """A hammer held at (262, 100); at angle 0 its head lies on the anvil's face right of the
    note, and a positive angle lifts it."""
    return (f'<g transform="rotate({angle:.1f} 262 100)">'
            f'<rect x="206" y="95" width="58" height="10" rx="4" fill="#9c6b3c"/>'
            f'<rect x="184" y="80" width="30" height="38" rx="4" fill="{STEEL_DARK}"/>'
            f'<rect x="184" y="80" width="8" height="38" rx="3" fill="{STEEL}"/></g>')


def icon_svg():
    body = (f'<rect x="8" y="8" width="240" height="240" rx="44" fill="{NAVY}"/>'
            f'<g transform="translate(16 12) scale(0.9)">' + anvil(STEEL, "#ffffff")
            + note(AMBER) + sparks(146, 100, 34, 3, AMBER, 0.9) + '</g>')
    return svg(256, 256, body)


def logo_frames():
    """The hammer comes down beside the note, sparks fly, the note jumps and the name lights
    up; then a rest."""
    angles = [62, 56, 44, 28, 10, 0, 4, 14, 28, 42, 54, 62]
    jumps = {5: -4, 6: -12, 7: -8, 8: -3}
    frames = []
    for i, angle in enumerate(angles):
        struck = 5 <= i <= 8
        spark = (sparks(199, 118, 12 + (i - 5) * 9, 6, AMBER, 1.0 - (i - 5) * 0.22)
                 if struck else "")
        art = (f'<g transform="translate(30 -4) scale(0.74)">' + anvil(STEEL, "#ffffff")
               + note(AMBER, -26, jumps.get(i, 0)) + spark + hammer(angle) + '</g>')
        name = text(128, 180, "Tunesmith", 30, AMBER if struck else PAPER, "bold", "middle")
        frames.append((svg(LOGO_W, LOGO_H,
                           f'<rect width="{LOGO_W}" height="{LOGO_H}" fill="{NAVY}"/>' + art + name),
                       9 if i != len(angles) - 1 else 150))
    return frames


def banner_frame(lines, art, accent=AMBER):
    """A banner: the small art on the left, up to two lines of text, a thin accent rule."""
    body = (f'<rect width="{BANNER_W}" height="{BANNER_H}" fill="{NAVY}"/>'
            f'<rect x="0" y="{BANNER_H - 3}" width="{BANNER_W}" height="3" fill="{accent}"/>'
            + art)
    top, bottom = lines
    if top:
        body += text(76, 26, top[0], top[1], PAPER, "bold")
    if bottom:
        body += text(76, 47, bottom[0], bottom[1], accent)
    return svg(BANNER_W, BANNER_H, body)


def small_icon(extra=""):
    return (f'<g transform="translate(6 4) scale(0.205)">'
            f'<rect x="8" y="8" width="240" height="240" rx="44" fill="{NAVY_DARK}"/>'
            + anvil(STEEL, "#ffffff") + note(AMBER) + extra + '</g>')


def hold(frame, centiseconds):
    return (frame, centiseconds)


def site_frames():
    art = small_icon()
    ru = (("Tunesmith", 20), ("MP3-файлы называются по своим тегам", 13))
    en = (("Tunesmith", 20), ("MP3 files named after their tags", 13))
    home = (("Домашняя страница программы", 16), ("The program's home page: click here", 13))
    frames = []
    # The name slides in, then the two tag lines, then the home page line blinks its arrow.
    for step in range(6):
        x = 300 - step * 60
        frames.append(hold(svg(BANNER_W, BANNER_H,
                               f'<rect width="{BANNER_W}" height="{BANNER_H}" fill="{NAVY}"/>'
                               + art + text(76 + x, 36, "Tunesmith", 24, PAPER, "bold")), 6))
    frames.append(hold(banner_frame(ru, art), 250))
    frames.append(hold(banner_frame(en, art), 250))
    for blink in range(4):
        arrow = text(440, 38, "➜", 26, AMBER, "bold") if blink % 2 == 0 else ""
        frames.append(hold(banner_frame(home, art + arrow), 60))
    return frames


def mask_frames():
    art = small_icon()
    slots = ["Исполнитель", "Песня"]
    frames = []
    title = (("Маска имени: поля и разделитель", 15), ("Name mask: four fields and a separator", 12))
    frames.append(hold(banner_frame(title, art), 220))
    # The mask bar's slots fill one after the other and the name comes out of them.
    def slots_frame(filled, result):
        parts = []
        x = 76
        for i in range(2):
            label = slots[i] if i < filled else "Пусто"
            fill = AMBER if i < filled else STEEL_DARK
            parts.append(f'<rect x="{x}" y="8" width="112" height="20" rx="3" fill="{NAVY_DARK}" '
                         f'stroke="{fill}"/>' + text(x + 56, 22, label, 11, fill, "bold", "middle"))
            x += 118
            if i == 0:
                parts.append(text(x + 8, 22, "-", 14, PAPER, "bold", "middle"))
                x += 18
        parts.append(text(76, 48, result, 13, PAPER))
        return svg(BANNER_W, BANNER_H,
                   f'<rect width="{BANNER_W}" height="{BANNER_H}" fill="{NAVY}"/>'
                   f'<rect x="0" y="{BANNER_H - 3}" width="{BANNER_W}" height="3" fill="{AMBER}"/>'
                   + art + "".join(parts))
    frames.append(hold(slots_frame(0, "track01.mp3"), 80))
    frames.append(hold(slots_frame(1, "track01.mp3  ➜  Nightfall.mp3"), 80))
    frames.append(hold(slots_frame(2, "track01.mp3  ➜  Nightfall - Blue Road.mp3"), 250))
    more = (("Как собрать маску: щёлкните", 15), ("How to build a mask: click for help", 12))
    frames.append(hold(banner_frame(more, art), 200))
    return frames


def batch_frames():
    art = small_icon()
    frames = []
    title = (("Запись помеченных полей во все файлы", 15),
             ("Write the marked fields into every file", 12))
    frames.append(hold(banner_frame(title, art, TEAL), 220))
    names = ["01 Intro.mp3", "02 Blue Road.mp3", "03 Night.mp3", "04 Outro.mp3"]
    for done in range(len(names) + 1):
        parts = []
        for i, name in enumerate(names):
            x = 76 + i * 98
            mark = AMBER if i < done else STEEL_DARK
            parts.append(f'<rect x="{x}" y="12" width="14" height="14" rx="2" fill="none" '
                         f'stroke="{mark}" stroke-width="2"/>')
            if i < done:
                parts.append(f'<path d="M {x + 3} {19} L {x + 6} {23} L {x + 12} {14}" '
                             f'stroke="{AMBER}" stroke-width="2.5" fill="none"/>')
            parts.append(text(x + 19, 24, name[:2], 11, PAPER, "bold"))
        caption = ("Альбом, год, жанр: в каждом файле папки" if done < len(names)
                   else "Album, year, genre: in every file of the folder")
        parts.append(text(76, 47, caption, 12, TEAL if done == len(names) else PAPER))
        frames.append(hold(svg(BANNER_W, BANNER_H,
                               f'<rect width="{BANNER_W}" height="{BANNER_H}" fill="{NAVY}"/>'
                               f'<rect x="0" y="{BANNER_H - 3}" width="{BANNER_W}" height="3" '
                               f'fill="{TEAL}"/>' + art + "".join(parts)),
                           60 if done < len(names) else 250))
    more = (("Как это сделать: щёлкните", 15), ("How it works: click for help", 12))
    frames.append(hold(banner_frame(more, art, TEAL), 200))
    return frames


def player_frames():
    art = small_icon()
    frames = []
    title = (("Слушайте папку в своём плеере", 15), ("Play or enqueue the folder in your player", 12))
    heights = [[8, 16, 24, 12, 20], [20, 10, 14, 26, 8], [14, 24, 8, 18, 26], [24, 12, 20, 8, 14]]
    for cycle in range(8):
        bars = "".join(
            f'<rect x="{420 + i * 8}" y="{44 - h}" width="5" height="{h}" fill="{AMBER}"/>'
            for i, h in enumerate(heights[cycle % len(heights)]))
        play = f'<path d="M 396 18 L 412 28 L 396 38 Z" fill="{PAPER}"/>'
        frames.append(hold(banner_frame(title, art + play + bars), 25))
    more = (("Плеер, пауза, стоп: щёлкните", 15), ("Play, pause, stop: click for help", 12))
    frames.append(hold(banner_frame(more, art), 220))
    return frames


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def write_gif(frames, path, colors):
    """Frames of (svg text, centiseconds) to an animated GIF that loops for ever."""
    with tempfile.TemporaryDirectory() as work:
        lines = []
        for i, (frame, centiseconds) in enumerate(frames):
            name = os.path.join(work, f"f{i:03d}.svg")
            with open(name, "w", encoding="utf-8") as f:
                f.write(frame)
            lines.append(f"file '{name}'\nduration {centiseconds / 100:.2f}\n")
        # The concat demuxer takes the last frame's duration only when the frame is repeated.
        lines.append(f"file '{os.path.join(work, f'f{len(frames) - 1:03d}.svg')}'\n")
        listing = os.path.join(work, "frames.txt")
        with open(listing, "w", encoding="utf-8") as f:
            f.writelines(lines)
        run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "concat", "-safe", "0",
             "-i", listing, "-vf",
             f"split[a][b];[a]palettegen=max_colors={colors}:stats_mode=full[p];"
             "[b][p]paletteuse=dither=none",
             "-vsync", "vfr", "-loop", "0", "-f", "gif", path])


def write_png(frame, path, size):
    with tempfile.TemporaryDirectory() as work:
        name = os.path.join(work, "icon.svg")
        with open(name, "w", encoding="utf-8") as f:
            f.write(frame)
        run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-width", str(size),
             "-height", str(size), "-i", name, "-frames:v", "1", "-pix_fmt", "rgba", path])


def main():
    if not shutil.which("ffmpeg"):
        sys.exit("make_artwork: ffmpeg is needed (apt-get install ffmpeg)")
    os.makedirs(RESOURCES, exist_ok=True)
    banners = {"site": site_frames, "mask": mask_frames, "batch": batch_frames,
               "player": player_frames}
    for name, frames in banners.items():
        write_gif(frames(), os.path.join(RESOURCES, name + ".gif"), 64)
    write_gif(logo_frames(), os.path.join(RESOURCES, "logo.gif"), 96)

    icon = icon_svg()
    os.makedirs(ICONS, exist_ok=True)
    with open(os.path.join(ICONS, "tunesmith.svg"), "w", encoding="utf-8") as f:
        f.write(icon + "\n")
    for size in (48, 64, 128, 256):
        folder = os.path.join(ICONS, "hicolor", f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        write_png(icon, os.path.join(folder, "tunesmith.png"), size)
    print("make_artwork: wrote the banners, the logo and the icons")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/<target>/.

Each seed is the target's option bytes followed by a small file: ID3v2.2, 2.3 and 2.4 tags with
text in every encoding, unsynchronisation, extended headers, a footer, flagged frames, comments,
lyrics, addresses and pictures; MPEG frames of several versions and layers, a Xing and a VBRI
header, real MP3 data from lame (when it is installed); ID3v1.0 and 1.1 records; files and changes
for the journal's recovery. The option layouts are described at the top of each target's source.

Run it with /usr/bin/python3 from anywhere; it replaces the files it writes and nothing else.
"""

import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")


# ---- ID3v2

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame22(fid, payload):
    n = len(payload)
    return fid.encode() + bytes([(n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF]) + payload


def frame23(fid, payload, status=0, fmt=0):
    return fid.encode() + struct.pack(">I", len(payload)) + bytes([status, fmt]) + payload


def frame23_7bit(fid, payload):
    return fid.encode() + syncsafe(len(payload)) + b"\0\0" + payload


def frame24(fid, payload, status=0, fmt=0):
    return fid.encode() + syncsafe(len(payload)) + bytes([status, fmt]) + payload


def unsynchronise(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)


def tag(major, frames, padding=0, flags=0, ext=b"", footer=False, size=None, unsync=False):
    body = ext + b"".join(frames) + b"\0" * padding
    if unsync:
        body = unsynchronise(body)
        flags |= 0x80
    if footer:
        flags |= 0x10
    n = len(body) if size is None else size
    out = b"ID3" + bytes([major, 0, flags]) + syncsafe(n) + body
    if footer:
        out += b"3DI" + bytes([major, 0, flags]) + syncsafe(n)
    return out


def enc0(text, codec="cp1251"):
    return b"\0" + text.encode(codec)


def enc1(text):
    return b"\1\xff\xfe" + text.encode("utf-16-le")


def enc2(text):
    return b"\2" + text.encode("utf-16-be")


def enc3(text):
    return b"\3" + text.encode("utf-8")


def encoded(enc, text, terminate):
    """Text of a described frame in the given encoding, with its terminator if asked."""
    if enc == 0:
        raw, zero = text.encode("cp1251"), b"\0"
    elif enc == 1:
        raw, zero = b"\xff\xfe" + text.encode("utf-16-le"), b"\0\0"
    elif enc == 2:
        raw, zero = text.encode("utf-16-be"), b"\0\0"
    else:
        raw, zero = text.encode("utf-8"), b"\0"
    return raw + (zero if terminate else b"")


def comm(enc, description, text, lang=b"eng"):
    return bytes([enc]) + lang + encoded(enc, description, True) + encoded(enc, text, False)


def wxxx(enc, description, url):
    return bytes([enc]) + encoded(enc, description, True) + url.encode("latin-1")


JPEG = bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffdb004300") + bytes(range(1, 24)) + \
    bytes.fromhex("ffd9")
PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489") + \
    bytes.fromhex("0000000a49444154789c63000100000500010d0a2db40000000049454e44ae426082")


def apic(enc, mime, ptype, description, data):
    return bytes([enc]) + mime.encode() + b"\0" + bytes([ptype]) + \
        encoded(enc, description, True) + data


def pic22(enc, fmt, ptype, description, data):
    return bytes([enc]) + fmt.encode() + bytes([ptype]) + encoded(enc, description, True) + data


# ---- MPEG audio

def mpeg_header(version=3, layer=1, bitrate=1, frequency=0, mode=0, crc=False, padding=0,
                emphasis=0):
    h = (0x7FF << 21) | (version << 19) | (layer << 17) | ((0 if crc else 1) << 16)
    h |= (bitrate << 12) | (frequency << 10) | (padding << 9) | (mode << 6) | emphasis
    return struct.pack(">I", h)


def frame_length(version, layer, bitrate, frequency):
    rates = {
        (3, 1): [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
        (3, 2): [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384],
        (3, 3): [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448],
    }
    low = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
    low1 = [0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256]
    freqs = {3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000]}
    if version == 3:
        kbps = rates[(3, layer)][bitrate]
    else:
        kbps = (low1 if layer == 3 else low)[bitrate]
    f = freqs[version][frequency]
    if layer == 3:
        return (12 * kbps * 1000 // f) * 4
    if version == 3 or layer == 2:
        return 144 * kbps * 1000 // f
    return 72 * kbps * 1000 // f


def mpeg_frames(count, **fields):
    length = frame_length(fields.get("version", 3), fields.get("layer", 1),
                          fields.get("bitrate", 1), fields.get("frequency", 0))
    one = mpeg_header(**fields)
    return (one + b"\0" * (length - 4)) * count


def xing_frame(frames, size, flags=3):
    """MPEG-1 Layer III mono at 32 kbit/s, the Xing header after 17 bytes of side information."""
    head = mpeg_header(mode=3)
    body = b"\0" * 17 + b"Xing" + struct.pack(">I", flags)
    if flags & 1:
        body += struct.pack(">I", frames)
    if flags & 2:
        body += struct.pack(">I", size)
    return head + body + b"\0" * (104 - 4 - len(body))


def vbri_frame(size, frames):
    head = mpeg_header(bitrate=9)
    body = b"\0" * 32 + b"VBRI" + struct.pack(">HHHII", 1, 1000, 75, size, frames)
    return head + body + b"\0" * (417 - 4 - len(body))


def lame(extra):
    """A tiny MP3 of silence from lame, or None without lame."""
    if not shutil.which("lame"):
        return None
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out.mp3")
        cmd = ["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
               "--little-endian", "-m", "m"] + extra + ["-", out]
        subprocess.run(cmd, input=b"\0" * 4608, check=True, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


# ---- ID3v1

def id3v1(title, artist=b"", album=b"", year=b"", comment=b"", track=None, genre=255):
    def field(b, width):
        return b[:width].ljust(width, b"\0")
    record = b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4)
    if track is None:
        record += field(comment, 30)
    else:
        record += field(comment, 28) + b"\0" + bytes([track])
    return record + bytes([genre])


# ---- The seeds

def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    cbr = lame(["-b", "32"]) or mpeg_frames(4, version=2, bitrate=4, mode=3)
    vbr = lame(["-V", "5"]) or xing_frame(3, 312) + mpeg_frames(2, mode=3)
    audio = mpeg_frames(3)  # MPEG-1 Layer III, 32 kbit/s, 104-byte frames

    v11 = id3v1(b"Song", b"Artist", b"Album", b"1999", b"A comment", track=7, genre=17)
    v10 = id3v1(b"Song", b"Artist", b"Album", b"2001", b"A comment thirty bytes long!!!",
                genre=0)
    v1cyr = id3v1("Песня".encode("cp1251"), "Группа".encode("cp1251"),
                  "Альбом".encode("cp1251"), b"1987", "Коммент".encode("cp1251"), track=3,
                  genre=12)

    v22 = tag(2, [
        frame22("TT2", enc0("Song")),
        frame22("TP1", enc1("Группа")),
        frame22("TAL", enc0("Альбом")),
        frame22("TYE", enc0("1999")),
        frame22("TRK", enc0("3/12")),
        frame22("TCO", enc0("(17)Rock")),
        frame22("COM", comm(0, "", "Comment")),
        frame22("ULT", comm(1, "", "Слова")),
        frame22("WXX", wxxx(0, "", "http://example.com/")),
        frame22("PIC", pic22(0, "JPG", 3, "", JPEG)),
        frame22("CRM", b"owner\0x\0data"),
    ], padding=16)
    v23_latin = tag(3, [
        frame23("TIT2", enc0("Song", "latin-1")),
        frame23("TPE1", enc0("Artist", "latin-1")),
        frame23("TALB", enc0("Альбом")),
        frame23("TYER", enc0("1999")),
        frame23("TRCK", enc0("7")),
        frame23("TCON", enc0("(17)")),
        frame23("TCOM", enc0("Composer")),
        frame23("TOPE", enc0("Original")),
        frame23("TCOP", enc0("(c) 1999")),
        frame23("TENC", enc0("Encoder")),
        frame23("COMM", comm(0, "", "Comment")),
        frame23("WXXX", wxxx(0, "", "http://example.com/")),
    ], padding=32)
    v23_utf16 = tag(3, [
        frame23("TIT2", enc1("Песня €")),
        frame23("TPE1", enc1("Группа")),
        frame23("TALB", enc1("日本 🎵")),
        frame23("TCON", enc1("(12)Other")),
        frame23("COMM", comm(1, "", "Комментарий")),
        frame23("COMM", comm(1, "iTunNORM", " 00000001 00000002")),
        frame23("USLT", comm(1, "", "Слова песни")),
        frame23("WXXX", wxxx(1, "Сайт", "http://example.ru/")),
        frame23("APIC", apic(1, "image/jpeg", 3, "Обложка", JPEG)),
        frame23("TXXX", enc1("REPLAYGAIN\0\0-6 dB")),
        frame23("PRIV", b"owner@example.com\0\x01\x02\x03"),
    ])
    v23_unsync = tag(3, [
        frame23("TIT2", enc0("Unsynchronised")),
        frame23("APIC", apic(0, "image/jpeg", 3, "", JPEG)),
        frame23("TPE1", enc1("\u00ff\u00e0")),
    ], padding=8, unsync=True)
    v23_ext = tag(3, [
        frame23("TIT2", enc0("Extended header")),
        frame23("TPE1", enc0("Artist")),
    ], padding=20, flags=0x40, ext=struct.pack(">IHI", 6, 0, 20))
    v23_flags = tag(3, [
        frame23("TIT2", enc0("Flags")),
        frame23("TPE1", struct.pack(">I", 40) + b"x\x9c compressed", fmt=0x80),
        frame23("TALB", b"\x81" + b"encrypted", fmt=0x40),
        frame23("TCOM", b"\x05" + enc0("Grouped"), fmt=0x20),
        frame23("TOPE", enc0("Discard on tag change"), status=0x80),
        frame23("TCOP", enc0("Read only"), status=0x60),
        frame23("PRIV", b"owner\0\xff\x00\xff"),
    ])
    v23_7bit = tag(3, [
        frame23_7bit("TIT2", enc0("Seven-bit sizes " + "x" * 130)),
        frame23_7bit("TPE1", enc0("Earlier versions of the program")),
        frame23_7bit("COMM", comm(0, "", "y" * 140)),
    ], padding=99)
    v24_utf8 = tag(4, [
        frame24("TIT2", enc3("Песня 🎵")),
        frame24("TPE1", enc3("One\0Two\0")),
        frame24("TDRC", enc3("2004-05-06T07:08")),
        frame24("TCON", enc3("17")),
        frame24("COMM", comm(3, "", "Комментарий")),
        frame24("USLT", comm(3, "", "Слова")),
        frame24("WXXX", wxxx(3, "Сайт", "http://example.org/")),
        frame24("APIC", apic(3, "image/png", 3, "Обложка", PNG)),
        frame24("TXXX", enc3("Key\0Value")),
    ], padding=10)
    v24_utf16be = tag(4, [
        frame24("TIT2", enc2("Песня")),
        frame24("TALB", enc2("\ufeffAlbum")),
        frame24("TPE1", b"\2\xfe\xff" + "BOM".encode("utf-16-be")),
        frame24("COMM", comm(2, "", "Big-endian")),
        frame24("APIC", apic(2, "image/jpeg", 0, "Other", JPEG)),
        frame24("APIC", apic(2, "image/jpeg", 3, "Front", JPEG[:20])),
    ])
    v24_footer = tag(4, [
        frame24("TIT2", enc0("Footer")),
        frame24("TRCK", enc0("1/2")),
    ], footer=True)
    v24_ext = tag(4, [
        frame24("TIT2", enc3("Extended header")),
    ], padding=12, flags=0x40, ext=syncsafe(6) + b"\x01\x00")
    v24_frameflags = tag(4, [
        frame24("TIT2", syncsafe(6) + enc0("Length"), fmt=0x01),
        frame24("TPE1", unsynchronise(enc1("\u00ff\u00e9")), fmt=0x02),
        frame24("TALB", b"\x07" + enc0("Grouped"), fmt=0x40),
        frame24("TCOM", syncsafe(30) + b"x\x9c compressed", fmt=0x09),
        frame24("TOPE", b"\x80encrypted", fmt=0x04),
        frame24("TENC", enc0("Discard"), status=0x40),
    ])
    v24_plain = tag(4, [
        frame23("TIT2", enc0("Plain sizes in a 2.4 tag " + "z" * 120)),
        frame23("TPE1", enc0("Another program")),
    ])
    v24_unsync = tag(4, [
        frame24("TIT2", unsynchronise(enc1("\u00ff\u00ff")), fmt=0x02),
        frame24("APIC", unsynchronise(apic(0, "image/jpeg", 3, "", JPEG))),
    ], flags=0x80)
    two_comments = tag(3, [
        frame23("TIT2", enc0("Two comments")),
        frame23("COMM", comm(0, "", "First", b"eng")),
        frame23("COMM", comm(0, "", "Second", b"rus")),
        frame23("COMM", comm(0, "Made by Tunesmith", "Ours")),
        frame23("USLT", comm(0, "", "Lyrics one")),
        frame23("USLT", comm(0, "", "Lyrics two")),
        frame23("WXXX", wxxx(0, "", "http://one/")),
        frame23("WXXX", wxxx(0, "x", "http://two/")),
    ])
    damaged = tag(3, [
        frame23("TIT2", enc0("Damaged")),
        b"TPE1\x7f\xff\xff\xffrest",
    ])

    # fuzz_id3v1: a code-page byte, then the file.
    write("id3v1", "v11", b"\0" + v11)
    write("id3v1", "v10", b"\1" + v10)
    write("id3v1", "cyrillic", b"\0" + v1cyr)
    write("id3v1", "mp3-with-record", b"\2" + audio + v11)
    write("id3v1", "short", b"\0" + b"TAG" + b"x" * 100)
    write("id3v1", "blanks", b"\0" + b"TAG" + b" " * 28 + b"\0" * 96 + b"\xff")

    # fuzz_id3v2: an option byte, then the file.
    for name, data, option in [
        ("v22", v22 + audio, 0), ("v23-latin1", v23_latin, 2), ("v23-utf16", v23_utf16, 0),
        ("v23-unsync", v23_unsync, 1), ("v23-ext", v23_ext, 0), ("v23-flags", v23_flags, 0),
        ("v23-7bit", v23_7bit, 4), ("v24-utf8", v24_utf8, 0), ("v24-utf16be", v24_utf16be, 1),
        ("v24-footer", v24_footer + audio, 0), ("v24-ext", v24_ext, 0),
        ("v24-frameflags", v24_frameflags, 0), ("v24-plain", v24_plain, 0),
        ("v24-unsync", v24_unsync, 0), ("two-comments", two_comments, 0x18),
        ("damaged", damaged, 0), ("truncated", v23_utf16[:150], 0),
    ]:
        write("id3v2", name, bytes([option]) + data)

    # fuzz_mpeg: a mode byte and eight bytes of a start, then the file.
    def start(mode, n):
        return bytes([mode]) + struct.pack("<Q", n)
    write("mpeg", "lame-cbr", start(6, 0) + cbr)
    write("mpeg", "lame-vbr-xing", start(6, 0) + vbr)
    write("mpeg", "xing", start(6, 0) + xing_frame(1000, 200000) + mpeg_frames(2, mode=3))
    write("mpeg", "xing-frames-only", start(6, 0) + xing_frame(500, 0, flags=1))
    write("mpeg", "vbri", start(6, 0) + vbri_frame(300000, 1200) + mpeg_frames(1, bitrate=9))
    write("mpeg", "mpeg2-layer2-crc", start(6, 0) +
          mpeg_frames(3, version=2, layer=2, bitrate=8, frequency=1, mode=1, crc=True))
    write("mpeg", "mpeg25-layer1", start(6, 0) +
          mpeg_frames(3, version=0, layer=3, bitrate=2, frequency=2, mode=2, emphasis=1))
    write("mpeg", "after-tag", start(7, len(v23_latin) - 10) + v23_latin + audio)
    write("mpeg", "garbage-first", start(6, 0) + b"\xff\xe0" * 300 + audio)
    write("mpeg", "past-end", start(3, 5) + audio)
    write("mpeg", "negative", start(1, 1) + audio)
    write("mpeg", "huge", start(4, 0) + audio)
    # No Xing header, bitrates that change from frame to frame: the frames are walked.
    mixed = b"".join(mpeg_frames(1, bitrate=b) for b in [1, 5, 9, 5, 1, 9] * 4)
    write("mpeg", "vbr-no-xing", start(6, 0) + mixed + id3v1(b"Song"))
    free = mpeg_header(bitrate=0) + b"\0" * 296
    write("mpeg", "free-format", start(6, 0) + free * 4)
    ape_footer = b"APETAGEX" + struct.pack("<IIII", 2000, 32, 0, 0) + b"\0" * 8
    write("mpeg", "one-frame-ape", start(6, 0) + mpeg_frames(1) + ape_footer + id3v1(b"Song"))
    write("mpeg", "stray-sync", start(6, 0) + b"\x11" * 40 + mpeg_header(version=0, layer=2,
          frequency=2) + b"\x11" * 40 + audio)

    # fuzz_save: eight option bytes, the title's bytes, then the file.
    def save(o0, o1, fail=0, error=0, genre=18, track=0, year=0, title=b"\x01\x02\x4c\x4d"):
        return bytes([o0, o1, fail, error, len(title), genre, track, year]) + title
    full = v23_utf16 + cbr + v11
    write("save", "v23-lame-v11", save(0x10, 0x00) + full)
    write("save", "v23-lame-v11-fail", save(0x10, 0x04, fail=9, error=1) + full)
    write("save", "v23-without-tags", save(0x0F, 0x10) + full)
    write("save", "v24-footer-vbr", save(0x20, 0x21) + v24_footer + vbr)
    write("save", "v24-utf8-picture", save(0x30, 0x02) + v24_utf8 + audio + v1cyr)
    write("save", "v22-v10", save(0x00, 0x0C, genre=0) + v22 + audio + v10)
    write("save", "claims-too-much", save(0x00, 0x00) +
          tag(3, [frame23("TIT2", enc0("Short"))], size=5000) + b"\0" * 20 + audio)
    write("save", "claims-too-much-no-audio", save(0x00, 0x00) +
          tag(3, [frame23("TIT2", enc0("Short"))], size=5000) + b"\x01" * 40)
    write("save", "tag-only", save(0x04, 0x00, title=b"\x1a\x1b\x1c" * 8) + v23_latin)
    write("save", "old-padding", save(0x80, 0x00) + v23_7bit + b"\0" * 99 + audio + v11)
    write("save", "no-tags", save(0x00, 0x08) + audio)
    write("save", "carried-frames", save(0x50, 0x31) + two_comments + v23_flags[10:] + audio)
    write("save", "unsync-ext", save(0x00, 0x01) + v23_unsync + audio)
    write("save", "empty-header", save(0x03, 0x00) + b"ID3\3\0\0\0\0\0\0" + audio)
    write("save", "png-cover", save(0x20, 0x00, error=0x40) + v23_latin + audio)
    write("save", "empty-cover", save(0x30, 0x00, error=0x80) + v24_utf16be + audio)
    write("save", "v1-removal-read-fails", save(0x0F, 0x00, fail=13, title=b"\x01") + audio + v11)
    write("save", "empty", save(0x00, 0x00))
    journal_seeds()


# ---- Journals (the option bytes of FuzzJournal.cpp, then the bytes the target draws from)

def journal_seeds():
    def journal(flags, size, fill):
        body = bytes((i * 37 + fill) & 0xFF for i in range(size + 2400))
        return bytes([flags, size & 0xFF, size >> 8, 0]) + body
    write("journal", "one-region-in-the-file", journal(0x00, 3000, 1))
    write("journal", "three-regions", journal(0x02, 4000, 2))
    write("journal", "running-past-the-end", journal(0xE0, 700, 3))
    write("journal", "empty-file", journal(0x20, 0, 4))
    write("journal", "another-program", journal(0x11, 2048, 5))
    write("journal", "cut-short", journal(0x08, 1500, 6))
    write("journal", "raw", journal(0x0C, 300, 7))


if __name__ == "__main__":
    main()

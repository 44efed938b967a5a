#!/usr/bin/python3
"""mutagen's side of the peer tests: writes ID3v2 tags, reshapes their bytes, and reports every
frame it reads as JSON.

    id3peer.py dump FILE OUT.json         mutagen's view of the file's ID3v2 tag and ID3v1 record,
                                          its APEv2 tag and its MPEG stream
    id3peer.py write FILE RECIPE.json     a new ID3v2 tag of the frames in RECIPE (see write())
    id3peer.py reshape FILE [--unsync | --unsync-tag-flag] [--extended]
                                          the file's tag rewritten with unsynchronisation and/or
                                          an extended header, which mutagen never writes itself;
                                          in 2.4, --unsync marks every frame (with a data length
                                          indicator) and --unsync-tag-flag only the tag header

Run it with /usr/bin/python3, the interpreter that sees Debian's python3-mutagen.
"""

import json
import struct
import sys
import zlib

import mutagen.apev2 as apev2
import mutagen.id3 as id3
import mutagen.mp3 as mp3


def plain(value):
    """A frame attribute as JSON: bytes in hex, enumerations and numbers as numbers."""
    if isinstance(value, (bytes, bytearray)):
        return bytes(value).hex()
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, bool):
        return value
    if isinstance(value, int):
        return int(value)
    if isinstance(value, str):
        return value
    return str(value)


def frame_view(frame):
    view = {"id": frame.FrameID}
    for name, value in vars(frame).items():
        if not name.startswith("_"):
            view[name] = plain(value)
    if isinstance(frame, id3.TCON):
        view["genres"] = list(frame.genres)
    return view


def frame_key(frame):
    # PRIV's own key holds its data decoded as Latin-1; hex reads better in a failure message.
    if isinstance(frame, id3.PRIV):
        return "PRIV:%s:%s" % (frame.owner, frame.data.hex())
    return frame.HashKey


def raw_frames(tags, data):
    """The frames as stored, in their order and with any duplicates (which mutagen's own view
    merges): each one's key, flags, payload in hex and mutagen's reading of it alone; and whether
    the walk by the header's size form ended cleanly at padding or at the end of the tag. None
    for a tag whose frames do not lie in its bytes as they are (unsynchronisation, an extended
    header)."""
    if tags.f_unsynch or tags.f_extended or tags.version < (2, 3, 0):
        return None, None
    version = tags.version[1]
    body = data[10:10 + from_syncsafe(data[6:10])]
    out, pos, clean = [], 0, True
    while pos + 10 <= len(body) and body[pos] != 0:
        fid = body[pos:pos + 4].decode("latin-1")
        size_bytes = body[pos + 4:pos + 8]
        size = from_syncsafe(size_bytes) if version == 4 else struct.unpack(">L", size_bytes)[0]
        flags = struct.unpack(">H", body[pos + 8:pos + 10])[0]
        payload = body[pos + 10:pos + 10 + size]
        if not all(c.isdigit() or "A" <= c <= "Z" for c in fid) or len(payload) < size:
            clean = False
            break
        pos += 10 + size
        entry = {"id": fid, "flags": flags, "hex": payload.hex(), "key": None, "frame": None}
        cls = id3.Frames.get(fid)
        if cls is not None:
            try:
                parsed = cls._fromData(tags._header, flags, payload)
                entry["key"] = frame_key(parsed)
                entry["frame"] = frame_view(parsed)
            except (id3.ID3JunkFrameError, NotImplementedError, id3.error):
                pass
        out.append(entry)
    return out, clean and all(b == 0 for b in body[pos:])


def dump(path, out):
    view = {"id3v2": None, "id3v1": None, "apev2": None, "mp3": None}
    with open(path, "rb") as f:
        data = f.read()
    try:
        tags = id3.ID3(path, translate=False, load_v1=False)
        raw, clean = raw_frames(tags, data)
        view["id3v2"] = {
            "version": list(tags.version),
            "unsync": bool(tags.f_unsynch),
            "extended": bool(tags.f_extended),
            "size": tags.size,
            "padding": tags._padding,
            "unknown": [bytes(f).hex() for f in tags.unknown_frames],
            "frames": {frame_key(f): frame_view(f) for f in tags.values()},
            "raw": raw,
            "walk_clean": clean,
        }
    except id3.ID3NoHeaderError:
        pass
    try:
        view["apev2"] = {key: str(value) for key, value in apev2.APEv2(path).items()}
    except apev2.APENoHeaderError:
        pass
    try:
        info = mp3.MP3(path).info
        view["mp3"] = {"length": round(info.length, 3), "bitrate": info.bitrate,
                       "sample_rate": info.sample_rate, "channels": info.channels}
    except mp3.error as e:
        view["mp3"] = {"error": str(e)}
    if len(data) >= 128:
        frames = id3.ParseID3v1(data[-128:])
        if frames is not None:
            view["id3v1"] = {key: frame_view(f) for key, f in frames.items()}
    with open(out, "w", encoding="utf-8") as f:
        json.dump(view, f, ensure_ascii=False, sort_keys=True)


def write(path, recipe_path):
    """RECIPE: {"version": 3 or 4, "padding": bytes, "frames": [{"id": "TIT2", "encoding": 1,
    "text": [...]}, ...]}. Every other key of a frame is passed to mutagen's frame class; a key
    ending in "_hex" is given as bytes under the name without it."""
    with open(recipe_path, encoding="utf-8") as f:
        recipe = json.load(f)
    tags = id3.ID3()
    for entry in recipe["frames"]:
        entry = dict(entry)
        cls = getattr(id3, entry.pop("id"))
        args = {}
        for key, value in entry.items():
            if key.endswith("_hex"):
                args[key[:-4]] = bytes.fromhex(value)
            else:
                args[key] = value
        tags.add(cls(**args))
    padding = recipe.get("padding", 256)
    tags.save(path, v2_version=recipe["version"], v23_sep="/", padding=lambda info: padding)


def syncsafe(n, width=4):
    return bytes((n >> (7 * i)) & 0x7F for i in reversed(range(width)))


def from_syncsafe(b):
    n = 0
    for x in b:
        n = (n << 7) | (x & 0x7F)
    return n


def unsynchronise(data):
    """A zero byte after every FF that is followed by a byte of E0 or more, by a zero, or by
    nothing."""
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] == 0 or data[i + 1] >= 0xE0):
            out.append(0)
    return bytes(out)


def split_frames(body, version):
    frames, pos = [], 0
    while pos + 10 <= len(body) and body[pos] != 0:
        size_bytes = body[pos + 4:pos + 8]
        size = from_syncsafe(size_bytes) if version == 4 else struct.unpack(">L", size_bytes)[0]
        frames.append(body[pos:pos + 10 + size])
        pos += 10 + size
    return frames, body[pos:]


def unsynchronise_frame24(frame, flagged):
    """Version 2.4 unsynchronises frame by frame: flagged, each frame says so and gets a data
    length indicator; else the flag of the tag header alone says it."""
    data = frame[10:]
    flags = struct.unpack(">H", frame[8:10])[0]
    if flagged:
        payload = syncsafe(len(data)) + unsynchronise(data)
        flags |= 0x0003
    else:
        payload = unsynchronise(data)
    return frame[:4] + syncsafe(len(payload)) + struct.pack(">H", flags) + payload


def extended_header(version, frames, padding):
    if version == 3:
        # Size without its own four bytes, the CRC flag, the padding size, the CRC of the frames.
        return (struct.pack(">LHL", 10, 0x8000, len(padding)) +
                struct.pack(">L", zlib.crc32(frames) & 0xFFFFFFFF))
    # Size of the whole header, one flag byte with the CRC flag, the CRC as 35 syncsafe bits.
    return syncsafe(12) + bytes([1, 0x20, 5]) + syncsafe(zlib.crc32(frames + padding), 5)


def reshape(path, unsync, frame_flags, extended):
    with open(path, "rb") as f:
        data = f.read()
    if data[:3] != b"ID3" or data[3] not in (3, 4):
        raise SystemExit("%s: no ID3v2.3 or 2.4 tag" % path)
    version, flags = data[3], data[5]
    if flags & 0xC0:
        raise SystemExit("%s: the tag is unsynchronised or has an extended header already" % path)
    size = from_syncsafe(data[6:10])
    frames, padding = split_frames(data[10:10 + size], version)
    if unsync and version == 4:
        frames = [unsynchronise_frame24(f, frame_flags) for f in frames]
    frame_bytes = b"".join(frames)
    body = frame_bytes + padding
    if extended:
        body = extended_header(version, frame_bytes, padding) + body
        flags |= 0x40
    if unsync:
        if version == 3:
            body = unsynchronise(body)
        flags |= 0x80
    with open(path, "wb") as f:
        f.write(data[:5] + bytes([flags]) + syncsafe(len(body)) + body + data[10 + size:])


def main(argv):
    if len(argv) >= 4 and argv[1] == "dump":
        dump(argv[2], argv[3])
    elif len(argv) >= 4 and argv[1] == "write":
        write(argv[2], argv[3])
    elif len(argv) >= 3 and argv[1] == "reshape":
        options = argv[3:]
        reshape(argv[2], "--unsync" in options or "--unsync-tag-flag" in options,
                "--unsync" in options, "--extended" in options)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv)

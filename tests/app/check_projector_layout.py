#!/usr/bin/env python3
"""Checks a built projector or screen saver against its stub by following the byte tables of the
format alone (nothing of the program's code): the stub's bytes up to its trailer, C, one complete zlib
stream at the default level, the final S; inside, the project body field by field or the Flash
record, the library records and the end tag. Prints what it found as one JSON object; exits 1 with
the first difference."""
import json
import struct
import sys
import zlib


class Bytes:
    def __init__(self, data, what):
        self.data, self.at, self.what = data, 0, what

    def take(self, n):
        if self.at + n > len(self.data):
            fail(f"{self.what}: {n} bytes wanted at {self.at}, {len(self.data) - self.at} left")
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def i16(self):
        return struct.unpack("<h", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def zstring(self):
        end = self.data.find(b"\0", self.at)
        if end < 0:
            fail(f"{self.what}: text at {self.at} has no closing zero")
        text = self.data[self.at:end]
        self.at = end + 1
        return text.decode("latin-1")


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def stub_trailer(stub):
    # 0x01, name, 0x00, kind, then L = len(name) + 3 as the last two bytes.
    length = struct.unpack("<H", stub[-2:])[0]
    start = len(stub) - length - 2
    if start < 0 or stub[start] != 1:
        fail("the stub does not end in a trailer")
    name_end = stub.index(b"\0", start + 1)
    if name_end + 2 != len(stub) - 2:
        fail("the stub's trailer has bytes after its kind")
    return start, stub[start + 1:name_end].decode("latin-1"), stub[name_end + 1]


def inflate_all(data, what):
    stream = zlib.decompressobj()
    out = stream.decompress(data) + stream.flush()
    if not stream.eof or stream.unused_data:
        fail(f"{what} is not exactly one complete zlib stream")
    return out


def body(data):
    r = Bytes(data, "body")
    found = {"width": r.u16(), "height": r.u16(), "frames": []}
    for _ in range(r.u16()):
        kind = r.u8()
        if kind not in (51, 52):
            fail(f"frame kind {kind}")
        picture = r.take(r.u32())
        if kind == 51 and not inflate_all(picture, "a bitmap frame").startswith(b"BM"):
            fail("a bitmap frame does not inflate to a BMP file")
        frame = {"kind": kind, "text": r.zstring(), "left": r.i32(), "top": r.i32()}
        gif = r.take(24)
        frame["delay"] = struct.unpack("<h", gif[4:6])[0]
        frame["sounds"] = [(r.u16(), r.u8()) for _ in range(r.u16())]
        frame["effects"] = []
        for _ in range(r.u16()):
            effect = r.u16()
            r.take(r.u32())
            frame["effects"].append(effect)
        found["frames"].append(frame)
    found["author"], found["url"], found["comments"] = r.zstring(), r.zstring(), r.zstring()
    found["defaultDelay"], found["options"], found["backgroundColor"] = r.i16(), r.u16(), r.u32()
    found["backgroundName"], found["backgroundKind"] = r.zstring(), r.u8()
    found["backgroundSize"] = len(r.take(r.u32()))
    found["loop"] = r.u16()
    found["sounds"] = []
    for _ in range(r.u16()):
        extension = r.zstring()
        found["sounds"].append({"extension": extension, "size": len(r.take(r.u32()))})
    found["window"] = [r.u16(), r.u16(), r.zstring()]
    if r.at != len(data):
        fail(f"the body ends at {r.at} of its {len(data)} bytes")
    return found


def records(r):
    found = []
    while True:
        tag = r.u8()
        if tag == 0:
            return found
        if tag in b"mn":
            found.append({"tag": chr(tag), "size": len(r.take(r.u32()))})
        elif tag == ord("5"):
            record = {"tag": "5", "movie": len(r.take(r.u32())), "flags": r.u32(), "width": r.u16(),
                      "height": r.u16(), "author": r.zstring(), "url": r.zstring(), "title": r.zstring()}
            kind = r.u8()
            record["soundKind"] = chr(kind) if kind else ""
            found.append(record)
            if kind == 0:
                # The kind 0 ends the records; the writer still closes the block with its end tag.
                if r.u8() != 0:
                    fail("no end tag after a movie without sound")
                return found
            if chr(kind) not in "defhijkl":
                fail(f"sound kind {kind}")
            record["loop"] = r.u8()
            record["sound"] = len(r.take(r.u32()))
        else:
            fail(f"tag byte {tag} at {r.at - 1}")


def main():
    if len(sys.argv) != 3:
        fail("usage: check_projector_layout.py BUILT STUB")
    built = open(sys.argv[1], "rb").read()
    stub = open(sys.argv[2], "rb").read()
    start, name, kind = stub_trailer(stub)
    s = struct.unpack("<I", built[-4:])[0]
    if s != start:
        fail(f"the final S is {s}, the stub's trailer starts at {start}")
    if built[:s] != stub[:s]:
        fail("the bytes before S differ from the stub's")
    c = struct.unpack("<I", built[s:s + 4])[0]
    if s + 4 + c + 4 != len(built):
        fail(f"S + 4 + C + 4 = {s + 4 + c + 4}, the file has {len(built)} bytes")
    stream = built[s + 4:s + 4 + c]
    if stream[0] != 0x78 or (stream[1] >> 6) != 2 or (stream[0] * 256 + stream[1]) % 31:
        fail(f"zlib header {stream[:2].hex()} is not deflate at the default level")
    block = Bytes(inflate_all(stream, "the data block"), "data block")
    n = block.u32()
    result = {"stub": name, "kind": kind, "S": s, "C": c, "N": n}
    result["body"] = body(block.take(n)) if n else None
    result["records"] = records(block)
    if block.at != len(block.data):
        fail(f"{len(block.data) - block.at} bytes after the end tag")
    print(json.dumps(result))


main()

"""Small SWF helpers for the outside check, written from the published SWF file format alone (header,
RECT, record headers), so that they share nothing with the program they check.

  cut MOVIE FRAME OUT     the movie up to frame FRAME (from 0), with a Stop action in that frame that
                          first tells the page it stopped (FSCommand "stopped")
  compare A.png B.png TOL FRACTION
                          pass when at most FRACTION of the pixels differ by more than TOL in a channel
"""
import struct
import sys


def tags(data):
    nbits = data[8] >> 3
    pos = 8 + (5 + 4 * nbits + 7) // 8 + 4
    header = data[:pos]
    out = []
    while pos + 2 <= len(data):
        word = struct.unpack_from("<H", data, pos)[0]
        code, length, start = word >> 6, word & 0x3F, pos + 2
        if length == 0x3F:
            length = struct.unpack_from("<I", data, start)[0]
            start += 4
        out.append((code, data[pos:start + length]))
        pos = start + length
        if code == 0:
            break
    return header, out


def cut(movie, frame, target):
    data = open(movie, "rb").read()
    if data[:3] != b"FWS":
        raise SystemExit("cut: only uncompressed movies")
    header, records = tags(data)
    body = bytearray()
    shown = 0
    # DoAction: GetURL "FSCommand:stopped" (the page hears of it), Stop, end of actions.
    url = b"FSCommand:stopped\0\0"
    actions = bytes([0x83]) + struct.pack("<H", len(url)) + url + bytes([0x07, 0x00])
    stop = struct.pack("<H", (12 << 6) | 0x3F) + struct.pack("<I", len(actions)) + actions
    for code, record in records:
        if code == 0:
            break
        if code == 1:
            if shown == frame:
                body += stop + record
                shown += 1
                break
            shown += 1
        body += record
    if shown <= frame:
        raise SystemExit(f"cut: {movie} has only {shown} frames")
    body += b"\0\0"
    out = bytearray(header) + body
    struct.pack_into("<I", out, 4, len(out))
    struct.pack_into("<H", out, len(header) - 2, frame + 1)
    open(target, "wb").write(out)


def compare(a, b, tolerance, fraction):
    from PIL import Image

    first = Image.open(a).convert("RGB")
    second = Image.open(b).convert("RGB")
    if first.size != second.size:
        print(f"{a} {first.size} against {b} {second.size}: sizes differ")
        return False
    pa, pb = first.load(), second.load()
    width, height = first.size
    bad = 0
    worst = 0
    for y in range(height):
        for x in range(width):
            d = max(abs(p - q) for p, q in zip(pa[x, y], pb[x, y]))
            worst = max(worst, d)
            if d > tolerance:
                bad += 1
    share = bad / float(width * height)
    ok = share <= fraction
    print(f"{'same' if ok else 'DIFFERENT'}: {b} against {a}: {bad} of {width * height} pixels past {tolerance}"
          f" ({share:.2%}, largest {worst})")
    return ok


if __name__ == "__main__":
    if sys.argv[1] == "cut":
        cut(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif sys.argv[1] == "compare":
        sys.exit(0 if compare(sys.argv[2], sys.argv[3], int(sys.argv[4]), float(sys.argv[5])) else 1)

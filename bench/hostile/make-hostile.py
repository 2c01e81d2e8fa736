#!/usr/bin/env python3
"""Writes the hostile and oversized files that scripts/bench-hostile measures Tolvex on, byte by byte from the
formats' layouts (no Tolvex involved), so that every figure can be made again on any machine.

    make-hostile.py OUTDIR

huge-frames.gif       ~1 MB: a 16000 x 16000 screen and frames of one colour each filling it
huge-screen.gif       a valid 1 x 1 picture on a 65535 x 65535 screen
big-frames.gif        100 frames of 4000 x 4000, each one flat colour (under 1 MB)
loop-65535.gif        two 8 x 8 frames of 5/100 s that ask to be shown 65535 times
archive-bomb.gif      a 1 x 1 musical GIF whose archive unpacks to 1 GiB: one WAV sound that claims it all
bmp-bomb.tvx          ~1 MB project whose one compressed bitmap frame inflates to 1 GiB (16384 x 16384 x 32)
bmp-big.tvx           a project whose one compressed bitmap frame is 11000 x 11000 x 32 (121 megapixels)
body-bomb.tvx         ~1 MB project whose body inflates to 1 GiB: no frames, one sound record of 1 GiB
sounds-4000.tvx       a project with 4000 one-byte sound records, each on the one frame
"""
import os
import struct
import sys
import zlib


def u8(v): return struct.pack('<B', v)
def u16(v): return struct.pack('<H', v)
def u32(v): return struct.pack('<I', v)
def i32(v): return struct.pack('<i', v)


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def put(self, code, width):
        self.acc |= code << self.bits
        self.bits += width
        while self.bits >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def finish(self):
        if self.bits:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def lzw_flat(index, pixels, min_code_size=8):
    """GIF LZW (GIF89a appendix F) of `pixels` copies of one index, without building a string table: a run of one
    value makes the strings 1, 2, 3, ... long, each new code the last one plus the same value. Once the table is
    full (4096 codes) no clear follows (the deferred clear GIF allows) and the longest string is repeated."""
    clear = 1 << min_code_size
    end = clear + 1
    w = BitWriter()
    width = min_code_size + 1
    w.put(clear, width)
    next_code = end + 1
    length = 1  # length of the string the next code stands for
    code_of = {1: index}
    done = 0
    while done < pixels:
        take = min(length, pixels - done)
        # The longest known string not longer than what is left.
        while take not in code_of:
            take -= 1
        w.put(code_of[take], width)
        done += take
        if next_code < 4096:
            code_of[take + 1] = next_code
            next_code += 1
            if next_code == (1 << width) and width < 12:
                width += 1
            length = take + 1
    w.put(end, width)
    data = w.finish()
    blocks = bytearray([min_code_size])
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        blocks += bytes([len(piece)]) + piece
    blocks += b'\0'
    return bytes(blocks)


def palette256():
    return b''.join(bytes(((i * 37) & 255, (i * 91) & 255, (i * 53) & 255)) for i in range(256))


def gif(width, height, frames, loop=None, extension=b''):
    """frames: (left, top, w, h, index, delay); a global palette of 256 colours."""
    out = bytearray(b'GIF89a' + u16(width) + u16(height) + bytes([0xF7, 0, 0]) + palette256())
    if loop is not None:
        out += b'\x21\xFF\x0BNETSCAPE2.0\x03\x01' + u16(loop) + b'\0'
    for left, top, w, h, index, delay in frames:
        out += b'\x21\xF9\x04\x04' + u16(delay) + b'\0\0'  # graphic control: disposal 1 (keep)
        out += b'\x2C' + u16(left) + u16(top) + u16(w) + u16(h) + b'\0'
        out += lzw_flat(index, w * h)
    out += extension
    out += b'\x3B'
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out) + b'\0'


def zero_chunk(size):
    """One archive chunk of `size` zero bytes, deflated at level 1 as the packer does."""
    z = zlib.compress(b"\0" * size, 9)
    return i32(len(z)) + z


def archive_of_stream(head, zeros, tail):
    """A stream archive (title, total size, entry count, "Tolvex.Dat", time stamp, "EC2") whose entry is head,
    then `zeros` zero bytes, then tail, cut in 16384-byte chunks. The zero chunks are all alike, so they are
    deflated once."""
    total = len(head) + zeros + len(tail)
    out = bytearray(u32(0) + u32(total) + u32(1) + u32(10) + b'Tolvex.Dat' + u32(0) + b'EC2\0')
    stream_head = head
    # The head's chunk is filled up with zeros so that every later chunk is a whole one.
    first = min(16384 - len(head), zeros)
    piece = stream_head + b'\0' * first
    z = zlib.compress(piece, 1)
    out += i32(len(z)) + z
    left = zeros - first
    whole = zero_chunk(16384)
    out += whole * (left // 16384)
    if left % 16384:
        out += zero_chunk(left % 16384)
    if tail:
        z = zlib.compress(tail, 1)
        out += i32(len(z)) + z
    out += i32(0) + u32(0)
    return bytes(out)


def musical_extension(archive):
    header = bytearray(292)
    struct.pack_into('<HBBH', header, 0, 0xFCCF, 1, 0, 3)
    info = b'hostile'
    header[6] = len(info)
    header[7:7 + len(info)] = info
    struct.pack_into('<IHB', header, 268, len(archive), 0xA88A, 0)
    header[288] = 1
    data = u16(292) + bytes(header) + archive
    return b'\x21\xFF\x0BTOLVEX  1.0' + sub_blocks(data)


def gif_settings():
    # Transparent, reserved, Disposal, reserved, Delay i16, 2 reserved, colour u32, 4 reserved, two i32
    return bytes(4) + struct.pack('<hHIIii', 10, 0, 0, 0, -1, -1)


def project(frames_records, sound_records, width, height):
    body = u16(width) + u16(height) + u16(len(frames_records)) + b''.join(frames_records)
    body += b'\0' * 3  # author, URL, comments
    body += struct.pack('<hHI', 10, 0x1000 | 0x0200 | 0x04 | 0x08 | 0x10, 0)  # delay, options, colour
    body += b'\0' + u8(0) + u32(0)  # background name, kind, size
    body += u16(0) + u16(len(sound_records)) + b''.join(sound_records)
    body += u16(0) + u16(0) + b'\0'
    return body


def frame_record(data, refs=()):
    out = u8(51) + u32(len(data)) + data + b'\0' + i32(0) + i32(0) + gif_settings()
    out += u16(len(refs)) + b''.join(u16(k) + u8(1) for k in refs)
    return out + u16(0)


def bmp32_header(width, height):
    pixels = width * height * 4
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 32, 0, pixels, 2835, 2835, 0, 0)
    return b'BM' + u32(54 + pixels) + u32(0) + u32(54) + info, pixels


def compressed_zeros(head, zeros, tail=b''):
    """head, `zeros` zero bytes and tail as one zlib stream, without holding the zeros."""
    c = zlib.compressobj(9)
    out = bytearray(c.compress(head))
    block = b'\0' * (1 << 20)
    left = zeros
    while left:
        n = min(left, len(block))
        out += c.compress(block[:n])
        left -= n
    return bytes(out + c.compress(tail) + c.flush())


def project_file(body):
    packed = zlib.compress(body, 9)
    return u32(0x8805) + u32(len(packed)) + packed


def streamed_project_file(head, zeros, tail):
    """A project file whose body is head, zeros zero bytes, tail."""
    packed = compressed_zeros(head, zeros, tail)
    return u32(0x8805) + u32(len(packed)) + packed


def write(folder, name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    write(folder, 'huge-frames.gif', gif(16000, 16000, [(0, 0, 16000, 16000, i, 10) for i in range(10)]))
    write(folder, 'huge-screen.gif', gif(65535, 65535, [(0, 0, 1, 1, 3, 10)]))
    write(folder, 'big-frames.gif', gif(4000, 4000, [(0, 0, 4000, 4000, i, 10) for i in range(100)], loop=1))
    write(folder, 'loop-65535.gif', gif(8, 8, [(0, 0, 8, 8, 1, 5), (0, 0, 8, 8, 2, 5)], loop=65535))

    # One WAV sound claiming the whole GiB: kind, size, then its zero bytes, then no cues.
    total = 1 << 30
    head = u16(1) + u8(101) + u32(total - 2 - 1 - 4 - 2)
    tail = u16(0)
    zeros = total - len(head) - len(tail)
    write(folder, 'archive-bomb.gif',
          gif(1, 1, [(0, 0, 1, 1, 1, 10)], extension=musical_extension(archive_of_stream(head, zeros, tail))))

    header, pixels = bmp32_header(16384, 16384)
    frame = compressed_zeros(header, pixels)
    write(folder, 'bmp-bomb.tvx', project_file(project([frame_record(frame)], [], 16384, 16384)))
    header, pixels = bmp32_header(11000, 11000)
    frame = compressed_zeros(header, pixels)
    write(folder, 'bmp-big.tvx', project_file(project([frame_record(frame)], [], 11000, 11000)))

    # No frames; one sound record of a GiB: extension "WAV", size, zero bytes.
    sound_size = (1 << 30) - 64
    head = project([], [], 16, 16)
    # Cut the empty project before its sound count, then write one record by hand.
    head = head[:-(2 + 2 + 2 + 1)] + u16(1) + b'WAV\0' + u32(sound_size)
    tail = u16(0) + u16(0) + b'\0'
    write(folder, 'body-bomb.tvx', streamed_project_file(head, sound_size, tail))

    tiny = bytes([0x42])
    header, _ = bmp32_header(1, 1)
    frame = zlib.compress(header + bytes(4), 9)
    sounds = [b'WAV\0' + u32(1) + tiny for _ in range(4000)]
    write(folder, 'sounds-4000.tvx', project_file(project([frame_record(frame, range(4000))], sounds, 1, 1)))


if __name__ == '__main__':
    main()

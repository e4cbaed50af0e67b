#!/usr/bin/env python3
"""An independent reader and writer of the compressed copy stream, written from
its byte layout alone:

    16 bytes  MD5 of "VORLEX_COMP"
     1 byte   level 1-9
    chunks    little-endian uint32 n > 0, then n bytes of one zlib stream of
              the next 65,528 source bytes (fewer only in the last chunk)

Without the digest the stream is the source bytes unchanged (level 0).

    copy_stream_tool.py decode STREAM OUTPUT   -> prints the level, writes the bytes
    copy_stream_tool.py encode SOURCE STREAM LEVEL
Exits 1 with a message when the stream breaks the layout.
"""
import hashlib
import struct
import sys
import zlib

CHUNK = 65528
DIGEST = hashlib.md5(b"VORLEX_COMP").digest()


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def decode(data):
    if data[:16] != DIGEST:
        return 0, data
    if len(data) < 17:
        fail("level byte missing")
    level = data[16]
    if not 1 <= level <= 9:
        fail("level %d out of range" % level)
    position, pieces = 17, []
    while position < len(data):
        if position + 4 > len(data):
            fail("chunk length cut at %d" % position)
        (length,) = struct.unpack_from("<I", data, position)
        position += 4
        if length == 0:
            fail("empty chunk at %d" % position)
        if position + length > len(data):
            fail("chunk cut at %d" % position)
        piece = zlib.decompress(data[position:position + length])
        position += length
        if pieces and len(pieces[-1]) != CHUNK:
            fail("a chunk other than the last covers %d bytes" % len(pieces[-1]))
        if not 1 <= len(piece) <= CHUNK:
            fail("chunk covers %d bytes" % len(piece))
        pieces.append(piece)
    return level, b"".join(pieces)


def encode(data, level):
    if level == 0:
        return data
    out = [DIGEST, bytes([level])]
    for start in range(0, len(data), CHUNK):
        packed = zlib.compress(data[start:start + CHUNK], level)
        out.append(struct.pack("<I", len(packed)))
        out.append(packed)
    return b"".join(out)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "decode":
        with open(sys.argv[2], "rb") as stream:
            level, data = decode(stream.read())
        with open(sys.argv[3], "wb") as output:
            output.write(data)
        print(level)
    elif len(sys.argv) == 5 and sys.argv[1] == "encode":
        with open(sys.argv[2], "rb") as source:
            data = source.read()
        with open(sys.argv[3], "wb") as stream:
            stream.write(encode(data, int(sys.argv[4])))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main()

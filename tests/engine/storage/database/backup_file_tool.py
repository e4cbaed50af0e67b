#!/usr/bin/env python3
"""An independent reader of database backup files, written from the byte
layout alone (little-endian; "str" = one length byte and that many bytes):

    16  MD5 of the engine signature
     8  version, int64 fixed point with four decimals (42500)
     8  date-time, float64
   str  description
     4  int32 table count N
     N  x str table names
  then N table sections, each:
   str  data file name, int32 BLOB field count, int64 size, copy stream
   str  index file name, int64 size, copy stream
   (only with BLOB fields) str BLOB file name, int64 size, copy stream

A copy stream is either the MD5 of "VORLEX_COMP", a level byte 1-9 and
chunks (uint32 n > 0, then n bytes of one zlib stream of the next up to
65,528 source bytes), read until `size` bytes came out; or, without that
digest, `size` raw bytes (level 0).

    backup_file_tool.py read BACKUP OUTDIR
writes every file's decoded bytes to OUTDIR/<file name> and prints:
    digest <hex>
    version <n>
    datetime <float repr>
    description <text>
    table <name>                 (N lines)
    file <name> <blobs or -> <size> <level>   (one per stored file)
Exits 1 with a message when the file breaks the layout.
"""
import hashlib
import os
import struct
import sys
import zlib

CHUNK = 65528
STREAM_DIGEST = hashlib.md5(b"VORLEX_COMP").digest()


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, count):
        if self.pos + count > len(self.data):
            fail("file ends at %d, %d bytes wanted" % (self.pos, count))
        piece = self.data[self.pos:self.pos + count]
        self.pos += count
        return piece

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))[0]

    def text(self):
        return self.take(self.unpack("B")).decode("cp1252")

    def stream(self, size):
        if self.data[self.pos:self.pos + 16] != STREAM_DIGEST:
            return 0, self.take(size)
        self.pos += 16
        level = self.unpack("B")
        if not 1 <= level <= 9:
            fail("level %d out of range" % level)
        out = bytearray()
        while len(out) < size:
            length = self.unpack("I")
            if length == 0:
                fail("empty chunk at %d" % self.pos)
            piece = zlib.decompress(self.take(length))
            if len(piece) > CHUNK or (len(piece) < CHUNK and len(out) + len(piece) < size):
                fail("chunk of %d bytes inside the stream" % len(piece))
            out += piece
        if len(out) != size:
            fail("stream gave %d bytes, size says %d" % (len(out), size))
        return level, bytes(out)


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def read(path, outdir):
    with open(path, "rb") as handle:
        r = Reader(handle.read())
    print("digest " + r.take(16).hex())
    print("version %d" % r.unpack("q"))
    print("datetime %r" % r.unpack("d"))
    print("description " + r.text())
    count = r.unpack("i")
    if count < 0:
        fail("negative table count")
    for _ in range(count):
        print("table " + r.text())

    def stored_file(blobs):
        name = r.text()
        if "/" in name or "\\" in name or ".." in name or not name:
            fail("file name %r leaves the directory" % name)
        if blobs is not None:
            blobs = r.unpack("i")
        size = r.unpack("q")
        if size < 0:
            fail("negative size")
        level, body = r.stream(size)
        with open(os.path.join(outdir, name), "wb") as out:
            out.write(body)
        print("file %s %s %d %d" % (name, "-" if blobs is None else blobs, size, level))
        return blobs

    for _ in range(count):
        blobs = stored_file(0)
        stored_file(None)
        if blobs > 0:
            stored_file(None)
    if r.pos != len(r.data):
        fail("%d bytes after the last section" % (len(r.data) - r.pos))


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "read":
        fail(__doc__)
    read(sys.argv[2], sys.argv[3])

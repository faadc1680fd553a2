#!/usr/bin/env python3
"""An independent reader of encrypted sets, written from docs/encrypted-sets.md
alone with python3-cryptography and hashlib's scrypt: it proves the page.

Usage: sealed_reader.py FILE0 PASSWORD_FILE EXPECTED_SOURCE
       sealed_reader.py --extent FILE0
Reads the set whose file 0 is FILE0 (for Linux or for Windows, signed after
packing or not), checks its files against the checksum file beside it when
there is one, decrypts it and checks the name, size and bytes against
EXPECTED_SOURCE. Exits 0 when they match, 1 with a reason otherwise. With
--extent it prints S and P of FILE0 and nothing else.
"""
import hashlib
import os
import struct
import sys

from cryptography.exceptions import InvalidTag
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

MAGIC = bytes([0x46, 0x44, 0x45, 0xAE, 0x0D, 0x0A, 0x1A, 0x0A])


def fail(reason):
    print("sealed_reader: " + reason, file=sys.stderr)
    sys.exit(1)


class Extent:
    """Ranges taken in: each must lie inside the file; S is the furthest end."""

    def __init__(self, data):
        self.data = data
        self.end = 0

    def take(self, offset, size, what):
        if offset > len(self.data) or size > len(self.data) - offset:
            fail("its %s run past the end of file 0" % what)
        self.end = max(self.end, offset + size)

    def u(self, offset, width, what="headers"):
        self.take(offset, width, what)
        return int.from_bytes(self.data[offset:offset + width], "little")


def elf_extent(data):
    """S of an ELF64 stub: the furthest of its header tables, segments and sections."""
    if len(data) < 64 or data[4] != 2 or data[5] != 1:
        fail("not a 64-bit little-endian ELF program")
    x = Extent(data)
    probe = Extent(data)  # reads fields without taking them in
    phoff, shoff = probe.u(32, 8), probe.u(40, 8)
    ehsize, phentsize, phnum = probe.u(52, 2), probe.u(54, 2), probe.u(56, 2)
    shentsize, shnum = probe.u(58, 2), probe.u(60, 2)
    x.take(0, max(64, ehsize), "headers")
    if phnum:
        if phentsize < 56:
            fail("its program headers are malformed")
        x.take(phoff, phnum * phentsize, "program headers")
        for i in range(phnum):
            entry = phoff + i * phentsize
            x.take(probe.u(entry + 8, 8), probe.u(entry + 32, 8), "segments")
    if shoff:
        if shentsize < 64:
            fail("its section headers are malformed")
        count = shnum
        if count == 0:
            x.take(shoff, 64, "section headers")
            count = probe.u(shoff + 32, 8)
        if count > 1 << 20:
            fail("its section count is implausible")
        x.take(shoff, count * shentsize, "section headers")
        for i in range(count):
            entry = shoff + i * shentsize
            if probe.u(entry + 4, 4) not in (0, 8):  # SHT_NULL, SHT_NOBITS
                x.take(probe.u(entry + 24, 8), probe.u(entry + 32, 8), "sections")
    return {"s": x.end, "p": len(data)}


def pe_extent(data):
    """S and P of a PE stub, and where the two fields signing changes lie."""
    x = Extent(data)
    probe = Extent(data)
    x.take(0, 64, "headers")
    e = probe.u(0x3C, 4)
    x.take(e, 24, "headers")
    if data[e:e + 4] != b"PE\0\0":
        fail("its Windows program has no PE header")
    sections, symbols_at, symbols = probe.u(e + 6, 2), probe.u(e + 12, 4), probe.u(e + 16, 4)
    optional_size = probe.u(e + 20, 2)
    optional = e + 24
    x.take(optional, optional_size, "headers")
    readable = min(optional_size, 240)
    if readable < 2:
        fail("its PE optional header is missing")
    magic = probe.u(optional, 2)
    if magic not in (0x10B, 0x20B):
        fail("its PE optional header is of an unknown kind")
    if readable >= 64:
        x.take(0, probe.u(optional + 60, 4), "headers")
    checksum_at = optional + 64 if readable >= 68 else 0
    count_at = 108 if magic == 0x20B else 92
    entry_at, table, size = 0, 0, 0
    if readable >= count_at + 4 and probe.u(optional + count_at, 4) > 4 and readable >= count_at + 4 + 32 + 8:
        entry_at = optional + count_at + 4 + 32
        table, size = probe.u(entry_at, 4), probe.u(entry_at + 4, 4)
    x.take(optional + optional_size, 40 * sections, "section headers")
    for i in range(sections):
        header = optional + optional_size + 40 * i
        raw_size, raw_at = probe.u(header + 16, 4), probe.u(header + 20, 4)
        if raw_size:
            x.take(raw_at, raw_size, "sections")
    if symbols_at:
        k = 18 * symbols
        x.take(symbols_at, k + 4, "symbol table")
        x.take(symbols_at + k, max(probe.u(symbols_at + k, 4), 4), "symbol table")
    found = {"s": x.end, "p": len(data), "checksum_at": checksum_at, "entry_at": entry_at, "signed": False}
    if size:
        program_end = x.end
        x.take(table, size, "certificate table")
        if table + size == len(data) and table >= program_end:
            # A signature appended after packing: P from the packer's record.
            if data[0x28:0x2C] == b"FdkL":
                p = int.from_bytes(data[0x2C:0x34], "little")
            else:
                p = program_end if table > program_end and data[table - 1] == 0 else table
            if not (program_end <= p <= table and table - p < 8 and data[p:table] == bytes(table - p)):
                fail("its recorded length does not fit its signature")
            found.update(s=program_end, p=p, signed=True)
        else:
            found["s"] = x.end
    return found


def file0_extent(data):
    if data[:4] == b"\x7fELF":
        return elf_extent(data)
    if data[:2] == b"MZ":
        return pe_extent(data)
    fail("file 0 begins with neither a Windows nor a Linux program")


def pe_checksum(data):
    """The packer's CheckSum: 16-bit words with end-around carry, plus the length."""
    padded = data + b"\0" if len(data) % 2 else data
    total = sum(struct.unpack("<%dH" % (len(padded) // 2), padded))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def unsigned_file0(data, extent):
    """File 0's bytes as they were before a signature was appended after packing."""
    restored = bytearray(data[:extent["p"]])
    c, t = extent["checksum_at"], extent["entry_at"]
    restored[t:t + 8] = bytes(8)
    restored[c:c + 4] = bytes(4)
    restored[c:c + 4] = struct.pack("<I", pe_checksum(bytes(restored)))
    return bytes(restored)


def check_lines(file0, data0, extent, files):
    """Every file against <stem>.sha256, file 0 as it is or restored. Returns what to say."""
    stem = os.path.splitext(file0)[0]
    sums = stem + ".sha256"
    if not os.path.exists(sums):
        return "no checksum file"
    with open(sums, "rb") as f:
        lines = [line for line in f.read().decode("utf-8").splitlines() if line and not line.startswith("#")]
    if len(lines) != len(files):
        fail("%s has %d lines for %d files" % (sums, len(lines), len(files)))
    said = "every file matches " + os.path.basename(sums)
    for (path, content), line in zip(files, lines):
        digest, name = line[:64], line[66:]
        if name != os.path.basename(path):
            fail("%s names %s where %s belongs" % (sums, name, os.path.basename(path)))
        if hashlib.sha256(content).hexdigest() == digest:
            continue
        if path == file0 and extent.get("signed") and \
                hashlib.sha256(unsigned_file0(data0, extent)).hexdigest() == digest:
            said += "; %s was signed after packing" % os.path.basename(file0)
            continue
        fail("%s is damaged: its checksum does not match %s" % (os.path.basename(path), os.path.basename(sums)))
    return said


def check_scrypt(log_n, r, p, chunk_log):
    n = 1 << log_n
    if not 10 <= chunk_log <= 20:
        fail("the chunk size is out of range")
    if not (1 <= log_n <= 62 and r >= 1 and p >= 1):
        fail("the key derivation parameters are out of range")
    if n >= 1 << (16 * r):
        fail("the key derivation parameters are out of range (N must be below 2^(16 r))")
    if n * r * p > 1 << 26:
        fail("the key derivation parameters are out of range (N r p above 2^26)")
    if 128 * r * (n + p + 3) > 1 << 30:
        fail("the key derivation parameters are out of range (more than 1 GiB)")


def main():
    if sys.argv[1] == "--extent":
        with open(sys.argv[2], "rb") as f:
            extent = file0_extent(f.read())
        print(extent["s"], extent["p"])
        return
    file0, password_file, expected_path = sys.argv[1:4]
    with open(password_file, "rb") as f:
        password = f.read().split(b"\n")[0].rstrip(b"\r")
    with open(file0, "rb") as f:
        data0 = f.read()
    extent = file0_extent(data0)
    s, packed = extent["s"], extent["p"]
    header = data0[s:s + 64]
    if header[:8] != MAGIC:
        fail("no encrypted header at the stub's end (offset %d)" % s)
    version, kdf, log_n, chunk_log = header[8], header[9], header[10], header[11]
    r, p, part_count = struct.unpack_from("<IIi", header, 12)
    salt = header[24:56]
    if (version, kdf) != (1, 1) or header[56:64] != bytes(8):
        fail("unknown version or key derivation")
    if part_count < -1:
        fail("a part count below -1")
    check_scrypt(log_n, r, p, chunk_log)
    # The stream: file 0 from S + 64 to P, then each part whole.
    stem = os.path.splitext(file0)[0]
    files = [(file0, data0)]
    for number in range(1, max(part_count, 0) + 1):
        with open("%s.%d" % (stem, number), "rb") as f:
            files.append(("%s.%d" % (stem, number), f.read()))
    for path, content in files[1:-1]:
        if len(content) != packed:
            fail("%s is not P bytes long" % path)
    said = check_lines(file0, data0, extent, files)
    stream = data0[s + 64:packed] + b"".join(content for _, content in files[1:])
    n = 1 << log_n
    master = hashlib.scrypt(password, salt=salt, n=n, r=r, p=p, maxmem=256 * r * (n + p + 2) + (1 << 20),
                            dklen=32)
    key = HKDF(algorithm=hashes.SHA256(), length=32, salt=None,
               info=b"farrowdeck sealed chunks v1").derive(master)
    aead = ChaCha20Poly1305(key)
    whole = (1 << chunk_log) + 16
    chunks = (len(stream) + whole - 1) // whole
    plain = bytearray()
    for i in range(chunks):
        nonce = struct.pack("<Q", i) + b"\x00\x00\x00" + (b"\x01" if i == chunks - 1 else b"\x00")
        try:
            plain += aead.decrypt(nonce, stream[i * whole:(i + 1) * whole], header)
        except InvalidTag:
            fail("chunk %d does not authenticate" % i)
    size = struct.unpack_from("<Q", plain, 0)[0]
    base_length = plain[8]
    base = bytes(plain[9:9 + base_length])
    extension_length = plain[9 + base_length]
    extension = bytes(plain[10 + base_length:10 + base_length + extension_length])
    body = bytes(plain[10 + base_length + extension_length:])
    with open(expected_path, "rb") as f:
        expected = f.read()
    name = (base + extension).decode("utf-8")
    if name != os.path.basename(expected_path):
        fail("the sealed name is %r" % name)
    if size != len(body) or body != expected:
        fail("the sealed bytes (%d, recorded %d) differ from the source (%d)" % (len(body), size, len(expected)))
    print("%s: %d bytes in %d chunks (S = %d, P = %d; %s), as the page says" % (name, size, chunks, s, packed, said))


if __name__ == "__main__":
    main()

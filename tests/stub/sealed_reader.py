#!/usr/bin/env python3
"""An independent reader of encrypted sets, written from docs/encrypted-sets.md
alone with python3-cryptography and hashlib's scrypt: it proves the page.

Usage: sealed_reader.py FILE0 PASSWORD_FILE EXPECTED_SOURCE
Reads the set whose file 0 is FILE0 (a set for Linux: the stub is an ELF
program), decrypts it and checks the name, size and bytes against
EXPECTED_SOURCE. Exits 0 when they match, 1 with a reason otherwise.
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


def elf_length(data):
    """Where an ELF64 program ends: the furthest of its tables, segments and sections."""
    assert data[:4] == b"\x7fELF" and data[4] == 2, "not an ELF64 program"
    (phoff, shoff) = struct.unpack_from("<QQ", data, 0x20)
    (phentsize, phnum, shentsize, shnum) = struct.unpack_from("<HHHH", data, 0x36)
    end = max(64, phoff + phentsize * phnum, shoff + shentsize * shnum)
    for i in range(phnum):
        offset, filesz = struct.unpack_from("<Q", data, phoff + i * phentsize + 8)[0], \
            struct.unpack_from("<Q", data, phoff + i * phentsize + 32)[0]
        end = max(end, offset + filesz)
    for i in range(shnum):
        base = shoff + i * shentsize
        kind = struct.unpack_from("<I", data, base + 4)[0]
        offset, size = struct.unpack_from("<QQ", data, base + 24)
        if kind != 8:  # SHT_NOBITS takes no room in the file
            end = max(end, offset + size)
    return end


def fail(reason):
    print("sealed_reader: " + reason, file=sys.stderr)
    sys.exit(1)


def main():
    file0, password_file, expected_path = sys.argv[1:4]
    with open(password_file, "rb") as f:
        password = f.read().split(b"\n")[0].rstrip(b"\r")
    with open(file0, "rb") as f:
        data0 = f.read()
    s = elf_length(data0)
    header = data0[s:s + 64]
    if header[:8] != MAGIC:
        fail("no encrypted header at the stub's end (offset %d)" % s)
    version, kdf, log_n, chunk_log = header[8], header[9], header[10], header[11]
    r, p, part_count = struct.unpack_from("<IIi", header, 12)
    salt = header[24:56]
    if (version, kdf) != (1, 1) or header[56:64] != bytes(8):
        fail("unknown version or key derivation")
    # The stream: file 0 behind the header, then each part whole.
    stream = data0[s + 64:]
    stem = os.path.splitext(file0)[0]
    for n in range(1, part_count + 1):
        with open("%s.%d" % (stem, n), "rb") as f:
            stream += f.read()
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
    print("%s: %d bytes in %d chunks, as the page says" % (name, size, chunks))


if __name__ == "__main__":
    main()

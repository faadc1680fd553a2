#!/usr/bin/env python3
"""Holds a crypto probe (tests/core/CryptoProbe.cpp) against independent
implementations: python3-cryptography's ChaCha20-Poly1305 and HKDF, and
hashlib's scrypt. Usage: crypto_cross.py PROBE..."""

import hashlib
import random
import subprocess
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.ciphers.aead import ChaCha20Poly1305
from cryptography.hazmat.primitives.kdf.hkdf import HKDF


def h(data):
    return data.hex() if data else "-"


def cases(rng):
    """(request line, expected answer) pairs."""
    lengths = list(range(0, 300)) + [1023, 1024, 1025, 65535, 65536, 65537]
    for length in lengths:
        key, nonce = rng.randbytes(32), rng.randbytes(12)
        aad = rng.randbytes(rng.choice([0, 1, 15, 16, 17, 40]))
        plain = rng.randbytes(length)
        sealed = ChaCha20Poly1305(key).encrypt(nonce, plain, aad)
        cipher, tag = sealed[:-16], sealed[-16:]
        yield f"seal {h(key)} {h(nonce)} {h(aad)} {h(plain)}", f"{h(cipher)} {h(tag)}"
        yield f"open {h(key)} {h(nonce)} {h(aad)} {h(cipher)} {h(tag)}", h(plain)
        # One flipped bit anywhere in what is authenticated.
        region = rng.choice(["tag", "cipher", "aad"] if cipher and aad else ["tag"])
        if region == "tag":
            bad = bytearray(tag)
            bad[rng.randrange(16)] ^= 1 << rng.randrange(8)
            yield f"open {h(key)} {h(nonce)} {h(aad)} {h(cipher)} {h(bytes(bad))}", "refused"
        elif region == "cipher":
            bad = bytearray(cipher)
            bad[rng.randrange(len(bad))] ^= 1 << rng.randrange(8)
            yield f"open {h(key)} {h(nonce)} {h(aad)} {h(bytes(bad))} {h(tag)}", "refused"
        else:
            bad = bytearray(aad)
            bad[rng.randrange(len(bad))] ^= 1 << rng.randrange(8)
            yield f"open {h(key)} {h(nonce)} {h(bytes(bad))} {h(cipher)} {h(tag)}", "refused"
    for n, r, p, length in [(2, 1, 1, 16), (16, 1, 1, 64), (1024, 8, 1, 32), (16384, 8, 1, 32), (256, 3, 4, 77)]:
        password, salt = rng.randbytes(rng.randrange(0, 90)), rng.randbytes(rng.choice([0, 16, 32]))
        expected = hashlib.scrypt(password, salt=salt, n=n, r=r, p=p, dklen=length, maxmem=1 << 30)
        yield f"scrypt {h(password)} {h(salt)} {n} {r} {p} {length}", h(expected)
    for length in [1, 32, 42, 64, 255]:
        secret, salt, info = rng.randbytes(rng.randrange(1, 80)), rng.randbytes(rng.randrange(0, 40)), rng.randbytes(rng.randrange(0, 30))
        expected = HKDF(hashes.SHA256(), length, salt or None, info).derive(secret)
        yield f"hkdf {h(secret)} {h(salt)} {h(info)} {length}", h(expected)


def main():
    failures = 0
    for probe in sys.argv[1:]:
        rng = random.Random(8439)
        requests, expected = zip(*cases(rng))
        run = subprocess.run([probe], input="\n".join(requests) + "\n", capture_output=True, text=True, check=False)
        answers = run.stdout.splitlines()
        if run.returncode != 0 or len(answers) != len(requests):
            print(f"{probe}: exit {run.returncode}, {len(answers)} answers to {len(requests)} requests: {run.stderr}")
            failures += 1
            continue
        wrong = [(q, e, a) for q, e, a in zip(requests, expected, answers) if e != a]
        for request, want, got in wrong[:5]:
            print(f"{probe}: {request[:80]}...\n  expected {want[:80]}\n  got      {got[:80]}")
        print(f"{probe}: {len(requests) - len(wrong)} of {len(requests)} answers agree")
        failures += len(wrong)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

"""The six-byte real of the catalogue, for the Python test scripts."""
import math


def real6(x):
    """Six-byte real, nearest, halves away from zero (only for positions here)."""
    if x == 0:
        return bytes(6)
    m, e = math.frexp(abs(x))  # x = m 2^e, 0.5 <= m < 1
    f = round((m * 2 - 1) * 2 ** 39)
    if f == 2 ** 39:
        f, e = 0, e + 1
    b = f.to_bytes(5, "little")
    return bytes([e - 1 + 129]) + b[:4] + bytes([b[4] | (0x80 if x < 0 else 0)])


def value(b):
    if b[0] == 0:
        return 0.0
    f = int.from_bytes(bytes(b[1:5]) + bytes([b[5] & 0x7F]), "little")
    v = (1 + f / 2 ** 39) * 2.0 ** (b[0] - 129)
    return -v if b[5] & 0x80 else v

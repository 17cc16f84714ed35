#!/usr/bin/env python3
"""Writes the golden object streams of the persistence tests, byte by byte from the format's
description (not from the writer under test). Run it only to add a file; the .bin files are
committed and the tests compare the writer's output against them."""
import os
import struct
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))


def name(text):  # name string: one length byte below 255, else FF and a 32-bit length
    raw = text.encode()
    if len(raw) < 255:
        return bytes([len(raw)]) + raw
    return b"\xff" + struct.pack("<i", len(raw)) + raw


def integer(v):  # the shortest integer form
    if -128 <= v <= 127:
        return b"\x02" + struct.pack("<b", v)
    if -32768 <= v <= 32767:
        return b"\x03" + struct.pack("<h", v)
    if -2**31 <= v < 2**31:
        return b"\x04" + struct.pack("<i", v)
    return b"\x13" + struct.pack("<q", v)


def string(text):
    raw = text.encode()
    if len(raw) <= 255:
        return b"\x06" + bytes([len(raw)]) + raw
    return b"\x0c" + struct.pack("<i", len(raw)) + raw


def extended(value):
    """x87 80-bit: 64-bit significand with explicit integer bit, 15-bit exponent, sign."""
    f = Fraction(value)
    sign = 0x8000 if f < 0 else 0
    f = abs(f)
    if f == 0:
        return b"\x05" + bytes(8) + struct.pack("<H", sign)
    exp = 0
    while f >= 2:
        f /= 2
        exp += 1
    while f < 1:
        f *= 2
        exp -= 1
    significand = f * 2**63
    assert significand.denominator == 1, "value needs rounding"
    return b"\x05" + struct.pack("<QH", int(significand), sign | (exp + 16383))


def binary(raw):
    return b"\x0a" + struct.pack("<i", len(raw)) + raw


def record(class_name, object_name, props=b"", children=b""):
    return name(class_name) + name(object_name) + props + b"\x00" + children + b"\x00"


def stream(rec):
    return b"TPF0" + rec


def log(log_type, event, object_name=""):
    props = b""
    if log_type:
        props += name("LogType") + integer(log_type)
    if event:
        props += name("Event") + string(event)
    return record("TXFLog", object_name, props)


def stored_str_list(lines):  # lines: list of (text, child record or None)
    strings = b"\x01" + integer(1) + b"".join(string(t) for t, _ in lines) + b"\x00"
    props = (name("ListType") + integer(1) + name("ListCount") + integer(len(lines)) +
             name("Strings") + strings)
    children = b"".join(log(*child, object_name=f"Object_{i}")
                        for i, (_, child) in enumerate(lines) if child)
    return record("TStoredStrList", "", b"", record("TListContainer", "List", props, children))


GOLDEN = {
    "null": stream(b"\x00"),
    # LogType 2, OccurTime 0.0 (not written), Event "abc".
    "xflog": stream(log(2, "abc")),
    "stored_str_list": stream(stored_str_list([("A", (2, "abc"))])),
    "stored_str_list_gap": stream(stored_str_list([("A", (1, "x")), ("B", None),
                                                   ("C", (3, "z"))])),
    "integers": stream(record("TTestValues", "", b"".join(
        name(f"I{i + 1}") + integer(v) for i, v in enumerate([127, 128, -129, 32768, -32769])))),
    "long_names": stream(record("TTestLongNames", "",
                                name("N" * 254) + integer(1) + name("M" * 255) + integer(2))),
    "strings": stream(record("TTestValues", "",
                             name("Str") + string("s" * 255) + name("Str2") + string("t" * 256))),
    # Flag false is present, Count 0 is absent.
    "flag": stream(record("TTestFlag", "", name("Flag") + b"\x08")),
    "sets": stream(record("TTestValues", "",
                          name("Set8") + binary(b"\x05") + name("Set16") + binary(b"\x02\x01") +
                          name("Set128") + binary(bytes([0x01] + [0] * 14 + [0x80])))),
    "reals": stream(record("TTestValues", "",
                           name("Ext") + extended(Fraction(-3, 8)) +
                           name("Dbl") + extended(0.1) +
                           name("Sgl") + b"\x0f" + struct.pack("<f", 1.5) +
                           name("When") + b"\x11" + struct.pack("<d", 45000.5))),
    "string_list": stream(record("TTestValues", "",
                                 name("Kind") + string("kaSecond") +
                                 name("Lines") + b"\x01" + integer(2) + string("x") +
                                 string("y") + b"\x00")),
    "two_records": stream(log(2, "abc")) + stream(record("TTestFlag", "", name("Flag") + b"\x09")),
}

if __name__ == "__main__":
    for key, data in GOLDEN.items():
        with open(os.path.join(HERE, key + ".bin"), "wb") as f:
            f.write(data)

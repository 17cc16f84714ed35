#!/usr/bin/env python3
"""Writes the job files of the chart-file text tests, byte by byte from the chart file's layout
(not from the code under test). Run it only to add a file; the .job files are committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# --- object streams -----------------------------------------------------------------------

def name(text):
    raw = text.encode()
    return bytes([len(raw)]) + raw


def integer(v):
    if -128 <= v <= 127:
        return b"\x02" + struct.pack("<b", v)
    if -32768 <= v <= 32767:
        return b"\x03" + struct.pack("<h", v)
    return b"\x04" + struct.pack("<i", v)


def string(text):
    raw = text.encode()
    return b"\x06" + bytes([len(raw)]) + raw


def boolean(v):
    return b"\x09" if v else b"\x08"


def record(class_name, props):
    return name(class_name) + name("") + b"".join(name(k) + v for k, v in props) + b"\x00\x00"


def stream(rec):
    return b"TPF0" + rec


NULL_STREAM = b"TPF0\x00"  # what writing a null object gives

JOB = stream(record("TJob", [("Name", string("Daily")), ("Description", string("Copy \"a\"")),
                             ("Enabled", boolean(True))]))


# --- the chart file -----------------------------------------------------------------------

def short_string(raw):
    return struct.pack("<H", len(raw)) + raw


def font(height, color, pitch, style, charset, face):
    return struct.pack("<hIBBB", height, color, pitch, style, charset) + short_string(face)


def chart_object(left, top, width, height, edge, border, htext, vtext, himage, vimage,
                 bk_color, shape_color, tag, image_index, shape_type, shape_width, font_block,
                 transparent, kind, union, text, custom_data, dataset):
    parent_font = 0 if font_block is not None else 1
    fixed = struct.pack("<iiHHHHBBBBIIiHhBBBBB", left, top, width, height, edge, border, htext,
                        vtext, himage, vimage, bk_color, shape_color, tag, len(union),
                        image_index, shape_type, shape_width, parent_font, transparent, kind)
    assert len(fixed) == 41
    return (fixed + b"".join(struct.pack("<H", z) for z in union) + (font_block or b"") +
            short_string(text) + short_string(custom_data) + dataset)


def arrow(kind, width, height, color):
    return struct.pack("<BBBI", kind, width, height, color)


def connection(source, target, color, point_source, pen_style, point_dest, transparent, style,
               font_block, source_arrow, dest_arrow, points, text, dblink):
    parent_font = 0 if font_block is not None else 1
    fixed = (struct.pack("<hhHIBBBB", source, target, len(points), color,
                         point_source | pen_style << 4, point_dest | transparent << 7, style,
                         parent_font) + source_arrow + dest_arrow)
    assert len(fixed) == 28
    return (fixed + b"".join(struct.pack("<ii", x, y) for x, y in points) +
            (font_block or b"") + short_string(text) + dblink)


def chart(objects, connections, job):
    return (struct.pack("<H", len(objects)) + b"".join(objects) +
            struct.pack("<H", len(connections)) + b"".join(connections) + job)


def text_dataset(file_name):
    return stream(record("TXFTextDataSet", [("Name", string("Source")),
                                            ("FileName", string(file_name))]))


def table_dataset(table):
    return stream(record("TXFODBCDataSet", [("Name", string("Target")),
                                            ("TableName", string(table))]))


DBLINK = stream(record("TDBLink", [("Name", string("Source_Target")), ("ImportMode", integer(2)),
                                   ("Mappings", b"\x01" + string("ID=ID") + string("NAME=Name") +
                                    b"\x00")]))

FILES = {
    # No objects, no connections: only the job.
    "empty.job": chart([], [], JOB),
    # Object 0 with its own font and a dataset, object 1 on the chart's font, object 2 with a
    # null dataset, a union member and text that is not UTF-8; connection 0 with two bend
    # points, both markers, a dashed transparent pen and a DBLink; connection 1 with a free
    # target end, its own font and no DBLink.
    "chart.job": chart(
        [chart_object(-20, 16, 120, 60, 0, 15, 1, 1, 1, 1, 0xC0C0C0, 0, 7, 0, 1, 2,
                      font(-11, 0x000080, 0, 0b0101, 1, b"DejaVu Sans"), 0, 0, [],
                      "Source \u00e9".encode(), b"kind=text", text_dataset("in.csv")),
         chart_object(300, 40, 100, 50, 0, 15, 0, 0, 2, 2, 0xFF000005, 0x00FF0000, -1, 2, 2, 1,
                      None, 1, 2, [], b"Target", b"", table_dataset("orders")),
         chart_object(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 1, None, 0, 0, [1],
                      b"a\"b\\c\n\xff", b"", NULL_STREAM)],
        [connection(0, 1, 0x00000080, 6, 1, 14, 1, 2, None, arrow(2, 10, 6, 0x00FFFFFF),
                    arrow(1, 8, 8, 0), [(150, 46), (-5, 2147483647)], b"copies", DBLINK),
         connection(1, -1, 0, 15, 6, 127, 0, 1, font(12, 0xFFFFFFFF, 2, 0x0F, 0, b""),
                    arrow(0, 0, 0, 0), arrow(3, 255, 1, 0x00123456), [], b"", NULL_STREAM)],
        JOB),
}

for file_name, data in FILES.items():
    with open(os.path.join(HERE, file_name), "wb") as out:
        out.write(data)

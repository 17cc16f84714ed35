#!/usr/bin/env python3
"""Writes the golden job files of the flow-chart tests, byte by byte from the chart file's
layout and the stored properties of the embedded objects (not from the writer under test).
Run it only to add a file; the .job files are committed and the tests compare the writer's
output against them and read them back. The charts they hold are built in
tests/engine/flowchart/golden_charts.h."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "persistence"))
from make_golden import binary, extended, integer, name, record, string  # noqa: E402

TRUE, FALSE = b"\x09", b"\x08"
JOB_CREATED = 45000.5      # CreateTime of every job
LINK_CREATED = 45000.25    # CreateTime of every DBLink
SCHEDULE_START = 45355.25  # 2024-03-04 06:00, start of every job's daily schedule


def prop(prop_name, value):
    return name(prop_name) + value


# ---- object streams -----------------------------------------------------------------------

def container(object_name, lines=(), children=b""):
    """The list container of a stored string list (its inner list is a TKLStringList)."""
    strings = b"\x01" + integer(1) + b"".join(string(t) for t in lines) + b"\x00"
    props = (prop("ListType", integer(1)) + prop("ListCount", integer(len(lines))) +
             prop("Strings", strings))
    return record("TListContainer", object_name, props, children)


def stored_list(class_name, object_name, lines=(), children=b""):
    return record(class_name, object_name, b"", container("List", lines, children))


def data_formats():
    props = (prop("DateSeparator", string("/")) + prop("TimeSeparator", string(":")) +
             prop("FourDigitYear", TRUE) + prop("LeadingZerosInDate", FALSE) +
             prop("DecimalSeparator", string(".")) + prop("BooleanTrue", string("True")) +
             prop("BooleanFalse", string("False")))
    return record("TXFDataFormats", "FDataFormats", props)


def base_dataset_props(dataset_name):
    return (prop("AnimatedStatus", TRUE) + prop("TitleStatus", string("Importing...")) +
            prop("FieldDelimiterCustom", string("\t")) +
            prop("TextQualifierCustom", string('"')) +
            prop("RecordSeparatorCustom", string("\r\n")) + prop("FFixed", FALSE) +
            prop("RowFirst", integer(1)) + prop("RowLast", integer(2147483647)) +
            prop("Name", string(dataset_name)) + prop("FieldDelimiter", integer(2)) +
            prop("RecordSeparator", integer(1)))


def source_dataset(dataset_name):
    """A TXFCustomDataSet with its name and everything else at the defaults."""
    props = base_dataset_props(dataset_name) + prop("PostRecords", integer(500))
    database = record("TDataBaseInfo", "DataBaseInfo",
                      prop("Port", string("1521")) + prop("DBConnected", FALSE))
    children = data_formats() + database + stored_list("TXFFieldDefs", "FieldDefs")
    return b"TPF0" + record("TXFCustomDataSet", "", props, children)


def target_dataset(dataset_name):
    """A TXFBaseDataSet with its name and everything else at the defaults."""
    return b"TPF0" + record("TXFBaseDataSet", "", base_dataset_props(dataset_name), data_formats())


def dblink(link_name, object_name="", mappings=()):
    props = (prop("BackErrorData", TRUE) + prop("CreateTime", extended(LINK_CREATED)) +
             prop("MatchModes", binary(b"\x04")) + prop("MaxErrors", integer(100)) +
             prop("Name", string(link_name)) + prop("Status", integer(0)) +
             prop("UpdateRepeatedRec", FALSE))
    children = (record("TDebugMode", "DebugMode") + container("Mappings", mappings) +
                stored_list("TVarList", "VarList"))
    return record("TDBLink", object_name, props, children)


def job(job_name="", run_mode=0, links=()):
    props = prop("AllowSaveLogToFile", TRUE) + prop("CreateTime", extended(JOB_CREATED))
    if job_name:
        props += prop("Name", string(job_name))
    props += prop("Status", integer(0))
    link_records = b"".join(dblink(link[0], f"Object_{i}", link[1])
                            for i, link in enumerate(links))
    schedule = record("TScheduleEveryDay", "Schedule",
                      prop("StartDateTime", extended(SCHEDULE_START)) +
                      prop("EverySomeDay", integer(1)))
    mode = record("TScheduleMode", "FScheduleMode",
                  prop("RunMode", integer(run_mode)) if run_mode else b"", schedule)
    children = (stored_list("TXFBaseDataSets", "DataSets") +
                stored_list("TDBLinks", "DBLinks", [link[0] for link in links], link_records) +
                mode + stored_list("TVarList", "FVarList"))
    return b"TPF0" + record("TJob", "", props, children)


# ---- the chart file -----------------------------------------------------------------------

CHART_FONT = dict(height=-11, color=0, pitch=0, style=0, charset=0, name="MS Sans Serif")


def short_str(text):
    raw = text.encode()
    return struct.pack("<H", len(raw)) + raw


def font_block(height, color, pitch, style, charset, name):
    written = "" if name == CHART_FONT["name"] else name
    return struct.pack("<hIBBB", height, color, pitch, style, charset) + short_str(written)


def obj(left, top, width, height, dataset, text="", custom="", shape=1, font=None,
        bk_color=0xFFFFFF, shape_color=0, tag=0, image=-1, shape_width=1, edge=0, border=15,
        text_pos=(0, 0), image_pos=(0, 0), transparent=0, kind=0):
    fixed = struct.pack("<iiHHHHBBBBIIiHhBBBBB", left, top, width, height, edge, border,
                        text_pos[0], text_pos[1], image_pos[0], image_pos[1], bk_color,
                        shape_color, tag, 0, image, shape, shape_width,
                        0 if font else 1, transparent, kind)
    assert len(fixed) == 41
    return (fixed + (font_block(**font) if font else b"") + short_str(text) + short_str(custom) +
            dataset)


def marker(kind, width, height, color):
    return struct.pack("<BBBI", kind, width, height, color)


def conn(source, dest, points, link, color=0, point_source=0, point_dest=0, pen=0,
         transparent=0, style=0, text="", font=None, source_marker=(0, 8, 8, 0xFFFFFF),
         dest_marker=(1, 8, 8, 0xFFFFFF)):
    fixed = (struct.pack("<hhHIBBBB", source, dest, len(points), color,
                         point_source | pen << 4, point_dest | transparent << 7, style,
                         0 if font else 1) +
             marker(*source_marker) + marker(*dest_marker))
    assert len(fixed) == 28
    bends = b"".join(struct.pack("<ii", x, y) for x, y in points)
    return fixed + bends + (font_block(**font) if font else b"") + short_str(text) + link


def chart(objects, connections, job_stream):
    return (struct.pack("<H", len(objects)) + b"".join(objects) +
            struct.pack("<H", len(connections)) + b"".join(connections) + job_stream)


GOLDEN = {
    # An empty chart: two zero counts and the job.
    "empty.job": chart([], [], job()),
    # One box that follows the chart's font: no font block.
    "object.job": chart([obj(10, 20, 120, 60, source_dataset("Orders"), text="Orders",
                             custom="note", tag=7)], [], job()),
    # One box with its own font differing only in size: the block with an empty name.
    "object_font.job": chart([obj(-5, 0, 80, 40, source_dataset("Orders"), text="Orders",
                                  shape=2, font=dict(CHART_FONT, height=-16, style=1))],
                             [], job()),
    # One line with two bend points, both markers, a label in its own font and a DBLink.
    "connection.job": chart(
        [obj(0, 0, 100, 60, source_dataset("Src"), text="Src"),
         obj(300, 100, 100, 60, target_dataset("Dst"), text="Dst", kind=8)],
        [conn(0, 1, [(150, 30), (150, 130)], b"TPF0" + dblink("Copy", mappings=["ID=Src.ID"]),
              color=0x0000FF, point_source=6, point_dest=14, pen=1, transparent=1, style=2,
              text="Copy rows", font=dict(CHART_FONT, name="Sans", color=0xFF0000),
              source_marker=(2, 6, 6, 0x00FF00), dest_marker=(1, 10, 12, 0xFFFFFF))],
        job()),
    # Two datasets, one DBLink, and the job with its copy of the DBLink, run automatically
    # every day.
    "daily_job.job": chart(
        [obj(0, 0, 100, 60, source_dataset("Src"), text="Src"),
         obj(300, 0, 100, 60, target_dataset("Dst"), text="Dst")],
        [conn(0, 1, [], b"TPF0" + dblink("Daily", mappings=["ID=Src.ID"]), point_source=6,
              point_dest=14)],
        job("Daily", run_mode=1, links=[("Daily", ["ID=Src.ID"])])),
}

if __name__ == "__main__":
    for file_name, data in GOLDEN.items():
        with open(os.path.join(HERE, file_name), "wb") as f:
            f.write(data)
        print(file_name, len(data), "bytes")

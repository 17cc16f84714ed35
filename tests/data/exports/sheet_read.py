# Reads an exported file back with an independent reader and prints one line per row:
#   xls FILE  - every sheet through xlrd; cells as n:<number>, s:<text>, d:<date-time>, e:
#   lotus FILE - the records of a WK1 or WQ1 sheet (a reader of its own: LibreOffice does not
#               read WQ1); labels in code page 437 without their prefix, dates by format
#   ldif FILE - every entry through python-ldap's parser: dn, then attr=value pairs sorted
# Line breaks inside values print as \n.
import sys


def show(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r")


def xls(name):
    import xlrd
    book = xlrd.open_workbook(name)
    for sheet in book.sheets():
        print("sheet " + sheet.name)
        for r in range(sheet.nrows):
            cells = []
            for c in range(sheet.ncols):
                cell = sheet.cell(r, c)
                if cell.ctype == xlrd.XL_CELL_NUMBER:
                    v = cell.value
                    cells.append("n:" + (str(int(v)) if v == int(v) else repr(v)))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    cells.append("s:" + show(cell.value))
                elif cell.ctype == xlrd.XL_CELL_DATE:
                    t = xlrd.xldate_as_tuple(cell.value, book.datemode)
                    cells.append("d:%04d-%02d-%02d %02d:%02d:%02d" % t)
                else:
                    cells.append("e:")
            print("|".join(cells))




def lotus(name):
    import datetime
    import struct
    data = open(name, "rb").read()
    cells = {}
    at = 0
    while at + 4 <= len(data):
        kind, size = struct.unpack_from("<HH", data, at)
        body = data[at + 4:at + 4 + size]
        at += 4 + size
        if kind == 0x0000:
            print("version %04x" % struct.unpack_from("<H", body)[0])
        elif kind == 0x000E:
            fmt, col, row, value = struct.unpack_from("<BHHd", body)
            if fmt in (0x72, 0x7B):
                when = datetime.datetime(1899, 12, 30) + datetime.timedelta(days=value)
                cells[(row, col)] = "d:" + when.strftime("%Y-%m-%d %H:%M:%S")
            else:
                cells[(row, col)] = "n:" + (str(int(value)) if value == int(value) else repr(value))
        elif kind == 0x000F:
            fmt, col, row = struct.unpack_from("<BHH", body)
            text = body[5:].split(b"\0")[0]
            cells[(row, col)] = "s:" + show(text[1:].decode("cp437"))
        elif kind == 0x0001:
            break
    rows = max(r for r, c in cells) + 1 if cells else 0
    cols = max(c for r, c in cells) + 1 if cells else 0
    for r in range(rows):
        print("|".join(cells.get((r, c), "e:") for c in range(cols)))


def ldif_read(name):
    import ldif
    with open(name, "rb") as f:
        parser = ldif.LDIFRecordList(f)
        parser.parse()
    for dn, entry in parser.all_records:
        parts = [show(dn)]
        for key in sorted(entry):
            for value in entry[key]:
                parts.append(key + "=" + show(value.decode("utf-8")))
        print("|".join(parts))


if __name__ == "__main__":
    {"xls": xls, "lotus": lotus, "ldif": ldif_read}[sys.argv[1]](sys.argv[2])

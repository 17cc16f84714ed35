#!/usr/bin/python3
"""Reads a dBase table with dbfread and compares every row with a dump of the values the
engine wrote or read (JSON: a list of rows, each a list of [kind, text] pairs in field order;
kinds null, int, real, decimal, text, bool, date, blob). Prints each difference and exits 1
when there is one. Usage: check_with_dbfread.py TABLE.dbf DUMP.json"""
import datetime
import json
import sys
from decimal import Decimal

import dbfread


def same(kind, text, value):
    if kind == 'null':
        return value is None
    if kind == 'int':
        return isinstance(value, int) and not isinstance(value, bool) and value == int(text)
    if kind == 'real':
        return isinstance(value, (int, float)) and float(value) == float(text)
    if kind == 'decimal':
        return isinstance(value, (int, float, Decimal)) and Decimal(str(value)) == Decimal(text)
    if kind == 'text':
        return isinstance(value, str) and value == text
    if kind == 'bool':
        return isinstance(value, bool) and value == (text == 'True')
    if kind == 'date':
        if isinstance(value, datetime.datetime):
            return value == datetime.datetime.fromisoformat(text)
        return isinstance(value, datetime.date) and value.isoformat() == text
    if kind == 'blob':
        return isinstance(value, bytes) and value.hex() == text
    return False


def main():
    table = dbfread.DBF(sys.argv[1], load=True)
    with open(sys.argv[2], encoding='utf-8') as f:
        dump = json.load(f)
    rows = [list(r.values()) for r in table.records]
    problems = []
    if len(rows) != len(dump):
        problems.append('%d rows read, %d expected' % (len(rows), len(dump)))
    for n, (row, want) in enumerate(zip(rows, dump), 1):
        if len(row) != len(want):
            problems.append('row %d: %d fields, %d expected' % (n, len(row), len(want)))
            continue
        for name, value, (kind, text) in zip(table.field_names, row, want):
            if not same(kind, text, value):
                problems.append('row %d %s: dbfread %r, engine %s %r'
                                % (n, name, value if not isinstance(value, str) else value[:80],
                                   kind, text[:80]))
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == '__main__':
    main()

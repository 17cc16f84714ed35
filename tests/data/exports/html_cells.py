#!/usr/bin/env python3
"""Prints the number of cells of each table row of an HTML file, one row a line, as
Python's own HTML parser sees them; exits 1 when the parser meets a cell outside a row or
an unclosed row or table."""
import sys
from html.parser import HTMLParser


class Cells(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.row, self.tables, self.bad = [], None, 0, False

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables += 1
        elif tag == "tr":
            if self.row is not None or self.tables == 0:
                self.bad = True
            self.row = 0
        elif tag == "td":
            if self.row is None:
                self.bad = True
            else:
                self.row += 1

    def handle_endtag(self, tag):
        if tag == "tr":
            self.rows.append(self.row)
            self.row = None
        elif tag == "table":
            self.tables -= 1


parser = Cells()
with open(sys.argv[1], encoding=sys.argv[2] if len(sys.argv) > 2 else "utf-8") as f:
    parser.feed(f.read())
parser.close()
for count in parser.rows:
    print(count)
sys.exit(1 if parser.bad or parser.row is not None or parser.tables != 0 else 0)

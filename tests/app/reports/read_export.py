# Reads an exported report back with a standard reader and prints its rows,
# one per line, cells separated by the unit separator (0x1f).
import csv
import sys
import xml.etree.ElementTree as ElementTree
from html.parser import HTMLParser

kind, path = sys.argv[1], sys.argv[2]
rows = []

if kind == "csv":
    with open(path, newline="", encoding="utf-8") as f:
        rows = [row for row in csv.reader(f)]
elif kind == "xml":
    root = ElementTree.parse(path).getroot()
    rows = [[root.get("title")]] + [[cell.text or "" for cell in row] for row in root.iter("row")]
elif kind == "html":
    class Cells(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.cell = None
        def handle_starttag(self, tag, attrs):
            if tag == "tr":
                rows.append([])
            elif tag == "td":
                self.cell = ""
            elif tag == "br" and self.cell is not None:
                self.cell += "\n"
        def handle_endtag(self, tag):
            if tag == "td":
                rows[-1].append(self.cell)
                self.cell = None
        def handle_data(self, data):
            if self.cell is not None:
                self.cell += data
    with open(path, encoding="utf-8") as f:
        Cells().feed(f.read())
elif kind == "xlsx":
    import openpyxl
    sheet = openpyxl.load_workbook(path).active
    for values in sheet.iter_rows(values_only=True):
        row = ["" if v is None else str(v) for v in values]
        while row and values[len(row) - 1] is None:
            row.pop()
        rows.append(row)

for row in rows:
    sys.stdout.write("\x1f".join(c.replace("\n", " ") for c in row) + "\n")

#!/usr/bin/env python3
"""Reads a printed report with the standard library's HTML parser and checks that it is
well formed and self-contained; prints its rows of cell texts (pictures as [img WxH]) so the
caller can compare them. Exit status 1 with a reason on the first fault."""
import base64
import struct
import sys
from html.parser import HTMLParser

VOID = {"meta", "img", "br"}


class Reader(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.rows = []
        self.cell = None
        self.title = ""
        self.charset = False
        self.errors = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script" or tag == "link" or tag == "iframe":
            self.errors.append("forbidden element " + tag)
        for name, value in attrs.items():
            if name.startswith("on"):
                self.errors.append("event attribute " + name)
        if tag == "meta" and attrs.get("charset") == "utf-8":
            self.charset = True
        if tag == "tr":
            self.rows.append([])
        if tag == "td":
            self.cell = ""
        if tag == "img":
            src = attrs.get("src", "")
            prefix = "data:image/bmp;base64,"
            if not src.startswith(prefix):
                self.errors.append("outside picture " + src[:40])
            else:
                data = base64.b64decode(src[len(prefix):], validate=True)
                if data[:2] != b"BM" or struct.unpack("<I", data[2:6])[0] != len(data):
                    self.errors.append("picture is no whole .bmp")
                width, height = struct.unpack("<ii", data[18:26])
                if str(width) != attrs.get("width") or str(abs(height)) != attrs.get("height"):
                    self.errors.append("picture size differs from its attributes")
                self.cell = (self.cell or "") + "[img %dx%d]" % (width, abs(height))
        if tag not in VOID:
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            self.errors.append("end tag %s does not close %s" % (tag, self.stack[-1:] or "nothing"))
            return
        self.stack.pop()
        if tag == "td":
            self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.stack and self.stack[-1] == "title":
            self.title += data
        elif self.cell is not None:
            self.cell += data


def main():
    text = open(sys.argv[1], encoding="utf-8", errors="strict").read()
    if "url(" in text or "@import" in text or "http:" in text or "https:" in text:
        print("outside resource")
        return 1
    reader = Reader()
    reader.feed(text)
    reader.close()
    if reader.stack:
        reader.errors.append("left open: " + " ".join(reader.stack))
    if not reader.charset:
        reader.errors.append("no utf-8 charset")
    if reader.errors:
        print("; ".join(reader.errors))
        return 1
    print("title " + reader.title)
    for row in reader.rows:
        print("|".join(row))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# Prints, as JSON, what a reader of a PDF sees on each page: the page size,
# every run of text with its baseline, box, size, font and colour, and the
# colours of every filled or stroked drawing. Read by the rendered-pleading
# tests; uses Debian's python3-fitz (PyMuPDF).
import json
import sys

import fitz


def colour(value):
    return None if value is None else [round(part, 3) for part in value]


def page_of(page):
    spans = []
    for block in page.get_text("dict")["blocks"]:
        for line in block.get("lines", []):
            for span in line["spans"]:
                if span["text"].strip() == "":
                    continue
                x0, y0, x1, y1 = span["bbox"]
                spans.append({
                    "text": span["text"],
                    "x": round(span["origin"][0], 2),
                    "baseline": round(span["origin"][1], 2),
                    "x1": round(x1, 2),
                    "top": round(y0, 2),
                    "bottom": round(y1, 2),
                    "size": round(span["size"], 2),
                    "font": span["font"],
                    "color": span["color"],
                })
    drawings = [
        {"fill": colour(drawing.get("fill")), "stroke": colour(drawing.get("color"))}
        for drawing in page.get_drawings()
    ]
    return {"width": page.rect.width, "height": page.rect.height, "spans": spans, "drawings": drawings}


with fitz.open(sys.argv[1]) as document:
    json.dump([page_of(page) for page in document], sys.stdout)

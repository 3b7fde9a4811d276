#!/usr/bin/python3
"""Reads an .xls file with xlrd and prints what the tests check as JSON.

Usage: read_xls.py FILE [--head N] [--tail N]   cells of the first N and last N rows of each sheet
       read_xls.py FILE --stream                 SHA-256 and size of the Workbook stream
"""
import argparse
import hashlib
import io
import json
import sys

import struct

import xlrd
from xlrd import compdoc


def workbook_stream(path, log):
    with open(path, "rb") as f:
        data = f.read()
    return data, compdoc.CompDoc(data, logfile=log).get_named_stream("Workbook")


def selection(stream, pos):
    """Active cell of the SELECTION record of the sheet whose BOF is at pos."""
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        if rid == 0x001D:
            _, row, col = struct.unpack_from("<BHH", stream, pos + 4)
            return [row, col]
        if rid == 0x000A:
            return None
        pos += 4 + size
    return None


def stream_digest(path):
    log = io.StringIO()
    data, stream = workbook_stream(path, log)
    return {"size": len(stream), "sha256": hashlib.sha256(stream).hexdigest(),
            "file_size": len(data), "warnings": log.getvalue()}


def cell_info(book, sheet, r, c):
    cell = sheet.cell(r, c)
    xf = book.xf_list[cell.xf_index]
    font = book.font_list[xf.font_index]
    fmt = book.format_map.get(xf.format_key)
    b = xf.border
    out = {
        "type": {0: "empty", 1: "text", 2: "number", 3: "date", 4: "bool", 5: "error", 6: "blank"}[cell.ctype],
        "format": fmt.format_str if fmt else None,
        "font": font.name, "points": font.height / 20.0, "bold": bool(font.bold),
        "border": [b.left_line_style, b.right_line_style, b.top_line_style, b.bottom_line_style],
        "halign": xf.alignment.hor_align, "valign": xf.alignment.vert_align,
        "wrap": xf.alignment.text_wrapped,
    }
    if cell.ctype == 3:
        y, m, d, hh, mm, ss = xlrd.xldate_as_tuple(cell.value, book.datemode)
        out["value"] = "%04d-%02d-%02d %02d:%02d:%02d" % (y, m, d, hh, mm, ss)
        out["serial"] = cell.value
    elif cell.ctype in (1, 2):
        out["value"] = cell.value
    return out


def dump(path, head, tail):
    log = io.StringIO()
    book = xlrd.open_workbook(path, formatting_info=True, ragged_rows=True, logfile=log)
    _, stream = workbook_stream(path, log)
    sheets = []
    for index, sheet in enumerate(book.sheets()):
        rows = list(range(sheet.nrows))
        if head is not None or tail is not None:
            keep = set(rows[:head or 0]) | set(rows[len(rows) - (tail or 0):] if tail else [])
            rows = sorted(keep)
        widths = {str(c): info.width for c, info in sheet.colinfo_map.items()}
        heights = {str(r): info.height for r, info in sheet.rowinfo_map.items() if r < 3}
        sheets.append({
            "name": sheet.name, "nrows": sheet.nrows, "ncols": sheet.ncols,
            "merged": [list(m) for m in sheet.merged_cells],
            "widths": widths, "heights": heights,
            "selection": selection(stream, book._sh_abs_posn[index]),
            "rows": [{"row": r, "cells": [cell_info(book, sheet, r, c) for c in range(sheet.row_len(r))]}
                     for r in rows],
        })
    return {"sheets": sheets, "warnings": log.getvalue()}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("file")
    p.add_argument("--head", type=int)
    p.add_argument("--tail", type=int)
    p.add_argument("--stream", action="store_true")
    a = p.parse_args()
    result = stream_digest(a.file) if a.stream else dump(a.file, a.head, a.tail)
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()

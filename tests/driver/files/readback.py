#!/usr/bin/env python3
"""Independent readers for the files the benchmark driver writes.

Each sub-command reads one file with Python's standard library alone, fails (exit status 1,
reason on standard error) when the file breaks the rules of its format, and otherwise prints
what it read as one JSON document, which the C++ tests compare with what they wrote.

  json FILE     strict JSON: no NaN/Infinity, no duplicate keys, valid UTF-8
  raw FILE      JSON Lines: every line one strict JSON object
  junit FILE    JUnit XML: the element layout and the attributes CI servers require, with
                each case's <error> message (null for none) counted in `errors`
  static FILE   an HTML file that refers to nothing outside itself
  dom FILE      counts of the chart parts in an HTML file (or Chromium's DOM dump)
  svg FILE      one SVG element as strict XML: counts of its parts, no undefined numbers
  plots FILE    the charts of an HTML or SVG file as drawn: per plot area its data domain, the
                density curve's peaks in data units and the fences' pixel columns; per chart
                its texts by class and its bars' widths
  png FILE      size and colours of a PNG image
  contrast PNG BOXES
                the spread of luminance inside each box that a JSON file lists over a PNG
                image, and the commonest colour of an area
"""

import json
import math
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib
from html.parser import HTMLParser


class Invalid(Exception):
    pass


def reject_constant(name):
    raise Invalid(f"non-standard JSON constant {name}")


def no_duplicates(pairs):
    seen = {}
    for key, value in pairs:
        if key in seen:
            raise Invalid(f"duplicate key {key!r}")
        seen[key] = value
    return seen


def strict_loads(text):
    return json.loads(text, parse_constant=reject_constant, object_pairs_hook=no_duplicates)


def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        return data.decode("utf-8", errors="strict")
    except UnicodeDecodeError as e:
        raise Invalid(f"not UTF-8: {e}")


def cmd_json(path):
    return strict_loads(read_text(path))


def cmd_raw(path):
    text = read_text(path)
    if text and not text.endswith("\n"):
        raise Invalid("last line has no line end")
    records = []
    for number, line in enumerate(text.split("\n")[:-1], start=1):
        record = strict_loads(line)
        if not isinstance(record, dict):
            raise Invalid(f"line {number} is not an object")
        records.append(record)
    return records


def require(element, names):
    for name in names:
        if name not in element.attrib:
            raise Invalid(f"<{element.tag}> lacks the attribute {name}")


def seconds(element):
    value = float(element.attrib["time"])  # a plain decimal
    if "e" in element.attrib["time"].lower() or value < 0:
        raise Invalid(f"<{element.tag}> time {element.attrib['time']!r} is not a plain decimal")
    return value


def cmd_junit(path):
    root = ET.parse(path).getroot()
    if root.tag != "testsuites":
        raise Invalid(f"root element is <{root.tag}>")
    suites = []
    for suite in root:
        if suite.tag != "testsuite":
            raise Invalid(f"<testsuites> holds <{suite.tag}>")
        require(suite, ["name", "tests", "failures", "errors", "time"])
        cases = []
        for case in suite:
            if case.tag != "testcase":
                raise Invalid(f"<testsuite> holds <{case.tag}>")
            require(case, ["classname", "name", "time"])
            outs = case.findall("system-out")
            if len(outs) != 1:
                raise Invalid(f"testcase {case.attrib['name']!r} has {len(outs)} <system-out>")
            errors = case.findall("error")
            if len(errors) > 1:
                raise Invalid(f"testcase {case.attrib['name']!r} has {len(errors)} <error>")
            for error in errors:
                require(error, ["message"])
            cases.append({"classname": case.attrib["classname"], "name": case.attrib["name"],
                          "time": seconds(case), "systemOut": outs[0].text or "",
                          "error": errors[0].attrib["message"] if errors else None})
        if int(suite.attrib["tests"]) != len(cases):
            raise Invalid("tests attribute does not count the test cases")
        if int(suite.attrib["errors"]) != sum(case["error"] is not None for case in cases):
            raise Invalid("errors attribute does not count the test cases with an <error>")
        suites.append({"name": suite.attrib["name"], "tests": int(suite.attrib["tests"]),
                       "failures": int(suite.attrib["failures"]),
                       "errors": int(suite.attrib["errors"]), "time": seconds(suite),
                       "cases": cases})
    return {"suites": suites}


class ExternalReferences(HTMLParser):
    """Collects everything that would make a browser fetch something from outside the file."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.found = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            value = (value or "").strip()
            if name in ("src", "href", "xlink:href", "srcset", "poster", "data", "action"):
                if not (value.startswith("#") or value.startswith("data:")):
                    self.found.append(f"<{tag} {name}={value!r}>")
            if name == "style" and "url(" in value:
                self.found.append(f"<{tag} style=...url(...)>")

    def handle_data(self, data):
        if "@import" in data or "url(" in data:
            self.found.append("style sheet import or url()")


def cmd_static(path):
    parser = ExternalReferences()
    parser.feed(read_text(path))
    parser.close()
    return {"external": parser.found}


class ChartParts(HTMLParser):
    """Counts, for each <svg class="chart KIND">, its parts by element and class."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.charts = []
        self.current = None
        self.scripts = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "script":
            self.scripts += 1
        classes = (attrs.get("class") or "").split()
        if tag == "svg" and "chart" in classes:
            kind = next((c for c in classes if c != "chart"), "")
            self.current = {"kind": kind, "parts": {}}
            self.charts.append(self.current)
        elif self.current is not None:
            key = tag + ("." + ".".join(classes) if classes else "")
            self.current["parts"][key] = self.current["parts"].get(key, 0) + 1

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "svg":  # the charts hold no nested <svg>
            self.current = None


def cmd_dom(path):
    parser = ChartParts()
    parser.feed(read_text(path))
    parser.close()
    return {"charts": parser.charts, "scripts": parser.scripts}


def cmd_svg(path):
    root = ET.fromstring(read_text(path))
    if root.tag != "svg":
        raise Invalid(f"root element is <{root.tag}>")
    parts = {}
    for element in root.iter():
        for name, value in element.attrib.items():
            lowered = value.lower()
            if "nan" in lowered or "inf" in lowered:
                raise Invalid(f"<{element.tag} {name}={value!r}>")
        if element is root:
            continue
        classes = element.attrib.get("class", "").split()
        key = element.tag + ("." + ".".join(classes) if classes else "")
        parts[key] = parts.get(key, 0) + 1
    return {"class": root.attrib.get("class", ""), "parts": parts,
            "text": " ".join(t.strip() for t in root.itertext() if t.strip())}


class DrawnPlots(HTMLParser):
    """Reads the charts back as a reader of the picture would: pixels turned into data values
    through each plot area's domain."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.charts = []
        self.chart = None
        self.plot = None
        self.text_class = None
        self.depth = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "svg" and "chart" in classes:
            self.chart = {"kind": next((c for c in classes if c != "chart"), ""), "plots": [],
                          "texts": {}, "bars": []}
            self.charts.append(self.chart)
            return
        if self.chart is None:
            return
        if tag == "g" and "plot" in classes:
            self.plot = {"classes": classes, "curve": [], "fences": [], "means": []}
            for key in ("x", "y"):
                domain = attrs.get(f"data-{key}-domain")
                if domain is None:
                    raise Invalid("a plot without its data domain")
                self.plot[key] = [float(v) for v in domain.split()]
            self.plot["scale"] = attrs.get("data-x-scale", "linear")
            self.plot["area"] = [float(v) for v in attrs["data-area"].split()]
            self.chart["plots"].append(self.plot)
        elif tag == "path" and "density" in classes and self.plot is not None:
            self.plot["curve"] = self.curve(attrs["d"])
        elif tag == "line" and "fence" in classes and self.plot is not None:
            self.plot["fences"].append(float(attrs["x1"]))
        elif tag == "line" and "mean" in classes and self.plot is not None:
            self.plot["means"].append(float(attrs["x1"]))
        elif tag == "rect" and "bar" in classes:
            self.chart["bars"].append(float(attrs["width"]))
        elif tag == "text":
            self.text_class = " ".join(classes)
        elif tag == "title":
            self.text_class = None  # tooltips are not drawn text

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag == "svg":
            self.chart, self.plot = None, None
        elif tag == "g":
            self.plot = None
        elif tag == "text":
            self.text_class = None

    def handle_data(self, data):
        if self.chart is not None and self.text_class is not None and data.strip():
            self.chart["texts"].setdefault(self.text_class, []).append(data.strip())

    def curve(self, d):
        points = [(float(x), float(y)) for x, y in re.findall(r"[ML]\s*(-?[\d.]+),(-?[\d.]+)", d)]
        (x0, x1), (y0, y1) = self.plot["x"], self.plot["y"]
        left, top, right, bottom = self.plot["area"]
        values = [(x0 + (px - left) / (right - left) * (x1 - x0),
                   y0 + (bottom - py) / (bottom - top) * (y1 - y0)) for px, py in points]
        return [list(v) for v in values]


def cmd_plots(path):
    parser = DrawnPlots()
    parser.feed(read_text(path))
    parser.close()
    for chart in parser.charts:
        for plot in chart["plots"]:
            for value in plot["x"] + plot["y"]:
                if not math.isfinite(value):
                    raise Invalid("an undefined domain")
    return {"charts": parser.charts}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(path):
    """The rows of an 8-bit, non-interlaced PNG image as bytes, and its layout."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Invalid("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour_type)
    if depth != 8 or channels is None or interlace != 0:
        raise Invalid(f"unsupported PNG layout {header}")
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    pos = 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upleft = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, upleft)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def cmd_png(path):
    width, height, channels, rows = decode_png(path)
    colours = {}
    for line in rows:
        for i in range(0, len(line), channels):
            pixel = line[i:i + channels]
            colours[pixel] = colours.get(pixel, 0) + 1
    background = max(colours, key=colours.get)
    return {"width": width, "height": height, "colours": len(colours),
            "foreground": 1 - colours[background] / (width * height),
            "background": list(background[:3]) if channels >= 3 else [background[0]] * 3}


def luminance(pixel):
    if len(pixel) < 3:
        return pixel[0] / 255
    return (0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]) / 255


def cmd_contrast(path, boxes_path):
    """For each box (left, top, right, bottom in pixels) of the JSON object's "boxes", the spread
    of the pixels' luminance inside it, from 0 (one colour) to 1 (black and white): text that can
    be read stands out from what is behind it. Also the image's size and the commonest colour
    within the object's "area" box (the whole image without one)."""
    width, height, channels, rows = decode_png(path)
    with open(boxes_path) as f:
        request = json.load(f)
    boxes = request["boxes"]
    area_left, area_top, area_right, area_bottom = request.get("area", [0, 0, width, height])
    spreads = []
    for left, top, right, bottom in boxes:
        lo, hi = 1.0, 0.0
        for y in range(max(0, int(top)), min(height, int(math.ceil(bottom)))):
            line = rows[y]
            for x in range(max(0, int(left)), min(width, int(math.ceil(right)))):
                value = luminance(line[x * channels:x * channels + channels])
                lo, hi = min(lo, value), max(hi, value)
        spreads.append(max(0.0, hi - lo))
    colours = {}
    for line in rows[int(area_top):min(height, int(area_bottom)):4]:
        for i in range(int(area_left) * channels, min(width, int(area_right)) * channels,
                       4 * channels):
            pixel = line[i:i + min(channels, 3)]
            colours[pixel] = colours.get(pixel, 0) + 1
    background = max(colours, key=colours.get)
    return {"width": width, "height": height, "spreads": spreads,
            "background": list(background) if len(background) == 3 else [background[0]] * 3}


def main():
    commands = {"json": cmd_json, "raw": cmd_raw, "junit": cmd_junit, "static": cmd_static,
                "dom": cmd_dom, "svg": cmd_svg, "plots": cmd_plots, "png": cmd_png,
                "contrast": cmd_contrast}
    arity = {"contrast": 2}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or \
            len(sys.argv) != 2 + arity.get(sys.argv[1], 1):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        result = commands[sys.argv[1]](*sys.argv[2:])
    except (Invalid, ValueError, KeyError, ET.ParseError, OSError) as e:
        print(f"{sys.argv[1]} {sys.argv[2]}: {e}", file=sys.stderr)
        return 1
    json.dump(result, sys.stdout, ensure_ascii=True)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())

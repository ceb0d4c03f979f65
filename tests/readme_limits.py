#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Holds the README to its limits: at most 200 lines and 30 table body rows, one chart, and in the
benchmark sections no table but the figures table, of at most 10 rows, that
scripts/bench_report.py writes between its two markers. Every other table and chart of the
benchmarks lives in docs/bench-results.md.

    tests/readme_limits.py README.md
"""

import re
import sys

MAX_LINES = 200
MAX_TABLE_ROWS = 30
MAX_FIGURES_ROWS = 10
BEGIN = "<!-- figures table: written by scripts/bench_report.py -->"
END = "<!-- end of figures table -->"
# The demo's screenshot shows the program; every other picture in the README is a chart.
SCREENSHOT = "docs/demo-screenshot.png"


def prose_lines(lines):
    """The lines outside code blocks, with their indices."""
    inside = False
    for index, line in enumerate(lines):
        if line.startswith("```"):
            inside = not inside
        elif not inside:
            yield index, line


def table_body_rows(lines):
    """Indices of table rows that are neither a header nor a separator."""
    rows, previous = [], None
    for index, line in prose_lines(lines):
        is_row = line.startswith("|")
        if is_row and previous is not None and previous == index - 1:
            if not re.fullmatch(r"\|(\s*:?-+:?\s*\|)+\s*", line):
                rows.append(index)
        previous = index if is_row else None
    return rows


def benchmark_sections(lines):
    """Indices of the lines under the headings that start with "Measure"."""
    inside = False
    for index, line in prose_lines(lines):
        if line.startswith("## "):
            inside = line.startswith("## Measure")
        if inside:
            yield index


def problems(text):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    found = []
    if len(lines) > MAX_LINES:
        found.append("%d lines, at most %d" % (len(lines), MAX_LINES))
    rows = table_body_rows(lines)
    if len(rows) > MAX_TABLE_ROWS:
        found.append("%d table body rows, at most %d" % (len(rows), MAX_TABLE_ROWS))
    prose = "\n".join(line for _, line in prose_lines(lines))
    charts = [p for p in re.findall(r"!\[[^\]]*\]\(([^)]+)\)", prose) if p != SCREENSHOT]
    if len(charts) != 1:
        found.append("%d charts (%s), exactly one" % (len(charts), ", ".join(charts)))
    if BEGIN not in lines or END not in lines or lines.index(END) < lines.index(BEGIN):
        found.append("no figures table between %s and %s" % (BEGIN, END))
        return found
    begin, end = lines.index(BEGIN), lines.index(END)
    figures = [r for r in rows if begin < r < end]
    if not figures or len(figures) > MAX_FIGURES_ROWS:
        found.append("%d figures table rows, 1 to %d" % (len(figures), MAX_FIGURES_ROWS))
    others = [i + 1 for i in benchmark_sections(lines)
              if lines[i].startswith("|") and not begin < i < end]
    if others:
        found.append("table rows outside the figures table in the benchmark sections, lines %s"
                     % ", ".join(map(str, others)))
    return found


def main():
    with open(sys.argv[1], encoding="utf-8") as readme:
        found = problems(readme.read())
    for problem in found:
        print("%s: %s" % (sys.argv[1], problem))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Renders the benchmarks' report from their tab-separated figures and checks the targets.

    scripts/bench_report.py [--decode RUN.tsv...] [--batch RUN.tsv...] [--out DIR]
                            [--readme README.md] [--chart-script scripts/bench-chart.gp]

Each TSV is one run of glimmerpane-bench (--decode) or glimmerpane-batch-bench (--batch). A target
is met when the median of the runs meets it and no run is more than 5% short of it; the check goes
to standard output, one line per target with its value in each run. --out writes
bench-results.md there (and bench-chart.png, drawn by gnuplot with the chart script); --readme
rewrites the figures table between the README's two marker comments. Standard library only.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

PEERS = ["stb_image", "stb_image-memory", "Wuffs", "SDL2_image", "DevIL"]
OURS = ["ours", "ours-memory"]
# The variants only loadImage reads have no rows of the readers by name: loadImage is ours there.
VARIANT_OURS = ["loadImage", "loadImage-memory"]
SIZES = [64, 256, 1024, 4096]
PAGES = ["fresh", "kept"]
COUNTING = ("same", "alpha differs")  # the outcomes a ratio takes
TIMED = COUNTING + ("indices only", "16-bit pixels kept")
# What a reader may hold besides its result: the input block, a few KiB of tables, and for PCX
# one scanline.
HEAP_BLOCK = 64 * 1024
HEAP_TABLES = 8 * 1024
SHORTFALL = 0.05  # how far one run may fall short of a target the median meets
README_BEGIN = "<!-- figures table: written by scripts/bench_report.py -->"
README_END = "<!-- end of figures table -->"


# ---------------------------------------------------------------- reading


def read_tsv(path):
    """The '# key<TAB>value' lines as a dict (versions apart) and the rows as dicts."""
    meta, versions, rows, columns = {}, {}, [], None
    with open(path, encoding="utf-8") as tsv:
        for line in tsv:
            cells = line.rstrip("\n").split("\t")
            if line.startswith("# "):
                key = cells[0][2:]
                if key == "version":
                    versions[cells[1]] = cells[2]
                else:
                    meta[key] = cells[1] if len(cells) > 1 else ""
            elif columns is None:
                columns = cells
            elif len(cells) == len(columns):
                rows.append(dict(zip(columns, cells)))
    meta["versions"] = versions
    return meta, rows


def number(text):
    return None if text in ("-", "") else float(text)


class DecodeRun:
    """One run of the decode benchmark, its rows keyed by (file, decoder, pages). `files` are those
    every reader reads, `variant_files` those only loadImage reads (they have no "ours" row)."""

    def __init__(self, path):
        self.meta, rows = read_tsv(path)
        self.rows = {(r["file"], r["decoder"], r["pages"]): r for r in rows}
        self.files, self.variant_files = [], []  # in the run's order, each once
        seen = set()
        for r in rows:
            if r["file"] in seen:
                continue
            seen.add(r["file"])
            by_name = any(k in self.rows for k in ((r["file"], "ours", p) for p in PAGES))
            (self.files if by_name else self.variant_files).append(r)
        self.variant_names = {f["file"] for f in self.variant_files}

    def ours_for(self, file, peer):
        """Our decoder with the peer's kind of input."""
        ours = VARIANT_OURS if file["file"] in self.variant_names else OURS
        return ours[1] if peer.endswith("-memory") else ours[0]

    def row(self, file, decoder, pages):
        return self.rows.get((file["file"], decoder, pages))

    def seconds(self, file, decoder, pages, round_="best s"):
        r = self.row(file, decoder, pages)
        return number(r[round_]) if r and r["outcome"] in TIMED + ("limit",) else None

    def counts(self, file, decoder, pages):
        r = self.row(file, decoder, pages)
        return r is not None and r["outcome"] in COUNTING

    def speedup(self, file, peer, pages):
        """How many times faster ours (with the peer's kind of input) was than the peer."""
        if not self.counts(file, peer, pages):
            return None
        ours = self.ours_for(file, peer)
        a, b = self.seconds(file, ours, pages), self.seconds(file, peer, pages)
        return b / a if a and b else None


def pick(run, size=None, content="photo", formats=None, variant=None, variants=False):
    return [f for f in (run.variant_files if variants else run.files)
            if (size is None or int(f["size"]) == size)
            and (content is None or f["content"] == content)
            and (formats is None or f["format"] in formats)
            and (variant is None or variant(f["variant"]))]


def worst(pairs, highest=False):
    """The lowest (or highest) (value, where) of those with a value."""
    pairs = [p for p in pairs if p[0] is not None]
    if not pairs:
        return None, ""
    return max(pairs) if highest else min(pairs)


def label(file):
    return "%s %s %s" % (file["variant"], file["content"], file["size"])


# ---------------------------------------------------------------- targets


def tga_bmp_against(run, size, pages, peers, variant=None):
    return worst((run.speedup(f, p, pages), "%s, %s" % (label(f), p))
                 for f in pick(run, size, formats=("TGA", "BMP"), variant=variant) for p in peers)


def pcx_against_faster(run, size, pages, variant):
    """Over the faster of SDL2_image and DevIL: the smaller of our two speedups."""
    pairs = []
    for f in pick(run, size, variant=lambda v: v == variant):
        ratios = [run.speedup(f, p, pages) for p in ("SDL2_image", "DevIL")]
        ratios = [r for r in ratios if r is not None]
        pairs.append((min(ratios) if ratios else None, label(f)))
    return worst(pairs)


def ns_per_packet(run):
    pairs = []
    for f in pick(run, 4096, variant=lambda v: v.startswith("tga-10-24")):
        s = run.seconds(f, "ours", "fresh")
        pairs.append((s * 1e9 / float(f["packets"]) if s else None, label(f)))
    return worst(pairs, highest=True)


def load_image_share(run, size):
    """loadImage's speed against the readers by name's on the same photograph-like files of one
    size: their summed best times, on the page kind where it kept least. The two run the same
    code once the format is chosen, so a single file's ratio mostly shows the benchmark's noise
    (about 2% between two calls of the same code at 4096 x 4096); the sum over the files is
    what tells a cost of the choice. The file where it kept least is named beside it."""
    shares = []
    for pages in PAGES:
        by_name = by_content = 0.0
        files = []
        for f in pick(run, size):
            if not run.counts(f, "loadImage", pages):
                continue
            name_s, content_s = run.seconds(f, "ours", pages), run.seconds(f, "loadImage", pages)
            if not (name_s and content_s):
                continue
            by_name += name_s
            by_content += content_s
            files.append((name_s / content_s, label(f)))
        if files:
            lowest = min(files)
            shares.append((by_name / by_content,
                           "%s pages, %d files; lowest file %s: %.2fx"
                           % (pages, len(files), lowest[1], lowest[0])))
    return worst(shares)


def rgba_share(run):
    """The lowest share of its plain speed that loadImage kept asked for 4 components of a
    3-component file, over every size and both page kinds. Speed is the report's: MB/s of
    decoded pixels, of which the load with alpha delivers a third more; its share of the time
    is named beside it."""
    pairs = []
    for f in pick(run):
        for pages in PAGES:
            if not run.counts(f, "loadImage-rgba", pages):
                continue
            plain, rgba = run.seconds(f, "loadImage", pages), run.seconds(f, "loadImage-rgba", pages)
            if not (plain and rgba):
                continue
            pairs.append((4.0 / 3.0 * plain / rgba,
                          "%s, %s; time %.2fx" % (label(f), pages, plain / rgba)))
    return worst(pairs)


def heap_allowance(file):
    return HEAP_BLOCK + HEAP_TABLES + int(file["scanline bytes"])


def heap_use(run, variants=False):
    """The worst share of its allowance that one of our decodes held beyond the decoded size."""
    pairs = []
    for f in run.variant_files if variants else run.files:
        for decoder in VARIANT_OURS if variants else OURS:
            for pages in PAGES:
                r = run.row(f, decoder, pages)
                if r and r["outcome"] in TIMED:
                    excess = int(r["excess heap"])
                    pairs.append((excess / heap_allowance(f), "%s, %s, %s: %.1f of %.1f KiB"
                                  % (label(f), decoder, pages, excess / 1024,
                                     heap_allowance(f) / 1024)))
    return worst(pairs, highest=True)


class Target:
    def __init__(self, name, threshold, at_most, measure, unit="x"):
        self.name, self.threshold, self.at_most = name, threshold, at_most
        self.measure, self.unit = measure, unit

    def passes(self, value, slack=0.0):
        if self.at_most:
            return value <= self.threshold * (1 + slack)
        return value >= self.threshold * (1 - slack)

    def judge(self, values):
        present = [v for v in values if v is not None]
        if not present:
            return None
        return self.passes(statistics.median(present)) and all(
            self.passes(v, SHORTFALL) for v in present)


def decode_targets(thp):
    every_peer = PEERS
    targets = []
    for size in (64, 256, 1024):
        for pages in PAGES:
            where = "%d², %s pages" % (size, pages)
            targets += [
                Target("%s: TGA and BMP no slower than any peer that counts" % where, 1.0, False,
                       lambda r, s=size, p=pages: tga_bmp_against(r, s, p, every_peer)),
                Target("%s: 8-bit PCX 3x the faster of SDL2_image and DevIL" % where, 3.0, False,
                       lambda r, s=size, p=pages: pcx_against_faster(r, s, p, "pcx-8")),
                Target("%s: 24-bit PCX 5x the faster of SDL2_image and DevIL" % where, 5.0, False,
                       lambda r, s=size, p=pages: pcx_against_faster(r, s, p, "pcx-24")),
            ]
    where = "4096², fresh pages, huge pages `%s`" % thp
    not_single = lambda v: not v.endswith("-single")
    single = lambda v: v.endswith("-single")
    stb = ["stb_image", "stb_image-memory"]
    targets += [
        Target("%s: TGA and BMP 3x stb_image" % where, 3.0, False,
               lambda r: tga_bmp_against(r, 4096, "fresh", stb, not_single)),
        Target("%s: TGA and BMP 1.5x Wuffs" % where, 1.5, False,
               lambda r: tga_bmp_against(r, 4096, "fresh", ["Wuffs"], not_single)),
        Target("%s: single-pixel packets 2x stb_image" % where, 2.0, False,
               lambda r: tga_bmp_against(r, 4096, "fresh", stb, single)),
        Target("%s: single-pixel packets 1.5x Wuffs" % where, 1.5, False,
               lambda r: tga_bmp_against(r, 4096, "fresh", ["Wuffs"], single)),
        Target("%s: at most 10 ns per 24-bit run-length packet" % where, 10.0, True,
               ns_per_packet, " ns"),
        Target("%s: 24-bit PCX 5x the faster of SDL2_image and DevIL" % where, 5.0, False,
               lambda r: pcx_against_faster(r, 4096, "fresh", "pcx-24")),
        Target("%s: 8-bit PCX 3x the faster of SDL2_image and DevIL" % where, 3.0, False,
               lambda r: pcx_against_faster(r, 4096, "fresh", "pcx-8")),
        Target("peak heap: at most decoded size + 64 KiB + one PCX scanline + 8 KiB (share of "
               "that allowance used)", 1.0, True, heap_use, ""),
        Target("4096²: loadImage at least 0.97 of the reader by name's speed, over the files",
               0.97, False,
               lambda r: load_image_share(r, 4096)),
        Target("256²: loadImage at least 0.95 of the reader by name's speed, over the files",
               0.95, False,
               lambda r: load_image_share(r, 256)),
        Target("loadImage asked for 4 components of a 3-component file at least 0.9 of its "
               "speed as stored (MB/s of decoded pixels)", 0.9, False, rgba_share),
    ]
    return targets


def variants_against(run, size, pages, peers):
    return worst((run.speedup(f, p, pages), "%s, %s" % (label(f), p))
                 for f in pick(run, size, variants=True) for p in peers)


def variant_targets():
    """The variants only loadImage reads: at 4096² twice stb_image where it reads them with our
    pixels, at 256² and 4096² no slower than any peer that counts, on both page kinds, and the
    readers' heap allowance."""
    stb = ["stb_image", "stb_image-memory"]
    targets = []
    for pages in PAGES:
        targets.append(Target("variants, 4096², %s pages: 2x stb_image" % pages, 2.0, False,
                              lambda r, p=pages: variants_against(r, 4096, p, stb)))
    for size in (256, 4096):
        for pages in PAGES:
            targets.append(Target(
                "variants, %d², %s pages: no slower than any peer that counts" % (size, pages),
                1.0, False, lambda r, s=size, p=pages: variants_against(r, s, p, PEERS)))
    targets.append(Target(
        "variants, peak heap: at most decoded size + 64 KiB + one PCX scanline + 8 KiB (share "
        "of that allowance used)", 1.0, True, lambda r: heap_use(r, True), ""))
    return targets


class BatchRun:
    def __init__(self, path):
        self.meta, self.rows = read_tsv(path)

    def value(self, pages, asked, measure, round_="best"):
        for r in self.rows:
            if (r["pages"], r["workers asked"], r["measure"]) == (pages, asked, measure):
                return float(r[round_])
        return None

    def workers(self, pages, asked):
        for r in self.rows:
            if (r["pages"], r["workers asked"]) == (pages, asked):
                return int(r["workers"])
        return None

    def pinned_to_four(self):
        return self.meta.get("cpus allowed") == "4" and int(self.meta.get("cores", "0")) >= 4

    def cpus(self):
        return int(self.meta.get("cpus allowed", "0"))

    def cores(self):
        return int(self.meta.get("cores", "0"))

    def encoder_value(self, picture, encoder, measure):
        for r in self.rows:
            if (r.get("picture"), r.get("encoder"), r["measure"]) == (picture, encoder, measure):
                return float(r["best"])
        return None

    def encoder_pictures(self):
        """The encoder table's pictures in the run's order, each once."""
        pictures = []
        for r in self.rows:
            if r.get("picture", "-") != "-" and r["picture"] not in pictures:
                pictures.append(r["picture"])
        return pictures

    def compressed_asked(self):
        """The worker caps of the run's compressed rows, in its order."""
        asked = []
        for r in self.rows:
            if r["measure"] == LIBRARY and r["workers asked"] not in asked:
                asked.append(r["workers asked"])
        return asked


def batch_targets():
    targets = []
    for pages in PAGES:
        for measure in ("loadTextures", "loadImages"):
            def default_over_four(run, p=pages, m=measure):
                if not run.pinned_to_four():
                    return None, "not pinned to 4 CPUs"
                # The two taking turns in every round where the run has them.
                turns = m + ", in turns"
                if run.value(p, "default", turns) is not None:
                    m = turns
                a, b = run.value(p, "default", m), run.value(p, "4", m)
                if a is None or b is None:
                    return None, ""
                return a / b, "default: %s workers" % run.workers(p, "default")
            targets.append(Target(
                "batch, pinned to 4 CPUs, %s pages: %s with the default worker count within 10%% "
                "of 4 workers (time ratio)" % (pages, measure), 1.10, True, default_over_four, "x"))
    targets.append(Target(
        "batch, 4 workers pinned to 4 CPUs, fresh pages: uncompressed `loadTextures` with "
        "options 1.5x `loadTextures(names, count, false, textures)`", 1.5, False,
        options_over_flag))
    return targets


OPTIONS_PATH = "loadTextures with options, uncompressed, in turns"
FLAG_PATH = "loadTextures, uncompressed, in turns"


def options_over_flag(run):
    """The flag form's time over the options path's, both taking turns in every round, on the
    64 photograph-like files with 4 workers; the upload layout the driver takes fastest is the
    options path's part of it, named beside the figure (the first RGB file, one upload)."""
    if not run.pinned_to_four():
        return None, "not pinned to 4 CPUs"
    flag, options = run.value("fresh", "4", FLAG_PATH), run.value("fresh", "4", OPTIONS_PATH)
    if not (flag and options):
        return None, ""
    three = run.value("fresh", "-", "upload layout, RGB bytes into RGB")
    four = run.value("fresh", "-", "upload layout, RGBA bytes into RGB")
    where = "RGB upload %.2f ms as 3 bytes, %.2f ms as 4" % (three * 1e3, four * 1e3) if (
        three and four) else ""
    # Both loads decode alike and upload RGBA alike: the options path can gain at most what its
    # layout saves the uploads of every file.
    three = run.value("fresh", "-", "uploads alone, RGB as 3-byte pixels")
    four = run.value("fresh", "-", "uploads alone, RGB as 4-byte pixels")
    if three and four and flag > three - four:
        saved = three - four
        where += "; the layout saves %.1f ms of the uploads, at most %.2fx" % (
            saved * 1e3, flag / (flag - saved))
    return flag / options, where


# ---------------------------------------------------------------- compressed textures

PHOTO_LIKE = "photograph-like"
ENCODERS = ["driver", "stb_dxt", "stb_dxt HQ", "ours"]
LOOP = "loop of loadTexture(name, true)"
LIBRARY = "loadTextures, kLibrary"
# The compressed rows without mipmaps, and their names with mipmaps.
LOADS = [(LOOP, "loop of loadTexture, kDriver, mipmaps"),
         ("loadTextures, kDriver", "loadTextures, kDriver, mipmaps"),
         ("stb_dxt on the workers", "stb_dxt on the workers, mipmaps"),
         ("stb_dxt HQ on the workers", "stb_dxt HQ on the workers, mipmaps"),
         (LIBRARY, LIBRARY + ", mipmaps")]
MIB = 2 ** 20
HEAP_PER_WORKER = MIB  # what a worker may hold beyond its picture, levels and blocks


def photographs(run, kind):
    """The encoder table's photographs with `kind` (RGB or RGBA) channels."""
    return [p for p in run.encoder_pictures()
            if p.endswith(" " + kind) and not p.startswith(PHOTO_LIKE)]


def mean_over_photographs(run, encoder, measure, kind):
    values = [run.encoder_value(p, encoder, measure) for p in photographs(run, kind)]
    values = [v for v in values if v is not None]
    return statistics.mean(values) if values else None


def psnr_margin(run):
    """Our mean PSNR over the photographs less stb_dxt's high-quality mode's, dB."""
    ours = mean_over_photographs(run, "ours", "encoder PSNR", "RGB")
    stb = mean_over_photographs(run, "stb_dxt HQ", "encoder PSNR", "RGB")
    if ours is None or stb is None:
        return None, ""
    return ours - stb, "ours %.2f dB, stb_dxt HQ %.2f dB, %d photographs" % (
        ours, stb, len(photographs(run, "RGB")))


def alpha_margin(run):
    """Our mean alpha MSE over the photographs less the lower of stb_dxt's two modes'."""
    ours = mean_over_photographs(run, "ours", "encoder alpha MSE", "RGBA")
    stb = [mean_over_photographs(run, e, "encoder alpha MSE", "RGBA")
           for e in ("stb_dxt", "stb_dxt HQ")]
    stb = [v for v in stb if v is not None]
    if ours is None or not stb:
        return None, ""
    return ours - min(stb), "ours %.4f, stb_dxt %.4f" % (ours, min(stb))


def encoder_speedup(run):
    """The worst picture's ratio of our encoder's speed on one core to the driver's."""
    pairs = []
    for picture in run.encoder_pictures():
        ours = run.encoder_value(picture, "ours", "encoder speed")
        driver = run.encoder_value(picture, "driver", "encoder speed")
        pairs.append((ours / driver if ours and driver and driver > 0 else None,
                      "%s: %.0f against %.0f MP/s" % (picture, ours or 0, driver or 0)))
    return worst(pairs)


def compressed_ratio(run, asked, slower, faster):
    a, b = run.value("fresh", asked, slower), run.value("fresh", asked, faster)
    return a / b if a and b else None


def library_on_four(run):
    if not run.pinned_to_four():
        return None, "not pinned to 4 CPUs"
    if run.cores() < 8:
        return None, "%d cores" % run.cores()
    return compressed_ratio(run, "4", LOOP, LIBRARY), "4 workers"


def library_on_every_core(run):
    if run.cpus() < 8 or run.pinned_to_four():
        return None, "not on 8 CPUs or more"
    return compressed_ratio(run, "default", LOOP, LIBRARY), "%d of %d CPUs, %s workers" % (
        run.cpus(), run.cores(), run.workers("fresh", "default"))


def mipmap_cost(run):
    if not run.pinned_to_four():
        return None, "not pinned to 4 CPUs"
    return compressed_ratio(run, "4", LIBRARY + ", mipmaps", LIBRARY), "4 workers"


def level_bytes(size, level, per_pixel):
    side = max(size >> level, 1)
    return side * side * per_pixel


def library_heap_allowance(size, workers, mipmaps):
    """Per worker one decoded RGBA picture, its levels and its BC3 blocks, and 1 MiB."""
    levels = size.bit_length() if mipmaps else 1
    picture = level_bytes(size, 0, 4) + sum(level_bytes(size, n, 4) for n in range(1, levels))
    blocks = sum(max((max(size >> n, 1) + 3) // 4, 1) ** 2 * 16 for n in range(levels))
    return workers * (picture + blocks + HEAP_PER_WORKER)


def library_heap(run):
    """The worst share of its allowance that the workers' heap under kLibrary took."""
    pairs = []
    size = int(run.meta.get("size", "0"))
    for asked in run.compressed_asked():
        workers = run.workers("fresh", asked)
        for mipmaps in (False, True):
            suffix = ", mipmaps" if mipmaps else ""
            used = run.value("fresh", asked, "workers' heap, kLibrary" + suffix)
            if used is None or not workers:
                continue
            allowed = library_heap_allowance(size, workers, mipmaps)
            pairs.append((used / allowed, "%s workers%s: %.1f of %.1f MiB" % (
                workers, suffix, used / MIB, allowed / MIB)))
    return worst(pairs, highest=True)


def compressed_targets():
    return [
        Target("encoder, photographs: our mean PSNR less stb_dxt HQ's", 0.0, False, psnr_margin,
               " dB"),
        Target("encoder, photographs with alpha: our mean alpha MSE less stb_dxt's", 0.0, True,
               alpha_margin, ""),
        Target("encoder on one core: 4x the driver's speed (worst picture)", 4.0, False,
               encoder_speedup),
        Target("compressed, 8 cores or more, pinned to 4 CPUs: kLibrary `loadTextures` 8x the "
               "loop of `loadTexture(name, true)`", 8.0, False, library_on_four),
        Target("compressed, every core: kLibrary `loadTextures` 15x the loop of "
               "`loadTexture(name, true)`", 15.0, False, library_on_every_core),
        Target("compressed, pinned to 4 CPUs: kLibrary with mipmaps at most 1.5x the time "
               "without", 1.5, True, mipmap_cost),
        Target("compressed: workers' heap under kLibrary within one picture, its levels and "
               "blocks and 1 MiB per worker (share used)", 1.0, True, library_heap, ""),
    ]


def check(targets, runs):
    """Each target with its (value, where) in every run and its verdict."""
    results = []
    for target in targets:
        measured = [target.measure(run) for run in runs]
        results.append((target, measured, target.judge([v for v, _ in measured])))
    return results


def value_text(target, value):
    if value is None:
        return "not measured"
    return ("%.2f" % value) + target.unit


def verdict_text(verdict):
    return {None: "not measured", True: "met", False: "**missed**"}[verdict]


def print_check(results, kind):
    for target, measured, verdict in results:
        values = ", ".join("%s (%s)" % (value_text(target, v), where) if where
                           else value_text(target, v) for v, where in measured)
        print("%s %s: %s: %s" % (kind, verdict_text(verdict).strip("*"), target.name, values))


# ---------------------------------------------------------------- report tables


def table(header, rows, align=None):
    align = align or ["---"] + ["---:"] * (len(header) - 1)
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join(align) + "|"]
    lines += ["| " + " | ".join(str(c) for c in row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def median_of(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def mbps(file, seconds):
    return float(file["decoded bytes"]) / seconds / 1e6 if seconds else None


def fmt(value, pattern="%.0f"):
    return "" if value is None else pattern % value


def decoders_of(runs, variants=False):
    present = []
    for run in runs:
        for (_, decoder, _) in run.rows:
            if decoder not in present:
                present.append(decoder)
    return [d for d in (VARIANT_OURS if variants else OURS) + PEERS if d in present]


def speed_cell(runs, file, decoder, pages, round_="best s"):
    outcomes = {run.row(file, decoder, pages)["outcome"] for run in runs
                if run.row(file, decoder, pages)}
    seconds = median_of([run.seconds(file, decoder, pages, round_) for run in runs])
    if seconds is None:
        return "/".join(sorted(outcomes)) or "n/a"
    first = runs[0].row(file, decoder, pages)
    mark = "*" if first["layout"] == "converted" else ""
    return fmt(mbps(file, seconds)) + mark


def ratio_cell(runs, file, peer, pages, round_="best s"):
    values = []
    for run in runs:
        ours = run.ours_for(file, peer)
        if not run.counts(file, peer, pages):
            continue
        a, b = run.seconds(file, ours, pages, round_), run.seconds(file, peer, pages, round_)
        values.append(b / a if a and b else None)
    return fmt(median_of(values), "%.2fx")


def speed_table(runs, size, pages, round_="best s", variants=False):
    decoders = decoders_of(runs, variants)
    peers = [d for d in decoders if d in PEERS]
    header = ["file", "content", "read only", "fill only"] + decoders + [
        "ours ÷ " + p for p in peers]
    rows = []
    for file in pick(runs[0], size, content=None, variants=variants):
        rows.append([file["variant"], file["content"],
                     speed_cell(runs, file, "read only", pages, round_),
                     speed_cell(runs, file, "fill only", pages, round_)]
                    + [speed_cell(runs, file, d, pages, round_) for d in decoders]
                    + [ratio_cell(runs, file, p, pages, round_) for p in peers])
    return table(header, rows)


def left_out_reason(runs, file, peer, pages):
    """The outcome, and where the pixels first differ when the run told."""
    r = runs[0].row(file, peer, pages)
    if r is None:
        return None
    difference = r.get("difference", "-")
    if r["outcome"] == "pixels differ" and difference not in ("-", ""):
        return "pixels differ (%s)" % difference
    return r["outcome"]


def left_out_table(runs, variants=False):
    """Per file, every peer left out of a ratio and why, files that share reasons together."""
    groups = {}
    order = []
    for file in runs[0].variant_files if variants else runs[0].files:
        reasons = []
        for peer in PEERS:
            outcomes = sorted({left_out_reason([run], file, peer, p) for run in runs
                               for p in PAGES if run.row(file, peer, p)}
                              - set(COUNTING) - {None})
            if outcomes:
                reasons.append("%s: %s" % (peer, " / ".join(outcomes)))
        if not reasons:
            continue
        key = (file["variant"], file["content"], "; ".join(reasons))
        if key not in groups:
            groups[key] = []
            order.append(key)
        groups[key].append(file["size"])
    rows = [[v, c, ", ".join(groups[(v, c, r)]), r] for v, c, r in order]
    return table(["file", "content", "sizes", "left out of the ratios, and why"], rows,
                 ["---", "---", "---", "---"])


def pages_table(runs):
    decoders = ["read only", "fill only"] + decoders_of(runs)
    rows = []
    for file in runs[0].files:
        cells = []
        for d in decoders:
            r = runs[0].row(file, d, "fresh")
            cells.append("%s / %s" % (r["best pages"], r["first pages"])
                         if r and r["best pages"] != "-" else "")
        if any(cells):
            rows.append([file["variant"], file["content"], file["size"]] + cells)
    return table(["file", "content", "size"] + decoders, rows, ["---"] * (len(decoders) + 3))


def packets_table(runs):
    rows = []
    for file in runs[0].files:
        packets = float(file["packets"])
        if packets == 0 or int(file["size"]) < 1024:
            continue
        pixels = float(file["size"]) ** 2
        cells = [fmt(median_of([run.seconds(file, "ours", p) for run in runs]) * 1e9 / packets,
                     "%.2f") for p in PAGES]
        rows.append([file["variant"], file["content"], file["size"], "%.0f" % packets,
                     "%.2f" % (pixels / packets)] + cells)
    return table(["file", "content", "size", "packets", "pixels per packet",
                  "ours, ns per packet, fresh", "kept"], rows)


def heap_table(runs, variants=False):
    decoders = decoders_of(runs, variants)
    rows = []
    for file in runs[0].variant_files if variants else runs[0].files:
        cells = []
        for d in decoders:
            r = runs[0].row(file, d, "fresh")
            if not r or r["outcome"] not in TIMED:
                cells.append(r["outcome"] if r else "")
                continue
            excess = int(r["excess heap"]) / 1024
            slack = int(r["slack"]) / 1024
            cells.append("%+.1f" % excess + (" (%.0f)" % slack if slack else ""))
        rows.append([file["variant"], file["content"], file["size"],
                     "%.1f" % (int(file["decoded bytes"]) / 1024),
                     "%.1f" % (heap_allowance(file) / 1024)] + cells)
    return table(["file", "content", "size", "decoded KiB", "ours may add, KiB"] + decoders, rows)


# ---------------------------------------------------------------- figures table and chart


def figures_rows(runs, batch_runs):
    """The README's table: the worst ratio against each peer per size, fresh / kept pages, and
    the batch loaders; each figure the median over the runs of that run's worst."""
    def both(measure, pattern="%.2fx"):
        cells = [fmt(median_of([measure(r, p) for r in runs]), pattern) for p in PAGES]
        return " / ".join(cells) if any(cells) else ""

    rows = []
    for size in SIZES:
        cells = ["%d²" % size]
        for peer in ("stb_image", "Wuffs", "SDL2_image", "DevIL"):
            peers = [peer, peer + "-memory"] if peer == "stb_image" else [peer]
            cells.append(both(lambda r, p, s=size, q=peers: tga_bmp_against(r, s, p, q)[0]))
        for variant in ("pcx-8", "pcx-24"):
            cells.append(both(lambda r, p, s=size, v=variant: pcx_against_faster(r, s, p, v)[0],
                              "%.1fx"))
        rows.append(cells)
    runs4 = [r for r in batch_runs if r.pinned_to_four()]
    if runs4:
        def ratio(a, b, asked_a="4", asked_b="4"):
            return " / ".join(fmt(median_of([
                r.value(p, asked_a, a) / r.value(p, asked_b, b) for r in runs4
                if r.value(p, asked_a, a) and r.value(p, asked_b, b)]), "%.2fx") for p in PAGES)
        rows.append(["batch, 4 CPUs",
                     "loop ÷ `loadTextures`: " + ratio("loop of loadTexture", "loadTextures"),
                     "one by one ÷ `loadImages`: " + ratio("decode one by one", "loadImages"),
                     "default ÷ 4 workers, `loadTextures`: "
                     + ratio("loadTextures, in turns", "loadTextures, in turns", "default"),
                     "`loadImages`: "
                     + ratio("loadImages, in turns", "loadImages, in turns", "default"), "", ""])
    return rows


FIGURES_HEADER = ["fresh / kept pages", "ours ÷ stb_image", "ours ÷ Wuffs", "ours ÷ SDL2_image", "ours ÷ DevIL",
                  "8-bit PCX ÷ faster peer", "24-bit PCX ÷ faster peer"]


def figures_table(runs, batch_runs):
    return table(FIGURES_HEADER, figures_rows(runs, batch_runs))


def draw_chart(runs, chart_script, output):
    decoders = [d for d in ["ours"] + PEERS if not d.endswith("-memory")
                and d in decoders_of(runs)]
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as data:
        data.write("\t".join(["file", "read"] + decoders) + "\n")
        for file in pick(runs[0], 4096):
            cells = [file["variant"], speed_of(runs, file, "read only")]
            for d in decoders:
                counts = d == "ours" or any(r.counts(file, d, "fresh") for r in runs)
                cells.append(speed_of(runs, file, d) if counts else "-")
            data.write("\t".join(cells) + "\n")
    try:
        subprocess.run(["gnuplot", "-e", "data='%s'; decoders='%s'; output='%s'"
                        % (data.name, " ".join(decoders), output), "-e",
                        "heading='Decode speed, 4096 x 4096 photograph-like pictures, fresh "
                        "pages'", chart_script], check=True)
    finally:
        os.unlink(data.name)


def speed_of(runs, file, decoder):
    value = mbps(file, median_of([r.seconds(file, decoder, "fresh") for r in runs]))
    return "-" if value is None else "%.1f" % value


# ---------------------------------------------------------------- the whole report


def machine_text(meta, runs, batch_runs):
    versions = ", ".join("%s %s" % kv for kv in meta["versions"].items())
    dates = ", ".join(r.meta.get("date", "?") for r in runs)
    return ("Machine: %s, %s cores, %s; %s, `%s`; transparent huge pages `%s` (our results of "
            "2 MiB and more on 2 MiB boundaries marked for them: %s). Peers: %s. Decode "
            "benchmark: %d run(s) (%s), each pinned to %s CPU, best of %s rounds (%s at "
            "4096²) of at least %s s, every decoder once a round in an order of the round's own; "
            "batch benchmark: %d run(s).\n"
            % (meta.get("cpu"), meta.get("cores"), meta.get("system"), meta.get("compiler"),
               " ".join(meta.get("flags", "").split()), meta.get("transparent huge pages"),
               meta.get("huge-page results"), versions, len(runs), dates,
               meta.get("cpus allowed"), meta.get("rounds"), meta.get("rounds at 4096"),
               meta.get("sample seconds"),
               len(batch_runs)))


def targets_table(results, runs_count):
    header = ["target", "threshold"] + ["run %d" % (i + 1) for i in range(runs_count)] + [
        "median", ""]
    rows = []
    for target, measured, verdict in results:
        values = [v for v, _ in measured]
        worst_where = [where for v, where in measured if v is not None]
        rows.append([target.name + (" (%s)" % worst_where[0] if worst_where else ""),
                     ("≤ " if target.at_most else "≥ ") + ("%.2f" % target.threshold)
                     + target.unit]
                    + [value_text(target, v) for v in values]
                    + [""] * (runs_count - len(values))
                    + [value_text(target, median_of(values)), verdict_text(verdict)])
    return table(header, rows, ["---", "---:"] + ["---:"] * (runs_count + 1) + ["---"])


def batch_table(batch_runs):
    if not batch_runs:
        return "No batch benchmark run was given.\n"
    rows = []
    first = batch_runs[0]
    keys = []
    for r in first.rows:
        if r["workers asked"] != "-" and (r["pages"], r["workers asked"]) not in keys:
            keys.append((r["pages"], r["workers asked"]))

    def med(pages, asked, measure, scale=1e3):
        value = median_of([b.value(pages, asked, measure) for b in batch_runs])
        return None if value is None else value * scale

    for pages, asked in keys:
        loop, batch = med(pages, asked, "loop of loadTexture"), med(pages, asked, "loadTextures")
        one, images = med(pages, asked, "decode one by one"), med(pages, asked, "loadImages")
        heap = med(pages, asked, "workers' heap", 1 / 2**20)
        slack = med(pages, asked, "workers' alignment slack", 1 / 2**20)
        rows.append([pages, first.meta.get("cpus allowed"), asked, first.workers(pages, asked),
                     fmt(med(pages, "-", "decode alone")),
                     fmt(med(pages, "-", "upload alone")), fmt(loop), fmt(batch),
                     fmt(loop / batch if loop and batch else None, "%.2fx"), fmt(one),
                     fmt(images), fmt(one / images if one and images else None, "%.2fx"),
                     fmt(heap, "%.1f"), fmt(slack, "%.1f")])
    return table(["pages", "CPUs", "workers asked", "workers", "decode alone", "upload alone",
                  "loop of `loadTexture`", "`loadTextures`", "loop ÷ batch", "one by one",
                  "`loadImages`", "one by one ÷ `loadImages`", "workers' heap MiB",
                  "their alignment slack MiB"], rows,
                 ["---", "---:", "---", "---:"] + ["---:"] * 10)


def report(runs, batch_runs, results, compressed_results, variant_results=()):
    meta = runs[0].meta
    parts = ["# Benchmark results\n",
             "Written by `scripts/bench_report.py` from the benchmarks' tab-separated figures "
             "(`scripts/run-bench.sh`, `scripts/run-batch-bench.sh`); every figure is the median "
             "over the runs. MB/s are 10^6 bytes of decoded pixels per second; ratios are our "
             "speed over the peer's, each peer against ours with the same input (`-memory`: "
             "the file's bytes handed over in memory, read outside the timing). `*`: delivered "
             "in its own layout, converted to ours outside the timing. Photograph-like pictures "
             "decide the targets; the banded ones are shown beside them.\n",
             machine_text(meta, runs, batch_runs),
             "## Targets\n",
             "Met when the median of the runs meets the target and no run falls more than 5% "
             "short; the worst file of the first run in brackets.\n",
             targets_table(results, max(len(runs), len(batch_runs))),
             "## Worst ratios\n",
             "The worst ratio over the photograph-like TGA and BMP files against each peer that "
             "counts (the README's table):\n",
             figures_table(runs, batch_runs),
             "## Peers left out of ratios\n",
             "A peer counts on a file when its pixels equal ours after a layout conversion "
             "outside its timing; one that differs only in the fourth byte (`alpha differs`) is "
             "timed and counts. `indices only`: SDL2_image and DevIL are held to keep "
             "colour-mapped TGA and BMP pictures as indices, a third of our bytes, so there only "
             "stb_image and Wuffs are the bar (they are timed all the same). `no reader`: the "
             "peer does not read the format.\n",
             left_out_table(runs)]
    for size in SIZES:
        for pages in PAGES:
            parts += ["## %d x %d, %s pages\n" % (size, size, pages),
                      "Best round, MB/s (higher is better):\n", speed_table(runs, size, pages)]
    parts += ["## 4096 x 4096, fresh pages, first round\n",
              "What a program's first load of such a picture gets, MB/s:\n",
              speed_table(runs, 4096, "fresh", "first s"),
              "## Pages of the results\n",
              "The pages the kernel gave each result buffer of 2 MiB or more on fresh pages, best "
              "round / first round (first run; from AnonHugePages in /proc/self/smaps as the "
              "buffer was freed; `huge`: transparent huge pages, `4K`: small pages):\n",
              pages_table(runs),
              "## Run-length packets\n",
              "Packets in the file (PCX: codes, a run's two bytes or a literal byte) and our time "
              "per packet, best round:\n",
              packets_table(runs),
              "## Peak heap\n",
              "Peak heap of one decode beyond our decoded size, KiB, fresh pages, first run "
              "(lower is better); the untouched alignment slack of a 2 MiB-aligned result apart, "
              "in brackets. `ours may add`: 64 KiB for the input block (ours is 32 KiB), one PCX "
              "scanline and 8 KiB.\n",
              heap_table(runs),
              "## Batch loading\n",
              "64 photograph-like files of 1024 x 1024 (run-length TGA 24/32, BMP 24/32, PCX "
              "3/4 planes in turn), ms, best round; the heap the batch's workers hold, its "
              "alignment slack apart:\n" if batch_runs else "",
              batch_table(batch_runs)]
    variant_runs = [r for r in runs if r.variant_files]
    if variant_runs:
        parts.append(variants_section(variant_runs, variant_results))
    if batch_runs:
        parts.append(compressed_section(batch_runs, compressed_results))
    return "\n".join(parts)


def compressed_table(batch_runs):
    """Each run kind's (CPUs, workers) compressed loads, ms, with mipmaps and without."""
    rows = []
    kinds = []
    for run in batch_runs:
        for asked in run.compressed_asked():
            kind = (run.cpus(), asked)
            if kind not in kinds:
                kinds.append(kind)
    for cpus, asked in kinds:
        same = [r for r in batch_runs if r.cpus() == cpus and asked in r.compressed_asked()]
        workers = same[0].workers("fresh", asked)
        for mipmaps in (False, True):
            def ms(measures):
                return median_of([r.value("fresh", asked, measures[mipmaps]) for r in same])
            times = [ms(m) for m in LOADS]
            heap = median_of([r.value("fresh", asked, "workers' heap, kLibrary"
                                      + (", mipmaps" if mipmaps else "")) for r in same])
            ours = times[-1]
            rows.append(["%d of %d" % (cpus, same[0].cores()), workers,
                         "yes" if mipmaps else "no"]
                        + [fmt(t * 1e3 if t else None) for t in times]
                        + [fmt(t / ours if t and ours else None, "%.2fx") for t in times[:-1]]
                        + [fmt(heap / MIB if heap else None, "%.1f")])
    names = ["loop of `loadTexture(name, true)`", "`loadTextures`, kDriver",
             "stb_dxt on the workers", "stb_dxt HQ on the workers", "`loadTextures`, kLibrary"]
    header = (["CPUs", "workers", "mipmaps"] + names
              + [n + " ÷ kLibrary" for n in names[:-1]] + ["workers' heap, kLibrary, MiB"])
    return table(header, rows, ["---:", "---:", "---"] + ["---:"] * (len(header) - 3))


def encoder_table(batch_runs):
    """Per picture and encoder: megapixels a second on one core, PSNR and alpha MSE."""
    runs = [r for r in batch_runs if r.encoder_pictures()]
    if not runs:
        return "No encoder table was measured.\n"

    def med(picture, encoder, measure, pattern):
        return fmt(median_of([r.encoder_value(picture, encoder, measure) for r in runs]),
                   pattern)

    rows = []
    for picture in runs[0].encoder_pictures():
        rows.append([picture]
                    + [med(picture, e, "encoder speed", "%.0f") for e in ENCODERS]
                    + [med(picture, e, "encoder PSNR", "%.2f") for e in ENCODERS]
                    + [med(picture, e, "encoder alpha MSE", "%.4f") for e in ENCODERS])
    for kind, measure, pattern, column in (("RGB", "encoder PSNR", "%.2f", 5),
                                           ("RGBA", "encoder alpha MSE", "%.4f", 9)):
        row = ["mean over the photographs, %s" % kind] + [""] * 12
        for i, e in enumerate(ENCODERS):
            row[column + i] = fmt(median_of([mean_over_photographs(r, e, measure, kind)
                                             for r in runs]), pattern)
        rows.append(row)
    header = (["picture"] + ["%s MP/s" % e for e in ENCODERS] + ["%s dB" % e for e in ENCODERS]
              + ["%s alpha MSE" % e for e in ENCODERS])
    return table(header, rows)


VARIANTS_HEADING = "## Variants only `loadImage` reads"


def variants_section(runs, results):
    parts = [VARIANTS_HEADING + "\n",
             "The TGA, BMP and PCX variants the readers by name refuse, decoded by `loadImage` "
             "(`loadImage-memory`: `loadImageFromMemory`) beside every peer, in the same runs "
             "(`glimmerpane-bench --group variants` runs only these). Each is written by the "
             "tests' writers from the same pictures as the files above, reduced where the variant "
             "keeps less: grey for TGA types 3 and 11, 5-bit (5-6-5) channels for 15- and 16-bit "
             "colour, 2, 4 or 16 colours (the top bits of each index) for 1, 2 and 4-bit pixels, "
             "black and white for the 1-bit PCX. A peer counts on a file when it delivers the "
             "same pixels, defined pixels only (the files leave none undefined), channels widened "
             "from fewer than 8 bits equal within 1; one that leaves out or ignores the alpha of "
             "a 16-bit TGA's attribute bit (`alpha differs`) is timed and counts. As above, "
             "SDL2_image and DevIL are held to keep colour-mapped TGA and BMP pictures as "
             "indices; there stb_image and Wuffs are the bar. For the same reason a peer whose "
             "own result keeps 16-bit pixels as stored (`16-bit pixels kept`: SDL2_image's "
             "surfaces of 15- and 16-bit TGA and BMP files, 2 bytes of our 3 or 4, converted to "
             "ours outside its timing) is timed but left out of the ratios.\n",
             "Met when the median of the runs meets the target and no run falls more than 5% "
             "short; the worst file of the first run in brackets.\n",
             targets_table(results, len(runs)),
             "### Peers left out of ratios\n",
             "Where a peer's pixels differ, the first difference of the first run is given "
             "(bottom row first, as ours).\n",
             left_out_table(runs, variants=True)]
    for size in SIZES:
        for pages in PAGES:
            if pick(runs[0], size, content=None, variants=True):
                parts += ["### Variants, %d x %d, %s pages\n" % (size, size, pages),
                          "Best round, MB/s of decoded pixels (higher is better):\n",
                          speed_table(runs, size, pages, variants=True)]
    parts += ["### Variants, peak heap\n",
              "Peak heap of one decode beyond our decoded size, KiB, fresh pages, first run; the "
              "untouched alignment slack of a 2 MiB-aligned result apart, in brackets.\n",
              heap_table(runs, variants=True)]
    return "\n".join(parts)


COMPRESSED_HEADING = "## Compressed textures"


def runs_text(batch_runs):
    """How many runs had how many of the machine's CPUs."""
    counts = {}
    for run in batch_runs:
        key = (run.cpus(), run.cores())
        counts[key] = counts.get(key, 0) + 1
    versions = sorted({run.meta["versions"].get("stb_dxt") for run in batch_runs} - {None})
    return ", ".join("%d run(s) on %d of %d CPUs" % (n, cpus, cores)
                     for (cpus, cores), n in counts.items()) + (
        "; stb_dxt %s" % ", ".join(versions) if versions else "")


def compressed_section(batch_runs, results):
    return "\n".join([
        COMPRESSED_HEADING + "\n",
        "The batch benchmark's compressed rows and encoder table (`scripts/run-batch-bench.sh`): "
        "%s. Met when the median of the runs meets the target and no run falls more than 5%% "
        "short; in brackets the first measured run's where.\n" % runs_text(batch_runs),
        targets_table(results, len(batch_runs)),
        "### Compressed loads\n",
        "The same 64 photograph-like files of 1024 x 1024, half RGB (BC1), half RGBA (BC3), on "
        "fresh pages, ms, best round; the driver's compression one file after another and in "
        "`loadTextures`; stb_dxt in its normal and high-quality modes on as many workers as "
        "`loadTextures` starts, our readers decoding and the calling thread uploading the "
        "blocks with `glCompressedTexImage2D`; the library's encoder in `loadTextures`. The "
        "workers' heap under kLibrary is what their allocations held at most at once.\n",
        compressed_table(batch_runs),
        "### Encoders on one core\n",
        "Megapixels a second (the driver's: its upload into the compressed format less the same "
        "upload into the plain one), PSNR over red, green and blue and the alpha's mean squared "
        "error, every encoder's blocks read by the tests' one decoder. The photographs are "
        "python3-skimage's, with its camera picture as alpha for RGBA.\n",
        encoder_table(batch_runs)])


def rewrite_compressed(path, section):
    """Puts the compressed section in place of the one in `path`, or at its end."""
    with open(path, encoding="utf-8") as report_file:
        text = report_file.read()
    begin = text.find(COMPRESSED_HEADING)
    if begin < 0:
        text = text.rstrip("\n") + "\n\n"
    else:
        end = text.find("\n## ", begin + len(COMPRESSED_HEADING))
        text = text[:begin] + (text[end + 1:] if end >= 0 else "")
        text = text.rstrip("\n") + "\n\n"
    with open(path, "w", encoding="utf-8") as report_file:
        report_file.write(text + section)


def rewrite_readme(path, table_text):
    with open(path, encoding="utf-8") as readme:
        text = readme.read()
    begin, end = text.find(README_BEGIN), text.find(README_END)
    if begin < 0 or end < begin:
        sys.exit("%s has no figures table markers" % path)
    text = text[:begin + len(README_BEGIN)] + "\n" + table_text + text[end:]
    with open(path, "w", encoding="utf-8") as readme:
        readme.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--decode", nargs="*", default=[])
    parser.add_argument("--batch", nargs="*", default=[])
    parser.add_argument("--out")
    parser.add_argument("--readme")
    parser.add_argument("--chart-script")
    args = parser.parse_args()
    runs = [DecodeRun(p) for p in args.decode]
    batch_runs = [BatchRun(p) for p in args.batch]
    thp = runs[0].meta.get("transparent huge pages", "?") if runs else "?"
    decode_results = check(decode_targets(thp), runs) if runs else []
    variant_results = check(variant_targets(), [r for r in runs if r.variant_files])
    batch_results = check(batch_targets(), batch_runs) if batch_runs else []
    compressed_results = check(compressed_targets(), batch_runs) if batch_runs else []
    print_check(decode_results, "decode")
    print_check(variant_results, "variants")
    print_check(batch_results, "batch")
    print_check(compressed_results, "compressed")
    if not runs:
        if args.out and batch_runs:
            rewrite_compressed(os.path.join(args.out, "bench-results.md"),
                               compressed_section(batch_runs, compressed_results))
        return
    if args.out:
        with open(os.path.join(args.out, "bench-results.md"), "w", encoding="utf-8") as out:
            out.write(report(runs, batch_runs, decode_results + batch_results,
                             compressed_results, variant_results))
        if args.chart_script:
            draw_chart(runs, args.chart_script, os.path.join(args.out, "bench-chart.png"))
    if args.readme:
        rewrite_readme(args.readme, figures_table(runs, batch_runs))

if __name__ == "__main__":
    main()

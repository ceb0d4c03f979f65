# SPDX-License-Identifier: MIT
# The benchmark's chart: MB/s per file variant, ours beside each peer, with the speed of reading
# the file (the limit of every decoder) as a mark. scripts/bench_report.py calls it with
#   data     the rows to draw, tab-separated: the variant, "read", then a column per decoder
#   decoders the columns of `data` to draw as bars, separated by spaces
#   heading  the chart's title
#   output   the PNG file to write
set terminal pngcairo size 1600,760 font "sans,11" noenhanced
set output output
set datafile separator "\t"
set datafile missing "-"
set datafile columnheaders
set title heading
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
# Speeds span three orders of magnitude (reading a run-length file is much faster than decoding
# it), and on a log scale equal ratios look equal.
set logscale y
set yrange [50:*]
set ylabel "MB/s of decoded pixels (log scale; higher is better)"
set grid ytics mytics
set xtics rotate by -35 nomirror
set key outside right top vertical
plot for [name in decoders] data using name:xtic(1) title name, \
     data using 0:"read" with points pointtype 9 pointsize 1.6 linecolor rgb "black" \
       title "reading the file"

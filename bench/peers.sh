#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# quorvane against the secret-sharing tools a user would otherwise pick, Debian's ssss and
# libgfshare-bin: the same secret dealt with threshold 3 into 5, 16, 64 and 255 shares (the most that
# gfsplit allows) and recovered again, each timed as a whole process, median of RUNS runs (15).
# Then the library's in-process figures from bench/. With --plot, also recovery time against
# share count for 2 to 255 shares, redrawn into the committed bench/recovery.png (gnuplot).
# Work files go to build/peers/.
#
# Recovery is handed every share file. ssss-combine reads only the first THRESHOLD shares it is
# given; quorvane and gfcombine use all of them (quorvane checks that they agree).
set -euo pipefail
cd "$(dirname "$0")/.."
plot=false
case ${1-} in
    --plot) plot=true ;;
    "") ;;
    *) echo "usage: bench/peers.sh [--plot]" >&2; exit 2 ;;
esac
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" ssss libgfshare-bin
if $plot; then
    need_packages gnuplot-nox
fi

build=build/release
configure "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tool=$PWD/$build/tools/quorvane
runs=${RUNS:-15}
secret=1234567890

work=build/peers
rm -rf "$work"
mkdir -p "$work"
printf '%s\n' "$secret" >"$work/secret.txt"
printf '%s' "$secret" >"$work/secret.bin"

# median_us SETUP RUN N T: median wall time in microseconds of `RUN N T` over `runs` runs, with
# `SETUP` before each run (untimed). The clock is bash's own, so no process is started to read it.
median_us() {
    local setup=$1 run=$2 n=$3 t=$4 times=() i start end
    for ((i = 0; i < runs; i++)); do
        "$setup"
        start=${EPOCHREALTIME/./}
        "$run" "$n" "$t"
        end=${EPOCHREALTIME/./}
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

nothing() { :; }
fresh_q() { rm -rf "$work/q" && mkdir "$work/q"; }
fresh_g() { rm -rf "$work/g" && mkdir "$work/g"; }

# Each tool's dealing of N shares with threshold T, and its recovery from every share it dealt.
quorvane_deal() { "$tool" deal "$secret" --shares "$1" --threshold "$2" --prefix "$work/q/" >/dev/null; }
quorvane_recover() { "$tool" recover "$work"/q/share-*.txt >"$work/q.out"; }
ssss_deal() { ssss-split -t "$2" -n "$1" -q <"$work/secret.txt" >"$work/s.txt" 2>/dev/null; }
ssss_recover() { ssss-combine -t "$2" -q <"$work/s.txt" 2>"$work/s.out"; }
gfshare_deal() { gfsplit -n "$2" -m "$1" "$work/secret.bin" "$work/g/share"; }
gfshare_recover() { gfcombine -o "$work/g.out" "$work"/g/share.*; }

# check TOOL OUTPUT: the secret is in the tool's output file.
check() {
    grep -q "$secret" "$work/$2" || { echo "$1 did not recover the secret" >&2; exit 1; }
}

# timed SETUP DEAL RECOVER OUTPUT N T: one tool's median deal and recovery times in microseconds,
# "deal recover", once its OUTPUT file shows that the secret came back.
timed() {
    local setup=$1 deal=$2 recover=$3 output=$4 n=$5 t=$6 deal_us recover_us
    deal_us=$(median_us "$setup" "$deal" "$n" "$t")
    recover_us=$(median_us nothing "$recover" "$n" "$t")
    check "$recover" "$output"
    echo "$deal_us $recover_us"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

threshold=3
row() { printf '| %-22s | %9s | %9s | %9s | %16s | %19s |\n' "$@"; }
echo "Whole process, median of $runs runs, threshold $threshold, secret $secret; times in µs."
echo "Ratio = quorvane time / peer time (below 1: quorvane is faster)."
echo
row task quorvane ssss gfshare "quorvane / ssss" "quorvane / gfshare"
printf '|%s|%s|%s|%s|%s|%s|\n' ------------------------ ----------- ----------- ----------- ------------------ ---------------------
for shares in 5 16 64 255; do
    # One assignment each, so that a failed check stops the script.
    q=$(timed fresh_q quorvane_deal quorvane_recover q.out "$shares" "$threshold")
    s=$(timed nothing ssss_deal ssss_recover s.out "$shares" "$threshold")
    g=$(timed fresh_g gfshare_deal gfshare_recover g.out "$shares" "$threshold")
    read -r qd qr <<<"$q"
    read -r sd sr <<<"$s"
    read -r gd gr <<<"$g"
    row "deal $shares shares" "$qd" "$sd" "$gd" "$(ratio "$qd" "$sd")" "$(ratio "$qd" "$gd")"
    row "recover from $shares" "$qr" "$sr" "$gr" "$(ratio "$qr" "$sr")" "$(ratio "$qr" "$gr")"
done

echo
echo "In-process figures of the library (Google Benchmark, bench/):"
for bench in dealing_bench recovery_bench; do
    "$build/bench/$bench" --benchmark_min_time=0.2 2>/dev/null | grep -v '^-*$'
    echo
done

if ! $plot; then
    echo "Run with --plot to redraw bench/recovery.png."
    exit 0
fi

# Recovery time against share count: deal with threshold 3 (the count itself below 3), hand every
# file to the tool, median of a few runs per count; beside it solveInternal in-process.
runs=${PLOT_RUNS:-15}
counts=(2 3 4 5 6 8 10 12 16 20 24 32 40 48 64 80 96 112 128 160 192 224 255)
data=$work/recovery.dat
echo "# shares quorvane gfcombine ssss-combine (ms) solveInternal (µs)" >"$data"
"$build/bench/recovery_curve" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    sed -n 's|^"BM_SolveShares/\([0-9]*\)",[0-9]*,\([0-9.e+-]*\),.*|\1 \2|p' >"$work/library.dat"
for n in "${counts[@]}"; do
    t=$((n < threshold ? n : threshold))
    fresh_q && quorvane_deal "$n" "$t" && fresh_g && gfshare_deal "$n" "$t" && ssss_deal "$n" "$t"
    q=$(median_us nothing quorvane_recover "$n" "$t") && check quorvane_recover q.out
    g=$(median_us nothing gfshare_recover "$n" "$t") && check gfshare_recover g.out
    s=$(median_us nothing ssss_recover "$n" "$t") && check ssss_recover s.out
    l=$(awk -v n="$n" '$1 == n { print $2 }' "$work/library.dat")
    awk -v n="$n" -v q="$q" -v g="$g" -v s="$s" -v l="$l" \
        'BEGIN { printf "%d %.3f %.3f %.3f %s\n", n, q / 1000, g / 1000, s / 1000, l }' >>"$data"
done

gnuplot <<PLOT
set terminal pngcairo size 800,480 font ",10"
set output "bench/recovery.png"
set title "Recovering a secret dealt with threshold 3 from every share file (whole process, median of $runs)"
set xlabel "share files given"
set ylabel "whole process (ms)"
set y2label "solveInternal in-process (µs)"
set xrange [0:260]
set yrange [0:*]
set y2range [0:*]
set ytics nomirror
set y2tics
set key top left
set grid
plot "$data" using 1:2 with linespoints title "quorvane recover", \
     "$data" using 1:3 with linespoints title "gfcombine", \
     "$data" using 1:4 with linespoints title "ssss-combine (reads the first 3)", \
     "$data" using 1:5 axes x1y2 with linespoints dashtype 2 title "solveInternal in-process (right axis)"
PLOT
echo
echo "Plot of recovery time against share count: bench/recovery.png"

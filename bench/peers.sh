#!/usr/bin/env bash
# quorvane against the secret-sharing tools a user would otherwise pick, Debian's ssss and
# libgfshare-bin: the same secret dealt with threshold 3 into 5 and into 255 shares (the most that
# gfsplit allows) and recovered again, each timed as a whole process, median of RUNS runs (15).
# Then the library's in-process figures from bench/, and a plot of recovery time against share
# count for 2 to 255 shares (bench/recovery.png, gnuplot).
#
# Recovery is handed every share file. ssss-combine reads only the first THRESHOLD shares it is
# given; quorvane and gfcombine use all of them (quorvane checks that they agree).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
need_packages "${BUILD_PACKAGES[@]}" ssss libgfshare-bin gnuplot-nox

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
tool=$PWD/$build/tools/quorvane
runs=${RUNS:-15}
secret=1234567890
threshold=3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "$secret" >"$work/secret.txt"
printf '%s' "$secret" >"$work/secret.bin"

# Median wall time in microseconds of `eval "$2"` over `runs` runs, `eval "$1"` before each run
# (untimed). The clock is bash's own, so no process is started to read it.
median_us() {
    local setup=$1 command=$2 times=() i start end
    for ((i = 0; i < runs; i++)); do
        eval "$setup"
        start=${EPOCHREALTIME/./}
        eval "$command"
        end=${EPOCHREALTIME/./}
        times+=($((end - start)))
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

# The commands of one tool for n shares; each also checks once that the secret comes back.
fresh() { rm -rf "$work/$1" && mkdir "$work/$1"; }
quorvane_deal="\"$tool\" deal $secret --shares \$n --threshold $threshold --prefix \"$work/q/\" >/dev/null"
quorvane_recover="\"$tool\" recover \"$work\"/q/share-*.txt >\"$work/q.out\""
ssss_deal="ssss-split -t $threshold -n \$n -q <\"$work/secret.txt\" >\"$work/s.txt\" 2>/dev/null"
ssss_recover="ssss-combine -t $threshold -q <\"$work/s.txt\" 2>\"$work/s.out\""
gfshare_deal="gfsplit -n $threshold -m \$n \"$work/secret.bin\" \"$work/g/share\""
gfshare_recover="gfcombine -o \"$work/g.out\" \"$work\"/g/share.*"

check() {
    grep -q "$secret" "$work/$2" || { echo "$1 did not recover the secret" >&2; exit 1; }
}

# time_tool NAME N: deal and recovery times of one tool, "deal recover" in microseconds.
time_tool() {
    local name=$1 deal recover d r
    n=$2
    deal=${name}_deal
    recover=${name}_recover
    case $name in
        quorvane) d=$(median_us "fresh q" "${!deal}"); r=$(median_us "" "${!recover}"); check "$name" q.out ;;
        ssss) d=$(median_us "" "${!deal}"); r=$(median_us "" "${!recover}"); check "$name" s.out ;;
        gfshare) d=$(median_us "fresh g" "${!deal}"); r=$(median_us "" "${!recover}"); check "$name" g.out ;;
    esac
    echo "$d $r"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "Whole process, median of $runs runs, threshold $threshold, secret $secret; times in µs."
echo "Ratio = quorvane time / peer time (below 1: quorvane is faster)."
echo
printf '| %-22s | %9s | %9s | %9s | %16s | %19s |\n' task quorvane ssss gfshare "quorvane / ssss" "quorvane / gfshare"
printf '|%s|%s|%s|%s|%s|%s|\n' ------------------------ ----------- ----------- ----------- ------------------ ---------------------
for shares in 5 255; do
    read -r qd qr <<<"$(time_tool quorvane "$shares")"
    read -r sd sr <<<"$(time_tool ssss "$shares")"
    read -r gd gr <<<"$(time_tool gfshare "$shares")"
    printf '| %-22s | %9s | %9s | %9s | %16s | %19s |\n' "deal $shares shares" "$qd" "$sd" "$gd" "$(ratio "$qd" "$sd")" "$(ratio "$qd" "$gd")"
    printf '| %-22s | %9s | %9s | %9s | %16s | %19s |\n' "recover from $shares" "$qr" "$sr" "$gr" "$(ratio "$qr" "$sr")" "$(ratio "$qr" "$gr")"
done

echo
echo "In-process figures of the library (Google Benchmark, bench/):"
for bench in dealing_bench recovery_bench; do
    "$build/bench/$bench" --benchmark_min_time=0.2 2>/dev/null | grep -v '^-*$'
    echo
done

# Recovery time against share count: deal with threshold 3 (the count itself below 3), hand every
# file to the tool, median of a few runs per count; beside it solveInternal in-process.
plot_runs=${PLOT_RUNS:-15}
counts=(2 3 4 5 6 8 10 12 16 20 24 32 40 48 64 80 96 112 128 160 192 224 255)
data=$work/recovery.dat
echo "# shares quorvane gfcombine ssss-combine (ms) solveInternal (µs)" >"$data"
"$build/bench/recovery_curve" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null |
    sed -n 's|^"BM_SolveShares/\([0-9]*\)",[0-9]*,\([0-9.e+-]*\),.*|\1 \2|p' >"$work/library.dat"
saved_runs=$runs saved_threshold=$threshold
runs=$plot_runs
for n in "${counts[@]}"; do
    threshold=$((n < saved_threshold ? n : saved_threshold))
    quorvane_deal="\"$tool\" deal $secret --shares $n --threshold $threshold --prefix \"$work/q/\" >/dev/null"
    ssss_deal="ssss-split -t $threshold -n $n -q <\"$work/secret.txt\" >\"$work/s.txt\" 2>/dev/null"
    ssss_recover="ssss-combine -t $threshold -q <\"$work/s.txt\" 2>\"$work/s.out\""
    gfshare_deal="gfsplit -n $threshold -m $n \"$work/secret.bin\" \"$work/g/share\""
    fresh q && eval "$quorvane_deal" && fresh g && eval "$gfshare_deal" && eval "$ssss_deal"
    q=$(median_us "" "$quorvane_recover") && check quorvane q.out
    g=$(median_us "" "$gfshare_recover") && check gfcombine g.out
    s=$(median_us "" "$ssss_recover") && check ssss-combine s.out
    l=$(awk -v n="$n" '$1 == n { print $2 }' "$work/library.dat")
    awk -v n="$n" -v q="$q" -v g="$g" -v s="$s" -v l="$l" \
        'BEGIN { printf "%d %.3f %.3f %.3f %s\n", n, q / 1000, g / 1000, s / 1000, l }' >>"$data"
done
runs=$saved_runs threshold=$saved_threshold

gnuplot <<PLOT
set terminal pngcairo size 800,480 font ",10"
set output "bench/recovery.png"
set title "Recovering a secret dealt with threshold 3 from every share file (whole process, median of $plot_runs)"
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

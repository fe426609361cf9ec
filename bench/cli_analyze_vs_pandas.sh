#!/usr/bin/env bash
# sonodesk-cli analyze (hourly intervals, day-evening-night, events) against pandas read_csv +
# numpy doing the same on the same CSV of LINES lines (default 10,000,000), in the same run:
# wall time and peak resident memory of each, and the tables of both, which must be the same.
# Both use the same definitions: each reading stands for the time to the next one, at most the
# nominal interval (the median spacing); LN is the highest level that, with those above it,
# stands for at least N % of the time. Needs python3-pandas (Debian), which the benchmark
# installs when missing; not part of CI.
#   bench/cli_analyze_vs_pandas.sh [BUILD_DIR] [LINES]
set -euo pipefail
build=${1:-build}
lines=${2:-10000000}
cli=$build/sonodesk-cli
[ -x "$cli" ] || { echo "build sonodesk-cli first ($cli)" >&2; exit 1; }
if ! /usr/bin/python3 -c 'import pandas, numpy' 2>/dev/null || [ ! -x /usr/bin/time ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq python3-pandas python3-numpy time
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
csv=$work/survey.csv
# A survey at one reading a second as the application writes it (US locale): date, time, level;
# a loud pass of 20 s (80 dB or more) every 10 minutes.
awk -v n="$lines" 'BEGIN {
  srand(410); t = 0; day = 1; month = 1;
  for (i = 0; i < n; i++) {
    s = t % 86400; d = int(t / 86400);
    level = 45 + 20 * rand() + (i % 600 < 20 ? 35 + 10 * rand() : 0);
    printf "%02d/%02d/26,%02d:%02d:%02d,%.1f\r\n", 1 + int(d / 28), 1 + d % 28,
      int(s / 3600), int(s % 3600 / 60), s % 60, level;
    t++;
  }
}' > "$csv"
echo "file: $(wc -l < "$csv") lines, $(du -h "$csv" | cut -f1)"

cat > "$work/analyze.py" <<'PY'
import math
import sys
import numpy as np
import pandas as pd

table = sys.argv[2]
df = pd.read_csv(sys.argv[1], header=None, names=["date", "time", "level"])
t = pd.to_datetime(df["date"] + " " + df["time"], format="%m/%d/%y %H:%M:%S")
ms = t.to_numpy().astype("datetime64[ms]").astype(np.int64)
L = df["level"].to_numpy(dtype=np.float64)
order = np.argsort(ms, kind="stable")
ms, L = ms[order], L[order]
gaps = np.diff(ms)
positive = np.sort(gaps[gaps > 0])
nominal = positive[(len(positive) - 1) // 2] if len(positive) else 1000
span = np.append(np.minimum(gaps, nominal), nominal)
has = ~np.isnan(L)
w = np.where(has, span, 0)
E = np.where(has, 10 ** (np.where(has, L, 0) / 10), 0.0)

def f1(v):
    if v is None or not math.isfinite(v):
        return ""
    tenths = math.floor(abs(v) * 10 + 0.5)
    return ("-" if v < 0 else "") + f"{tenths // 10}.{tenths % 10}"

def iso(m):
    return pd.Timestamp(int(m), unit="ms").strftime("%Y-%m-%dT%H:%M:%S")

def laeq(e, tw):
    return 10 * math.log10(e / tw) if tw > 0 else None

def ln(levels, weights, n):
    # Highest level first: the first whose running time reaches n % of the total.
    if len(levels) == 0:
        return None
    o = np.argsort(-levels, kind="stable")
    run = np.cumsum(weights[o])
    if run[-1] <= 0:
        return None
    return levels[o][np.argmax(run * 100 >= n * run[-1])]

if table == "intervals":
    print("start,end,laeq,lmax,lmin,l10,l50,l90,measured_s")
    key = ms // 3600000
    bounds = np.flatnonzero(np.diff(key)) + 1
    for lo, hi in zip(np.r_[0, bounds], np.r_[bounds, len(ms)]):
        h = has[lo:hi]
        lv, wt = L[lo:hi][h], w[lo:hi][h]
        tw = wt.sum()
        a = key[lo] * 3600000
        row = [iso(a), iso(a + 3600000), f1(laeq(E[lo:hi].dot(span[lo:hi]), tw))]
        row += [f1(lv.max()) if len(lv) else "", f1(lv.min()) if len(lv) else ""]
        row += [f1(ln(lv, wt, n)) for n in (10, 50, 90)] + [f1(tw / 1000)]
        print(",".join(row))
elif table == "periods":
    print("date,ld,le,ln,lden,day_s,evening_s,night_s")
    minute = (ms % 86400000) // 60000
    period = np.where((minute >= 420) & (minute < 1140), 0,
                      np.where((minute >= 1140) & (minute < 1380), 1, 2))
    date = ms // 86400000 - ((period == 2) & (minute < 420))
    hours, penalty = (12, 4, 8), (0, 5, 10)
    first = date.min()
    key = (date - first) * 3 + period
    es = np.bincount(key, weights=E * span)
    ts = np.bincount(key, weights=w)
    counted = np.bincount(key, weights=has.astype(np.float64))
    def row(e, tw):
        ls = [laeq(e[p], tw[p]) for p in range(3)]
        den = None
        if all(l is not None for l in ls):
            den = 10 * math.log10(sum(hours[p] * 10 ** ((ls[p] + penalty[p]) / 10)
                                      for p in range(3)) / 24)
        return [f1(l) for l in ls] + [f1(den)] + [f1(x / 1000) for x in tw]
    days = (len(es) + 2) // 3
    es, ts, counted = (np.resize(np.r_[a, np.zeros(3 * days - len(a))], (days, 3))
                       for a in (es, ts, counted))
    for d in range(days):
        if counted[d].sum() == 0:
            continue
        day = pd.Timestamp(int(first + d) * 86400000, unit="ms").strftime("%Y-%m-%d")
        print(",".join([day] + row(es[d], ts[d])))
    print(",".join(["all"] + row(es.sum(axis=0), ts.sum(axis=0))))
elif table == "events":
    level, minimum = (float(x) for x in sys.argv[3].split(":"))
    print("start,end,duration_s,lmax,lmax_time,laeq,sel")
    above = has & (L >= level)
    joined = np.r_[False, above[:-1] & above[1:] & (gaps <= nominal + 1)]
    first = np.flatnonzero(above & ~joined)
    last = np.flatnonzero(above & ~np.r_[joined[1:], False])
    energy = np.cumsum(np.r_[0, E * w])
    time = np.cumsum(np.r_[0, w])
    for a, b in zip(first, last):
        end = ms[b] + span[b]
        if end - ms[a] < minimum * 1000:
            continue
        k = a + int(np.argmax(L[a:b + 1]))
        tw = time[b + 1] - time[a]
        eq = laeq(energy[b + 1] - energy[a], tw)
        print(",".join([iso(ms[a]), iso(end), f1((end - ms[a]) / 1000), f1(L[k]), iso(ms[k]),
                        f1(eq), f1(eq + 10 * math.log10(tw / 1000))]))
PY

run() {  # label, output file, command...: "label: S s, M MB"
  local label=$1 out=$2; shift 2
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" > "$out"
  read -r secs kib < "$work/time"
  echo "$label: $secs s, $((kib / 1024)) MB peak resident"
}
status=0
for table in intervals periods events; do
  case $table in
    intervals) ours=(--intervals 1h); theirs=(intervals) ;;
    periods) ours=(--periods); theirs=(periods) ;;
    events) ours=(--events 80:10); theirs=(events 80:10) ;;
  esac
  run "sonodesk-cli analyze ${ours[*]}" "$work/ours-$table" \
    env LC_ALL=en_US.UTF-8 "$cli" analyze "$csv" "${ours[@]}"
  run "pandas + numpy $table" "$work/theirs-$table" /usr/bin/python3 "$work/analyze.py" "$csv" \
    "${theirs[@]}"
  if cmp -s "$work/ours-$table" "$work/theirs-$table"; then
    echo "  the same $(($(wc -l < "$work/ours-$table") - 1)) rows; the first:"
    sed -n 2p "$work/ours-$table"
  else
    echo "  the tables differ:"; diff "$work/ours-$table" "$work/theirs-$table" | head -5
    status=1
  fi
done
exit $status

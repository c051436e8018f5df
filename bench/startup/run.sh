#!/usr/bin/env bash
# Start-up time: from exec until the page reports its first screen rendered
# (DRAVO_EXIT_WHEN_READY=1 makes the program quit then), against WebKitGTK's MiniBrowser loading
# a static page and exiting after the load. Runs alternate; prints the medians and their ratio.
#   bash bench/startup/run.sh [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-15}
dravo="${DRAVO_BINARY:-$root/build/dravo}"
mini=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
work=$(mktemp -d)
trap 'rm -rf "$work" 2>/dev/null; [ -n "${xpid:-}" ] && kill "$xpid" 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ]; then
  n=$((200 + RANDOM % 100))
  Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  xpid=$!
  export DISPLAY=":$n"
  sleep 1
fi
export HOME="$work/home"
mkdir -p "$HOME"
cat > "$work/static.html" <<'HTML'
<!doctype html><html><head><meta charset="utf-8"><title>Static</title></head>
<body><div id="root">Loading…</div></body></html>
HTML

now_ms() { date +%s%3N; }
time_dravo() {
  local t0 t1
  t0=$(now_ms)
  DRAVO_EXIT_WHEN_READY=1 timeout 30 "$dravo" >/dev/null 2>&1
  t1=$(now_ms)
  echo $((t1 - t0))
}
time_mini() {
  local t0 t1
  t0=$(now_ms)
  timeout 30 "$mini" --exit-after-load "file://$work/static.html" >/dev/null 2>&1
  t1=$(now_ms)
  echo $((t1 - t0))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2)}'; }

time_dravo >/dev/null; time_mini >/dev/null  # warm the caches
: > "$work/d"; : > "$work/m"
for ((i = 0; i < rounds; i++)); do
  time_dravo >> "$work/d"
  time_mini >> "$work/m"
done
d=$(median < "$work/d"); m=$(median < "$work/m")
# What the page loads before its first screen: the entry script and style sheet named by index.html
# (formulas, diagrams, exports, the bibliography readers and the like come in chunks of their own).
dist="$root/build/page_dist"
if [ -f "$dist/index.html" ]; then
  for asset in $(grep -oE '(src|href)="/assets/[^"]+\.(js|css)"' "$dist/index.html" | sed -E 's/.*="\/(.*)"/\1/'); do
    printf 'start-up %s: %d bytes (%d gzipped)\n' "$asset" "$(stat -c %s "$dist/$asset")" "$(gzip -c "$dist/$asset" | wc -c)"
  done
fi
echo "dravo median ${d} ms, MiniBrowser median ${m} ms over ${rounds} alternating runs"
awk -v d="$d" -v m="$m" 'BEGIN {printf "ratio dravo/MiniBrowser: %.2f\n", d / m}'

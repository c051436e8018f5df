#!/usr/bin/env python3
"""Vault benchmarks: search and listing against ripgrep, fd and find on the same synthetic vault,
the 10 MB save_image_bytes call through the dispatcher, and the watcher's latency and batching.
Every ratio compares commands measured in the same run, alternating, as medians.

    bench.py --invoke build/dravo-invoke --vault /tmp/dravo-bench-vault [--runs 7] [--queries SET] [what ...]

what: search list image watch (all by default). Generate the vault first with gen_vault.py.
--queries non-ascii: the searches for a vault where every note holds non-ASCII text
(gen_vault.py --non-ascii): rare and common words, ASCII and not, with and without case.
"""
import argparse
import json
import os
import random
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(cmd, stdin_path=None):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    t = time.perf_counter()
    subprocess.run(cmd, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - t


def alternate(commands, runs):
    """Runs each command once per round, in a rotating order; returns the median per name."""
    names = list(commands)
    for name in names:  # warm the page cache
        timed(commands[name])
    times = {n: [] for n in names}
    for r in range(runs):
        order = names[r % len(names):] + names[: r % len(names)]
        for name in order:
            times[name].append(timed(commands[name]))
    return {n: statistics.median(v) for n, v in times.items()}


def report(title, medians, anchor):
    print(f"\n{title}")
    for name, t in medians.items():
        print(f"  {name:34s} {t * 1000:9.1f} ms   {t / medians[anchor]:5.2f}x {anchor}")


QUERIES = {
    "default": (("needle", True), ("System", False), ("Übergröße", False)),
    "non-ascii": (("needle", True), ("needle", False), ("Übergröße", True), ("Übergröße", False),
                  ("σοφία", False), ("ΟΔΟΣ", False), ("İstanbul", False), ("System", False)),
    # A common word, a rare one, and non-ASCII words, each with and without case.
    "non-ascii-full": tuple((q, cs) for q in ("system", "needle", "Übergröße", "Σ", "İ") for cs in (True, False)),
}


def bench_search(invoke, vault, runs, queries):
    rg_walk = ["--no-ignore", "-g", "*.md", "-g", "!node_modules/", "-g", "!assets/", "-F", "-n", "--column"]
    for query, cs in queries:
        args = json.dumps({"vaultPath": vault, "query": query, "caseSensitive": cs})
        case = [] if cs else ["-i"]
        medians = alternate({
            "dravo search_vault": [invoke, "search_vault", args],
            "rg --sort path (1 thread)": ["rg", "--sort", "path", *rg_walk, *case, query, vault],
            "rg (parallel)": ["rg", *rg_walk, *case, query, vault],
        }, runs)
        out = subprocess.run([invoke, "search_vault", args], capture_output=True, text=True).stdout
        files = json.loads(out)
        n = sum(len(f["matches"]) for f in files)
        report(f"search '{query}' caseSensitive={cs}: {len(files)} files, {n} matches", medians,
               "rg --sort path (1 thread)")
        print(f"  {'':34s} {'':9s}      {medians['dravo search_vault'] / medians['rg (parallel)']:5.2f}x rg (parallel)")


def bench_list(invoke, vault, runs):
    medians = alternate({
        "dravo list_vault": [invoke, "list_vault", json.dumps({"path": vault})],
        "fdfind -u -e md": ["fdfind", "-u", "-e", "md", ".", vault],
        "find -name '*.md'": ["find", vault, "-name", "*.md"],
    }, runs)
    report("list_vault", medians, "fdfind -u -e md")


def peak_rss_kb(cmd, stdin_path):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdin=open(stdin_path, "rb"),
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True).stderr
    return int(out.strip().splitlines()[-1])


def bench_image(invoke, runs):
    rng = random.Random(1)
    payload = bytes(rng.getrandbits(8) for _ in range(10 * 1024 * 1024))
    with tempfile.TemporaryDirectory() as tmp:
        vault = os.path.join(tmp, "v")
        os.mkdir(vault)
        big = os.path.join(tmp, "save.json")
        with open(big, "w") as f:
            f.write('{"data":[' + ",".join(map(str, payload)) + '],"fileName":"p.png","vaultPath":'
                    + json.dumps(vault) + "}")
        # A call that reads a tiny argument text: the process's own start and size.
        base = os.path.join(tmp, "base.json")
        with open(base, "w") as f:
            f.write('{"path":' + json.dumps(os.path.join(tmp, "none")) + '}')
        save, read = [], []
        for _ in range(runs):
            save.append(timed([invoke, "save_image_bytes", "-"], big))
            read.append(timed([invoke, "read_file", "-"], base))
            shutil.rmtree(os.path.join(vault, "assets"))
        json_mb = os.path.getsize(big) / 1e6
        t_save, t_base = statistics.median(save), statistics.median(read)
        rss_save = peak_rss_kb([invoke, "save_image_bytes", "-"], big)
        rss_base = peak_rss_kb([invoke, "read_file", "-"], base)
        # dravo-invoke holds the argument text itself (in the window, the web view's message does).
        extra = rss_save - rss_base - os.path.getsize(big) / 1024
        print(f"\nsave_image_bytes, 10 MiB payload ({json_mb:.1f} MB of JSON)")
        print(f"  whole call {t_save * 1000:.0f} ms; a call with tiny arguments {t_base * 1000:.0f} ms")
        print(f"  read stdin + decode + write: {json_mb / max(t_save - t_base, 1e-6):.0f} MB/s of JSON")
        print(f"  peak RSS {rss_save / 1024:.1f} MiB, tiny call {rss_base / 1024:.1f} MiB;"
              f" beyond the argument text {extra / 1024:.1f} MiB = {extra / 10240:.2f}x the payload")


class Watch:
    def __init__(self, invoke, vault):
        self.proc = subprocess.Popen([invoke, "--watch", vault], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)
        self.pending = b""
        answer = []
        while not answer:
            answer = self.read_lines(5.0)
        assert answer[0][1] is None, answer

    def read_lines(self, wait):
        """Complete lines that arrive within `wait` seconds (unbuffered: select must see them)."""
        ready, _, _ = select.select([self.proc.stdout], [], [], wait)
        if not ready:
            return None
        t = time.perf_counter()
        self.pending += os.read(self.proc.stdout.fileno(), 1 << 20)
        *complete, self.pending = self.pending.split(b"\n")
        return [(t, json.loads(line)) for line in complete]

    def lines(self, quiet):
        """Event lines until `quiet` seconds pass without one, each with its arrival time."""
        out = []
        while True:
            got = self.read_lines(quiet)
            if got is None:
                return out
            out.extend(got)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(5)


def bench_watch(invoke, runs):
    with tempfile.TemporaryDirectory() as vault:
        w = Watch(invoke, vault)
        latencies = []
        for i in range(runs):
            path = os.path.join(vault, f"n{i}.md")
            for _ in range(3):
                with open(path, "w") as f:
                    f.write("x" * 1000)
            last = time.perf_counter()
            events = w.lines(1.5)
            md = [t for t, e in events if e["event"] == "md-changed"]
            latencies.append(md[0] - last)
        print(f"\nwatcher: last write to md-changed, median of {runs}: {statistics.median(latencies) * 1000:.0f} ms"
              f" (min {min(latencies) * 1000:.0f}, max {max(latencies) * 1000:.0f})")

        burst = os.path.join(vault, "burst")
        t = time.perf_counter()
        os.makedirs(burst)
        for i in range(10000):
            with open(os.path.join(burst, f"f{i:05d}.md"), "w") as f:
                f.write("x")
        took = time.perf_counter() - t
        events = w.lines(3.0)
        batches = sum(1 for _, e in events if e["event"] == "vault-changed")
        reported = {p for _, e in events if e["event"] == "md-changed" for p in e["payload"]}
        print(f"watcher: burst of 10,000 creations in {took:.2f} s -> {batches} batches,"
              f" {len(reported)} distinct Markdown paths reported")
        w.close()
        err = w.proc.stderr.read().decode()
        if err:
            print("  stderr: " + err.strip().replace("\n", "\n  stderr: "))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--invoke", required=True)
    ap.add_argument("--vault", default="/tmp/dravo-bench-vault")
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--queries", choices=sorted(QUERIES), default="default")
    ap.add_argument("what", nargs="*", default=["search", "list", "image", "watch"])
    a = ap.parse_args()
    invoke = os.path.abspath(a.invoke)
    if "search" in a.what:
        bench_search(invoke, a.vault, a.runs, QUERIES[a.queries])
    if "list" in a.what:
        bench_list(invoke, a.vault, a.runs)
    if "image" in a.what:
        bench_image(invoke, a.runs)
    if "watch" in a.what:
        bench_watch(invoke, a.runs)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Cross-checks search_vault against a straightforward reading of its rules in Python (whose
str.lower() is the full Unicode mapping with the final-sigma rule), on a vault and a few queries.

    check_search.py --invoke build/dravo-invoke --vault DIR [QUERY ...]
"""
import argparse
import json
import os
import subprocess


def utf16(s):
    return len(s.encode("utf-16-le")) // 2


def lines_of(text):
    parts = text.split("\n")
    last = parts.pop()  # text after the last line feed: a line only when not empty
    lines = [p[:-1] if p.endswith("\r") else p for p in parts]
    return lines + [last] if last else lines


def search_file(path, name, query, cs):
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8")
    except (OSError, UnicodeDecodeError):
        return None
    needle = query if cs else query.lower()
    matches = []
    for n, line in enumerate(lines_of(text), 1):
        hay = line if cs else line.lower()
        # owner[k]: the stored character that lowered character k came from
        owner = list(range(len(line))) if cs else [i for i, c in enumerate(line) for _ in c.lower()]
        owner.append(len(line))
        i = hay.find(needle)
        while i >= 0:
            # A match beginning or ending inside one character's expansion covers that character.
            start, last = owner[i], owner[i + len(needle) - 1]
            matches.append({"file_path": path, "file_name": name, "line_number": n, "line_text": line,
                            "match_start": utf16(line[:start]), "match_end": utf16(line[:last + 1])})
            i = hay.find(needle, i + len(needle))
    return {"file_path": path, "file_name": name, "matches": matches} if matches else None


def walk(folder, query, cs, out):
    for e in os.scandir(folder):
        if e.is_dir():
            if not (e.name.startswith(".") or e.name in ("assets", "node_modules")):
                walk(e.path, query, cs, out)
        elif e.name.rpartition(".")[2] == "md" and e.name.rfind(".") > 0:
            r = search_file(e.path, e.name, query, cs)
            if r is not None:
                out.append(r)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--invoke", required=True)
    ap.add_argument("--vault", required=True)
    ap.add_argument("queries", nargs="*", default=["system", "System", "Σ", "σοφία", "k", "ΟΔΟΣ", "é", "i"])
    a = ap.parse_args()
    for query in a.queries:
        for cs in (True, False):
            expected = []
            walk(a.vault, query, cs, expected)
            got = json.loads(subprocess.run([a.invoke, "search_vault", json.dumps(
                {"vaultPath": a.vault, "query": query, "caseSensitive": cs})], capture_output=True).stdout)
            ok = got == expected
            print(f"{'ok ' if ok else 'BAD'} {query!r} caseSensitive={cs}: {len(expected)} files")


if __name__ == "__main__":
    main()

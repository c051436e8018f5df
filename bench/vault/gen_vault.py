#!/usr/bin/env python3
"""Writes a deterministic synthetic vault for the vault benchmarks.

About 20,000 Markdown files in nested folders (a few hundred MB), some of them with non-ASCII
text, plus an "assets" folder of images, a "node_modules" folder and a ".git" folder that the
search must skip. The same seed always gives the same tree and bytes.

    gen_vault.py DEST [--files N] [--seed S] [--non-ascii]

--non-ascii: every note holds non-ASCII text: half of its paragraphs are a third in other
languages (Greek with final sigma, Cyrillic, German with ß/ẞ, Turkish dotted and dotless I,
accents, CJK, emoji, astral letters), about 10 KB a note (10,000 notes make about 100 MB);
one note in 397 holds a byte that is not UTF-8.
"""
import argparse
import os
import random
import shutil

WORDS = ("system note vault editor markdown paragraph heading list table formula diagram "
         "citation reference library folder document section chapter result method data "
         "analysis figure value sample model theory review draft summary context example").split()
NON_ASCII = ["café", "naïve", "Übergröße", "ΟΔΟΣ", "σοφία", "İstanbul", "Ǆemal", "日本語", "😀", "Kelvin K"]
# Words of notes written in other languages, for --non-ascii: a third of their words.
FOREIGN = ("λόγος σύστημα ΣΥΣΤΗΜΑ ἀρχή θεωρία Ωμέγα δεδομένα ανάλυση система данных Анализ модель "
           "Größe Straße GROẞ Fußnote über Ärger öffentlich ılık İzmir şehir çalışma ĞÜŞ "
           "café résumé École français naïveté 東京 研究 データ 😀 𝔘nicode ǅ").split()


def paragraph(rng: random.Random, non_ascii: bool, foreign: bool = False) -> str:
    words = [rng.choice(FOREIGN if foreign and rng.random() < 0.33 else WORDS)
             for _ in range(rng.randint(40, 160))]
    if non_ascii:
        for _ in range(rng.randint(1, 4)):
            words.insert(rng.randrange(len(words)), rng.choice(NON_ASCII))
    if rng.random() < 0.02:
        words.insert(rng.randrange(len(words)), "needle")
    if rng.random() < 0.2:
        words[0] = words[0].capitalize()
    text = " ".join(words)
    # Wrap at about 80 columns like a hand-written note.
    lines, line = [], []
    for w in text.split(" "):
        line.append(w)
        if sum(len(x) + 1 for x in line) > 80:
            lines.append(" ".join(line))
            line = []
    if line:
        lines.append(" ".join(line))
    return "\n".join(lines)


def main() -> None:
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--non-ascii", action="store_true")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    if os.path.exists(args.dest):
        shutil.rmtree(args.dest)
    pool_ascii = [paragraph(rng, False) for _ in range(3000)]
    pool_mixed = [paragraph(rng, True, args.non_ascii) for _ in range(600)]
    total = 0
    for i in range(args.files):
        depth = rng.randint(0, 4)
        parts = [f"area-{rng.randrange(8)}"] + [f"topic-{rng.randrange(12)}" for _ in range(depth)]
        folder = os.path.join(args.dest, *parts[: depth + 1]) if depth else os.path.join(args.dest, parts[0])
        os.makedirs(folder, exist_ok=True)
        mixed = args.non_ascii or rng.random() < 0.25
        paras = [f"# Note {i}"]
        sizes = [1_500, 6_000, 11_000, 22_000] if args.non_ascii else [2_000, 8_000, 15_000, 30_000]
        target = rng.choice(sizes)
        size = 0
        while size < target:
            first = args.non_ascii and len(paras) == 1  # the first paragraph: every note has some
            p = rng.choice(pool_mixed if first or (mixed and rng.random() < 0.5) else pool_ascii)
            paras.append(p)
            size += len(p)
        text = "\n\n".join(paras) + "\n"
        if rng.random() < 0.1:
            text = text.replace("\n", "\r\n")
        data = text.encode()
        if args.non_ascii and i % 397 == 0:
            # A few notes hold a byte that is not UTF-8, somewhere: the search skips them whole.
            at = rng.randrange(len(data))
            data = data[:at] + b"\xff" + data[at:]
        with open(os.path.join(folder, f"note-{i:05d}.md"), "wb") as f:
            f.write(data)
        total += len(data)
    for sub, n in (("assets", 300), ("node_modules/pkg/docs", 500), (".git/objects", 500)):
        folder = os.path.join(args.dest, sub)
        os.makedirs(folder, exist_ok=True)
        for j in range(n):
            name = f"img-{j}.png" if sub == "assets" else f"f-{j}.md"
            with open(os.path.join(folder, name), "wb") as f:
                f.write(bytes(rng.getrandbits(8) for _ in range(2048)) if sub == "assets"
                        else (pool_ascii[j % len(pool_ascii)] + "\n").encode())
    print(f"{args.files} notes, {total / 1e6:.0f} MB of Markdown in {args.dest}")


if __name__ == "__main__":
    main()

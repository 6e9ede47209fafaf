#!/usr/bin/env python3
"""Checks the article texts of resources/articles/ against the dictionary's rules.

Usage: check_articles.py [--min-count N] FILE_OR_FOLDER...
Exits non-zero and lists every problem when a rule is broken.
"""
import argparse
import collections
import pathlib
import sys

TITLE_MAX = 50
BODY_MIN, BODY_MAX = 120, 800
PARAS_MIN, PARAS_MAX = 3, 6
GRAM = 6
MAX_SHARED = 0.30


def parse(path):
    """Yields (title, [paragraphs], line number) for each article of one file."""
    articles = []
    current = None
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip(" \t\r\u3000\ufeff")
        if not line:
            continue
        if raw.startswith("# "):
            current = (line[2:].strip(" \t\u3000"), [], number)
            articles.append(current)
        elif current is None:
            raise ValueError(f"{path}:{number}: paragraph before the first heading")
        else:
            current[1].append(line)
    return articles


def gbk_ok(text):
    try:
        text.encode("gbk")
        return True
    except UnicodeEncodeError:
        return False


def grams(text):
    return {text[i:i + GRAM] for i in range(len(text) - GRAM + 1)}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--min-count", type=int, default=0)
    ap.add_argument("paths", nargs="+")
    args = ap.parse_args()

    files = []
    for p in map(pathlib.Path, args.paths):
        files.extend(sorted(p.glob("*.txt")) if p.is_dir() else [p])

    problems = []
    entries = []  # (where, title, body)
    for f in files:
        try:
            arts = parse(f)
        except ValueError as e:
            problems.append(str(e))
            continue
        for title, paras, line in arts:
            where = f"{f.name}:{line} {title}"
            body = "".join(paras)
            if not 1 <= len(title) <= TITLE_MAX:
                problems.append(f"{where}: title length {len(title)}")
            if title.startswith("梦见"):
                problems.append(f"{where}: title starts with 梦见")
            if not BODY_MIN <= len(body) <= BODY_MAX:
                problems.append(f"{where}: body length {len(body)}")
            if not PARAS_MIN <= len(paras) <= PARAS_MAX:
                problems.append(f"{where}: {len(paras)} paragraphs")
            for text in [title] + paras:
                if not gbk_ok(text):
                    bad = "".join(sorted({c for c in text if not gbk_ok(c)}))
                    problems.append(f"{where}: not encodable in GBK: {bad!r}")
            entries.append((where, title, body))

    seen = {}
    for where, title, _ in entries:
        if title in seen:
            problems.append(f"{where}: title also at {seen[title]}")
        else:
            seen[title] = where

    # Pairs sharing too many 6-grams, through an inverted index of the grams.
    sets = [grams(body) for _, _, body in entries]
    postings = collections.defaultdict(list)
    for i, s in enumerate(sets):
        for g in s:
            postings[g].append(i)
    for i, s in enumerate(sets):
        shared = collections.Counter()
        for g in s:
            for j in postings[g]:
                if j > i:
                    shared[j] += 1
        for j, n in shared.items():
            smaller = min(len(s), len(sets[j])) or 1
            if n / smaller > MAX_SHARED:
                problems.append(f"{entries[i][0]} and {entries[j][0]}: "
                                f"{n / smaller:.0%} of 6-grams shared")

    if len(entries) < args.min_count:
        problems.append(f"{len(entries)} articles, fewer than {args.min_count}")

    for p in problems:
        print(p)
    print(f"{len(entries)} articles in {len(files)} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Share of typical dream searches (searches.txt) that find no title, as the program
searches: filler phrases stripped, then the rest anywhere in a title, letters ignoring case.
Alias titles (`# 掉牙 | 牙齿掉了`) are titles: each is a row of the list.

Usage: coverage.py [--searches FILE] [GIT_REVISION]
  GIT_REVISION  read the titles at this revision (default: the working tree)
  --searches    one search a line (default: searches.txt beside this script)
"""
import argparse
import pathlib
import re
import subprocess

FILLERS = ["梦见了", "梦见吃", "梦见被", "周公解梦", "周公", "解梦", "做梦", "梦见", "梦到", "解释", " "]
here = pathlib.Path(__file__).resolve().parent
root = here.parent.parent


def strip(keyword):
    for phrase in FILLERS:
        keyword = keyword.replace(phrase, "")
    return keyword


def headings(revision):
    texts = []
    if revision:
        names = subprocess.check_output(
            ["git", "-c", "core.quotePath=false", "ls-tree", "-r", "--name-only", revision,
             "resources/articles/"], cwd=root
        ).decode().split()
        texts = [subprocess.check_output(["git", "show", f"{revision}:{n}"], cwd=root).decode()
                 for n in names if n.endswith(".txt")]
    else:
        texts = [p.read_text(encoding="utf-8") for p in (root / "resources/articles").glob("*.txt")]
    # One list of titles per article: the main title, then its aliases.
    return [[t.strip() for t in h.split("|")]
            for text in texts for h in re.findall(r"^\s*# (.+)$", text, re.M)]


parser = argparse.ArgumentParser(description="Share of searches that find no title.")
parser.add_argument("revision", nargs="?", help="git revision (default: the working tree)")
parser.add_argument("--searches", type=pathlib.Path, metavar="FILE", default=here / "searches.txt",
                    help="one search a line (default: searches.txt beside this script)")
args = parser.parse_args()
searches = [l.strip() for l in args.searches.read_text(encoding="utf-8").splitlines() if l.strip()]
articles = headings(args.revision)
found = [t for titles in articles for t in titles]
missed = [q for q in searches if not any(strip(q).lower() in t.lower() for t in found)]
print(f"{len(articles)} articles, {len(found)} titles ({len(found) - len(articles)} aliases), "
      f"{len(searches)} searches, {len(missed)} find nothing "
      f"({100 * len(missed) / len(searches):.1f}%): {' '.join(missed)}")

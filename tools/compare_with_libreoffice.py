#!/usr/bin/env python3
"""Our pages against LibreOffice's, word by word and by place.

For every RTF file given (default: the shared corpus and the shipped
templates), LibreOffice converts it to PDF (one soffice call for all of them)
and `coriva-cli topdf` makes ours. pdftotext -bbox reads the words of both.
Per file the table shows:

  lo_words  words in LibreOffice's PDF
  found     share of them found in ours (as a multiset of words)
  placed    share found at a matching place: same page, the word's top-left
            corner within TOL points of LibreOffice's after one shift for the
            whole file (the median shift of the words that stand once in both)
  absol.    the same without any shift
  order     share found in reading order (longest common subsequence of the
            word sequences, pages joined)
  pages     our page count / LibreOffice's

Usage:
  tools/compare_with_libreoffice.py [--cli build/bin/coriva-cli]
      [--out bench/fidelity.txt] [--tol 6] [--keep DIR] [FILE.rtf ...]
"""
import argparse
import collections
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

WORD_RE = re.compile(
    r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*?)</word>')
PAGE_RE = re.compile(r'<page width="([\d.]+)" height="([\d.]+)">')


def read_words(pdf):
    """[(page, x, y, text)], page count; None when the PDF cannot be read."""
    try:
        out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True,
                             text=True, errors="replace", timeout=120).stdout
    except Exception:
        return None, 0
    words = []
    page = -1
    for line in out.splitlines():
        if PAGE_RE.search(line):
            page += 1
            continue
        m = WORD_RE.search(line)
        if m:
            words.append((page, float(m.group(1)), float(m.group(2)), html.unescape(m.group(5))))
    return words, page + 1


def lcs_len(a, b):
    """Length of the longest common subsequence (Hunt-Szymanski-like, by rows)."""
    if not a or not b:
        return 0
    positions = collections.defaultdict(list)
    for j, w in enumerate(b):
        positions[w].append(j)
    # patience-style LIS over matches, iterating b positions in reverse per a
    import bisect
    tails = []
    for w in a:
        for j in reversed(positions.get(w, ())):
            k = bisect.bisect_left(tails, j)
            if k == len(tails):
                tails.append(j)
            else:
                tails[k] = j
    return len(tails)


def compare(lo, ours, tol):
    lo_texts = [w[3] for w in lo]
    our_texts = [w[3] for w in ours]
    n = len(lo_texts)
    if n == 0:
        return dict(found=1.0, placed=1.0, absolute=1.0, order=1.0)
    c_lo = collections.Counter(lo_texts)
    c_our = collections.Counter(our_texts)
    found = sum(min(c, c_our[w]) for w, c in c_lo.items())
    by_text = collections.defaultdict(list)
    for i, w in enumerate(ours):
        by_text[w[3]].append(i)
    placed_abs = place(lo, ours, by_text, 0.0, 0.0, tol)
    # one offset for the whole file: the median shift of the words that
    # stand once in both (a first word that moved alone does not move the rest)
    lo_once = {t for t, c in c_lo.items() if c == 1 and c_our[t] == 1}
    shifts = [(ours[by_text[w[3]][0]][1] - w[1], ours[by_text[w[3]][0]][2] - w[2])
              for w in lo if w[3] in lo_once and ours[by_text[w[3]][0]][0] == w[0]]
    dx = dy = 0.0
    if shifts:
        dx = sorted(s[0] for s in shifts)[len(shifts) // 2]
        dy = sorted(s[1] for s in shifts)[len(shifts) // 2]
    placed = place(lo, ours, by_text, dx, dy, tol)
    order = lcs_len(lo_texts, our_texts)
    return dict(found=found / n, placed=placed / n, absolute=placed_abs / n, order=order / n)


def place(lo, ours, by_text, dx, dy, tol):
    """How many LibreOffice words have one of ours, same text, same page, within tol after the shift."""
    used = set()
    placed = 0
    for w in lo:
        best = None
        for i in by_text.get(w[3], ()):
            if i in used:
                continue
            o = ours[i]
            if o[0] != w[0]:
                continue
            d = max(abs(o[1] - dx - w[1]), abs(o[2] - dy - w[2]))
            if d <= tol and (best is None or d < best[0]):
                best = (d, i)
        if best is not None:
            used.add(best[1])
            placed += 1
    return placed


def default_files():
    files = []
    shared = os.environ.get("CORIVA_SHARED_DIR", "/work/shared")
    corpus = os.path.join(shared, "corpus", "rtf")
    if os.path.isdir(corpus):
        files += sorted(os.path.join(corpus, f) for f in os.listdir(corpus) if f.endswith(".rtf"))
    models = os.path.join(ROOT, "content", "catalogo", "modelli")
    if os.path.isdir(models):
        files += sorted(os.path.join(models, f) for f in os.listdir(models) if f.endswith(".rtf"))
    return files


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cli", default=os.path.join(ROOT, "build", "bin", "coriva-cli"))
    ap.add_argument("--out", default=None, help="also write the table to this file")
    ap.add_argument("--tol", type=float, default=6.0)
    ap.add_argument("--keep", default=None, help="keep the PDFs in this folder (lo/ and ours/)")
    ap.add_argument("--no-convert", action="store_true",
                    help="score the PDFs already in --keep DIR again (no soffice, no topdf)")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    files = args.files or default_files()
    work = args.keep or tempfile.mkdtemp(prefix="coriva-fidelity-")
    lo_dir = os.path.join(work, "lo")
    our_dir = os.path.join(work, "ours")
    os.makedirs(lo_dir, exist_ok=True)
    os.makedirs(our_dir, exist_ok=True)
    # Several files may share a base name (corpus and templates): copy under unique names.
    src_dir = os.path.join(work, "src")
    os.makedirs(src_dir, exist_ok=True)
    names = []
    for f in files:
        base = os.path.splitext(os.path.basename(f))[0]
        if "modelli" in f:
            base = "tpl-" + base
        names.append(base)
        if not args.no_convert:
            shutil.copyfile(f, os.path.join(src_dir, base + ".rtf"))
    if args.no_convert:
        return report(args, names, lo_dir, our_dir, work)
    profile = os.path.join(work, "lo-profile")
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                    "--convert-to", "pdf", "--outdir", lo_dir]
                   + [os.path.join(src_dir, n + ".rtf") for n in names],
                   capture_output=True, timeout=1800)
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    procs = []
    for n in names:
        procs.append(subprocess.Popen([args.cli, "topdf", os.path.join(src_dir, n + ".rtf"), "-o",
                                       os.path.join(our_dir, n + ".pdf")],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env))
        if len(procs) >= 6:
            procs.pop(0).wait()
    for p in procs:
        p.wait()
    report(args, names, lo_dir, our_dir, work)


def report(args, names, lo_dir, our_dir, work):

    rows = []
    for n in names:
        lo, lo_pages = read_words(os.path.join(lo_dir, n + ".pdf"))
        ours, our_pages = read_words(os.path.join(our_dir, n + ".pdf"))
        if lo is None:
            rows.append((n, None))
            continue
        r = compare(lo, ours or [], args.tol)
        r.update(lo_words=len(lo), pages=(our_pages, lo_pages))
        rows.append((n, r))

    lines = ["%-42s %8s %7s %7s %7s %7s %7s" % ("file", "lo_words", "found", "placed", "absol.", "order", "pages")]
    valid = [r for _, r in rows if r is not None and r["lo_words"] > 0]
    for n, r in rows:
        if r is None:
            lines.append("%-42s   (LibreOffice made no PDF)" % n)
            continue
        lines.append("%-42s %8d %6.1f%% %6.1f%% %6.1f%% %6.1f%% %3d/%-3d" % (
            n[:42], r["lo_words"], 100 * r["found"], 100 * r["placed"], 100 * r["absolute"], 100 * r["order"],
            r["pages"][0], r["pages"][1]))
    if valid:
        mean = lambda k: 100 * sum(r[k] for r in valid) / len(valid)
        under = sum(1 for r in valid if r["found"] < 0.9)
        pages_ok = sum(1 for r in valid if r["pages"][0] == r["pages"][1])
        lines.append("")
        lines.append("files %d, under 90%% of words %d, mean found %.1f%%, mean placed %.1f%%, "
                     "mean absolute %.1f%%, mean order %.1f%%, same page count %d" % (
                         len(valid), under, mean("found"), mean("placed"), mean("absolute"), mean("order"), pages_ok))
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    if args.out:
        with open(args.out, "w") as fh:
            fh.write(text)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

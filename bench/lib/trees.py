#!/usr/bin/env python3
"""Trees of the machine's own files for the bench scripts.

  trees.py host DEST MB [rules]   /usr/share/doc, /usr/include and Python
                                  modules copied under their host names and
                                  folders, stamps kept; prints "FILES BYTES"
  trees.py flat DIR COUNT         COUNT files "small file number NNNNN.txt"
                                  of 1 to 2 KB in one folder

The rules of a host tree are options because each bench keeps its own: the
depth a DOS path may reach, the size of a file and of the tree.
"""
import argparse
import glob
import os
import random
import shutil
import sys
import sysconfig

WORDS = b"archive volume diskette catalogue report index member restore the of and ".split()


def python_tops(which, name):
    """The Python module folders to copy, each with the name it gets."""
    if which == "stdlib":
        found = [sysconfig.get_paths()["stdlib"]]
    elif which == "newest":
        found = sorted(glob.glob("/usr/lib/python3.[0-9]*"))[-1:]
    else:
        found = sorted(glob.glob("/usr/lib/python3*"))
    return [(top, name or os.path.basename(top.rstrip("/"))) for top in found]


def plain(name):
    return all(32 <= ord(c) < 127 for c in name)


def dos_dir_chars(parts):
    """The characters a folder's DOS path takes, each name cut to 8.3."""
    return sum(min(len(c), 12) + 1 for c in parts)


class Budget:
    """What a top may still take: its share of the tree, or the whole tree."""

    def __init__(self, args, limit, share):
        self.args, self.cap = args, limit * share
        self.taken = 0

    def full(self):
        return self.args.stop_at_limit and self.taken >= self.cap

    def takes(self, size):
        if self.args.skip_empty and size == 0:
            return False
        if self.args.max_file_mb and size > self.args.max_file_mb * 1000 * 1000:
            return False
        return self.args.stop_at_limit or self.taken + size <= self.cap


def folder_kept(args, as_name, parts):
    if args.max_names and len(parts) + 2 > args.max_names:
        return False
    if args.plain_names and not all(plain(p) for p in parts):
        return False
    if args.max_dos_dir and dos_dir_chars([as_name] + parts) > args.max_dos_dir:
        return False
    return True


def copy_top(args, dest, top, as_name, budget):
    """Copies what the rules keep of TOP into DEST/AS_NAME; returns files."""
    n = 0
    for dirpath, dirs, files in os.walk(top):
        dirs[:] = sorted(d for d in dirs if d not in args.skip_dir)
        rel = os.path.relpath(dirpath, top)
        parts = [] if rel == "." else rel.split(os.sep)
        if not folder_kept(args, as_name, parts):
            dirs[:] = []
            continue
        for f in sorted(files):
            src = os.path.join(dirpath, f)
            if args.plain_names and not plain(f):
                continue
            if os.path.islink(src) or not os.path.isfile(src) or budget.full():
                continue
            size = os.path.getsize(src)
            if not budget.takes(size):
                continue
            target = os.path.join(dest, as_name, *parts)
            os.makedirs(target, exist_ok=True)
            try:
                shutil.copy2(src, os.path.join(target, f))
            except OSError:
                continue
            budget.taken += size
            n += 1
        if args.shares and budget.taken >= budget.cap * 0.99:
            break
    return n


def host_tree(args):
    limit = args.mb * 1000 * 1000
    tops = [("/usr/share/doc", "doc"), ("/usr/include", "include")]
    tops += python_tops(args.python, args.python_name)
    # With shares, documents and headers take 35% each and Python 30%;
    # without, the tops fill one budget in turn.
    shares = [0.35, 0.35, 0.30] if args.shares else None
    total = n = 0
    whole = Budget(args, limit, 1.0)
    for i, (top, as_name) in enumerate(tops):
        budget = Budget(args, limit, shares[min(i, 2)]) if shares else whole
        before = budget.taken
        n += copy_top(args, args.dest, top, as_name, budget)
        total += budget.taken - before
    print(n, total)


def flat_folder(args):
    os.makedirs(args.dir, exist_ok=True)
    r = random.Random(args.count)
    for i in range(1, args.count + 1):
        body = b" ".join(r.choice(WORDS) for _ in range(r.randint(150, 300)))
        with open(os.path.join(args.dir, "small file number %05d.txt" % i), "wb") as f:
            f.write(body)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="what", required=True)
    host = sub.add_parser("host", help="a tree of the machine's files, host names kept")
    host.add_argument("dest")
    host.add_argument("mb", type=int)
    host.add_argument("--python", choices=("stdlib", "newest", "all"), default="stdlib",
                      help="the running Python's modules, the newest /usr/lib/python3.N, or every /usr/lib/python3*")
    host.add_argument("--python-name", help="the folder the modules go in (default: their own)")
    host.add_argument("--skip-dir", action="append", default=[], help="a folder name left out wherever it is")
    host.add_argument("--shares", action="store_true", help="documents, headers and Python share MB 35/35/30")
    host.add_argument("--stop-at-limit", action="store_true",
                      help="copy until MB is reached (the last file may pass it) in place of skipping what would")
    host.add_argument("--max-file-mb", type=int, default=0, help="files larger than this are left out")
    host.add_argument("--skip-empty", action="store_true", help="empty files are left out")
    host.add_argument("--plain-names", action="store_true", help="names outside printable ASCII are left out")
    host.add_argument("--max-names", type=int, default=0,
                      help="folders whose files' paths would hold more names than this are left out")
    host.add_argument("--max-dos-dir", type=int, default=0,
                      help="folders whose 8.3 DOS path would take more characters than this are left out")
    host.set_defaults(run=host_tree)
    flat = sub.add_parser("flat", help="small files in one folder")
    flat.add_argument("dir")
    flat.add_argument("count", type=int)
    flat.set_defaults(run=flat_folder)
    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    sys.exit(main())

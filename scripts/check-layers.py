#!/usr/bin/env python3
"""Fails when the folders of src/ include each other in a cycle.

Every `#include "folder/..."` line in a file under src/<a>/ is an edge from
<a> to <folder> (when src/<folder> exists). A cycle is printed as the chain of
folders with one include line for each step, so it can be found and cut.
The program's wiring (src/app) lies on top: no other folder includes it.

Inside one folder the files must not include each other in a cycle either:
a header that includes a header that includes it again. A .cpp file counts
as its header (dos.cpp as dos.h), so dos.cpp including fixed_drive.h, which
includes dos.h, is such a cycle. It is printed as the chain of files.

  scripts/check-layers.py           check the tree this script lies in
  scripts/check-layers.py --graph   also print each folder's includes
"""
import os
import re
import sys

TOP = "app"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')
FILE_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+\.h)"')


def include_graph(src):
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    edges = {f: {} for f in folders}  # folder -> {included folder: "file:line"}
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(src, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in edges and m.group(1) != folder:
                            where = "%s:%d" % (os.path.relpath(path, os.path.dirname(src)), number)
                            edges[folder].setdefault(m.group(1), where)
    return edges


def file_graph(src, folder):
    """Header -> {included header of the same folder: "file:line"}, headers
    named by their path below src/; a .cpp file's includes are its header's."""
    edges = {}
    for dirpath, _, files in os.walk(os.path.join(src, folder)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(dirpath, name)
            node = os.path.splitext(os.path.relpath(path, src))[0] + ".h"
            edges.setdefault(node, {})
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = FILE_INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target == node or not target.startswith(folder + "/"):
                        continue
                    if not os.path.isfile(os.path.join(src, target)):
                        continue
                    where = "%s:%d" % (os.path.relpath(path, os.path.dirname(src)), number)
                    edges[node].setdefault(target, where)
                    edges.setdefault(target, {})
    return edges


def find_cycle(edges):
    """One cycle as a list of folders (first == last), or None."""
    state = {f: 0 for f in edges}  # 0 unseen, 1 on the current path, 2 done
    path = []

    def visit(f):
        state[f] = 1
        path.append(f)
        for g in sorted(edges[f]):
            if state[g] == 1:
                return path[path.index(g):] + [g]
            if state[g] == 0:
                found = visit(g)
                if found:
                    return found
        path.pop()
        state[f] = 2
        return None

    for f in sorted(edges):
        if state[f] == 0:
            found = visit(f)
            if found:
                return found
    return None


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    edges = include_graph(os.path.join(root, "src"))
    if "--graph" in sys.argv[1:]:
        for f in sorted(edges):
            print("%-13s -> %s" % (f, " ".join(sorted(edges[f]))))
    above = sorted(f for f in edges if TOP in edges[f])
    for f in above:
        print("src/%s includes the wiring on top (%s)" % (f, edges[f][TOP]))
    cycle = find_cycle(edges)
    if cycle:
        print("include cycle between the folders of src/: " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            print("  %s -> %s  (%s)" % (a, b, edges[a][b]))
    file_cycles = 0
    for folder in sorted(edges):
        files = file_graph(os.path.join(root, "src"), folder)
        chain = find_cycle(files)
        if chain:
            file_cycles += 1
            print("include cycle between the files of src/%s: %s" % (folder, " -> ".join(chain)))
            for a, b in zip(chain, chain[1:]):
                print("  %s -> %s  (%s)" % (a, b, files[a][b]))
    if above or cycle or file_cycles:
        return 1
    print("layers: the %d folders of src/ include each other without a cycle, "
          "nor do the files of any one folder" % len(edges))
    return 0

if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Times xbfmt against the cost of copying the same bytes.

Each case is run several times; every run of xbfmt is paired with a run of its
floor (a plain copy of the same data) in the same iteration, so the figure that
matters, the ratio of the two, holds on a noisy machine. Every xbfmt run works
on a fresh copy of the data; making that copy is not timed.
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MB = 1 << 20

# Every rewrite at once: keyword case, expansion, compression, squeezing,
# comment alignment and operator spacing (the example option set of the
# usage screen).
ALL_REWRITES = ["/KP", "/X", "/U", "/D", "/M",
                "/A',([-+~{}*!/$'", "/B')]$-+*/~{}'"]

SIZES = {
    # name: (big MB, small files, long-line file MB, runs)
    "full": (100, 20000, 50, 5),
    "quick": (10, 2000, 5, 3),
}


class Case:
    def __init__(self, number, title, kind, options, budget, floor, tool="xbfmt"):
        self.number = number
        self.title = title
        self.kind = kind          # "big", "tree" or "long"
        self.options = options
        self.budget = budget      # highest acceptable ratio to the floor
        self.floor = floor        # "dd" or "cp -r"
        self.tool = tool          # "xbfmt", or "lineloop" for the reference row


CASES = [
    # Not xbfmt: bench/lineloop.cc, the least any line-by-line rewrite does
    # (split, strip, write with a tab), to show where the floor really is.
    Case(0, "reference: bare line loop", "big", [], None, "dd", tool="lineloop"),
    Case(1, "indentation only", "big", [], 2.0, "dd"),
    Case(2, "every rewrite", "big", ALL_REWRITES, 10.0, "dd"),
    Case(3, "action diagram /G", "big", ["/G"], 2.5, "dd"),
    Case(4, "indentation, small files", "tree", [], 2.5, "cp -r"),
    Case(5, "indentation, 1 MB lines", "long", [], 1.5, "dd"),
]

MEMORY_BUDGET_MB = 16


def timed(argv, rss_file, cwd=None):
    """Runs argv; returns (seconds, peak resident set in bytes).

    The peak comes from /usr/bin/time: a child forked from this Python process
    would count Python's own pages in its peak until it calls exec.
    """
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + argv, cwd=cwd,
                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("command failed (%d): %s\n%s" % (proc.returncode, " ".join(argv),
                                                  proc.stderr.decode(errors="replace")))
    with open(rss_file) as f:
        kilobytes = int(f.read().split()[-1])
    os.remove(rss_file)
    return seconds, kilobytes * 1024


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def tree_bytes(path):
    total = 0
    for dirpath, _, names in os.walk(path):
        for n in names:
            total += os.path.getsize(os.path.join(dirpath, n))
    return total


class Runner:
    def __init__(self, binary, data, work):
        self.binary = binary
        self.data = data
        self.work = work
        self.rss_file = os.path.join(work, "rss")

    def source(self, case):
        return {"big": "BIG.PRG", "long": "LONG.PRG", "tree": "tree"}[case.kind]

    def input_bytes(self, case):
        path = os.path.join(self.data, self.source(case))
        return tree_bytes(path) if case.kind == "tree" else os.path.getsize(path)

    def prepare(self):
        """A fresh scratch folder with a fresh copy of the case's data."""
        scratch = os.path.join(self.work, "x")
        remove(scratch)
        os.makedirs(scratch)
        return scratch

    def build_nosync(self):
        """Compiles bench/nosync.c; None when there is no C compiler."""
        lib = os.path.join(self.work, "nosync.so")
        os.makedirs(self.work, exist_ok=True)
        cc = shutil.which("cc") or shutil.which("gcc")
        if not cc:
            return None
        subprocess.run([cc, "-O2", "-shared", "-fPIC", "-o", lib, os.path.join(HERE, "nosync.c")],
                       check=True)
        return lib

    def build_synccount(self):
        """Compiles bench/synccount.c, the shim that counts the syncs; None
        when there is no C compiler."""
        lib = os.path.join(self.work, "synccount.so")
        os.makedirs(self.work, exist_ok=True)
        cc = shutil.which("cc") or shutil.which("gcc")
        if not cc:
            return None
        subprocess.run([cc, "-O2", "-shared", "-fPIC", "-o", lib,
                        os.path.join(HERE, "synccount.c"), "-ldl"], check=True)
        return lib

    def build_lineloop(self):
        """Compiles bench/lineloop.cc; None when there is no C++ compiler."""
        exe = os.path.join(self.work, "lineloop")
        os.makedirs(self.work, exist_ok=True)
        cxx = shutil.which("c++") or shutil.which("g++")
        if not cxx:
            return None
        subprocess.run([cxx, "-O2", "-o", exe, os.path.join(HERE, "lineloop.cc")], check=True)
        return exe

    def run_xbfmt(self, case, preload=None, extra=(), binary=None, env=None):
        scratch = self.prepare()
        if case.tool == "lineloop":
            name = self.source(case)
            shutil.copyfile(os.path.join(self.data, name), os.path.join(scratch, name))
            os.sync()
            return timed([self.lineloop, name, "OUT"], self.rss_file, cwd=scratch)
        if case.kind == "tree":
            shutil.copytree(os.path.join(self.data, "tree"), scratch, dirs_exist_ok=True)
            shutil.copy2(os.path.join(self.data, "TREE.LST"), os.path.join(scratch, "TREE.LST"))
            spec = "@TREE.LST"
        else:
            # With its date, which the rewritten file keeps: runs compare.
            name = self.source(case)
            shutil.copy2(os.path.join(self.data, name), os.path.join(scratch, name))
            spec = name
        os.sync()
        # /O= sends the messages to a file: no progress mark on a terminal.
        argv = [binary or self.binary, spec] + case.options + list(extra) + ["/O=BENCH.LOG"]
        if preload:
            argv = ["env", "LD_PRELOAD=" + preload] + ["%s=%s" % kv for kv in (env or {}).items()] + argv
        result = timed(argv, self.rss_file, cwd=scratch)
        with open(os.path.join(scratch, "BENCH.LOG"), "rb") as f:
            log = f.read()
        if b"lines indented" not in log:
            sys.exit("xbfmt did not rewrite the files of case %d; its messages:\n%s"
                     % (case.number, log.decode(errors="replace")[:2000]))
        return result

    def run_floor(self, case, durable=False):
        """The plain copy; with `durable`, the same copy made safe on disk
        before it ends (dd conv=fsync; cp -r then one sync of the file system),
        which is the least a tool that must not lose a file on a crash waits for."""
        scratch = self.prepare()
        source = os.path.join(self.data, self.source(case))
        os.sync()
        if case.floor == "dd":
            argv = ["dd", "if=" + source, "of=" + os.path.join(scratch, "COPY"),
                    "bs=1M", "status=none"] + (["conv=fsync"] if durable else [])
        else:
            target = os.path.join(scratch, "tree")
            argv = ["cp", "-r", source, target]
            if durable:
                argv = ["sh", "-c", 'cp -r "$1" "$2" && sync -f "$2"', "floor", source, target]
        return timed(argv, self.rss_file)


def digest(folder):
    """What a run left in `folder`: every file's path, a hash of its bytes
    and its date (the messages of BENCH.LOG included)."""
    found = {}
    for dirpath, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(dirpath, n)
            h = hashlib.sha256()
            with open(path, "rb") as f:
                for block in iter(lambda: f.read(1 << 20), b""):
                    h.update(block)
            name = os.path.relpath(path, folder)
            # The messages file is new in every run: its bytes count, not its date.
            found[name] = (h.hexdigest(), None if name == "BENCH.LOG" else os.stat(path).st_mtime_ns)
    return found


def first_difference(a, b):
    for name in sorted(set(a) | set(b)):
        if a.get(name) != b.get(name):
            return "%s: %s / %s" % (name, a.get(name, "missing"), b.get(name, "missing"))
    return None


def check(runner, case, synccount, reference):
    """The checks of a case, run once: every file rewritten was synced
    before it took its name ("NOT SYNCED" otherwise), and the run's output
    is the same with --jobs=1, with --jobs=16 and, when given, with the
    reference binary ("DIFFERENT" otherwise). Returns the verdict's words,
    empty when all hold."""
    failed = []
    scratch = os.path.join(runner.work, "x")
    if synccount:
        counts = os.path.join(runner.work, "synccount.txt")
        remove(counts)
        runner.run_xbfmt(case, synccount, env={"SYNC_COUNT_FILE": counts})
        rewritten = sum(1 for _, _, names in os.walk(scratch) for n in names
                        if n.upper().endswith(".BAK"))
        with open(counts) as f:
            words = dict(w.split("=") for w in f.read().split())
        syncs, unsynced = int(words["syncs"]), int(words["unsynced_renames"])
        if syncs < rewritten or unsynced:
            print("  case %d NOT SYNCED: %d files rewritten, %d syncs, %d renamed unsynced"
                  % (case.number, rewritten, syncs, unsynced), flush=True)
            failed.append("NOT SYNCED")
    outputs = []
    for label, binary, extra in [("--jobs=1", None, ["--jobs=1"]), ("--jobs=16", None, ["--jobs=16"])] + \
            ([("reference", reference, [])] if reference else []):
        runner.run_xbfmt(case, extra=extra, binary=binary)
        outputs.append((label, digest(scratch)))
    for label, found in outputs[1:]:
        difference = first_difference(outputs[0][1], found)
        if difference:
            print("  case %d DIFFERENT: %s and %s differ at %s"
                  % (case.number, outputs[0][0], label, difference), flush=True)
            failed.append("DIFFERENT")
    return failed


def instructions_per_line(runner, case, slice_bytes=2 * MB):
    """Instructions per line of one run under callgrind, on the first
    `slice_bytes` of the case's file (cut at a line end). Exact and repeatable
    where wall-clock time is not; None without valgrind."""
    if not shutil.which("valgrind"):
        return None
    scratch = runner.prepare()
    with open(os.path.join(runner.data, runner.source(case)), "rb") as f:
        data = f.read(slice_bytes)
    data = data[:data.rfind(b"\n") + 1]
    with open(os.path.join(scratch, "SLICE.PRG"), "wb") as f:
        f.write(data)
    out = os.path.join(scratch, "callgrind.out")
    argv = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, runner.binary,
            "SLICE.PRG"] + case.options + ["/O=BENCH.LOG", "--jobs=1"]
    subprocess.run(argv, cwd=scratch, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    total = None
    with open(out) as f:
        for line in f:
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
    return total / data.count(b"\n") if total else None


def fmt_mb(n):
    return "%.1f" % (n / MB)


def measure(runner, case, runs, nosync):
    tool, floor, ratios, unsynced, durable, peak = [], [], [], [], [], 0
    alone = []  # ratios of the same run with --jobs=1
    for i in range(runs):
        # Alternate which goes first, so neither always meets a colder cache.
        if i % 2 == 0:
            f = runner.run_floor(case)
            t = runner.run_xbfmt(case)
        else:
            t = runner.run_xbfmt(case)
            f = runner.run_floor(case)
        tool.append(t[0])
        floor.append(f[0])
        ratios.append(t[0] / f[0])
        peak = max(peak, t[1])
        if nosync and case.tool == "xbfmt":
            unsynced.append(runner.run_xbfmt(case, nosync)[0] / f[0])
        if case.tool == "xbfmt":
            alone.append(runner.run_xbfmt(case, extra=["--jobs=1"])[0] / f[0])
        durable.append(t[0] / runner.run_floor(case, durable=True)[0])
    remove(os.path.join(runner.work, "x"))
    return tool, floor, ratios, unsynced, durable, peak, alone


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--quick", action="store_true",
                    help="small data and three runs (under a minute)")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build-bench", "xbfmt"))
    ap.add_argument("--data", help="folder of generated data (default bench/data/<mode>)")
    ap.add_argument("--work", help="scratch folder (default bench/data/work)")
    ap.add_argument("--runs", type=int, help="runs per case")
    ap.add_argument("--cases", default="0,1,2,3,4,5",
                    help="comma-separated case numbers (0: the reference line loop)")
    ap.add_argument("--no-split", action="store_true",
                    help="skip the extra runs with fsync turned off (the 'without fsync' column)")
    ap.add_argument("--reference", help="another xbfmt binary whose output each case must equal")
    ap.add_argument("--no-checks", action="store_true",
                    help="skip the sync count and the --jobs=1 / --jobs=16 equivalence runs")
    ap.add_argument("--instructions", action="store_true",
                    help="also count instructions per line under callgrind (always with --quick)")
    a = ap.parse_args()

    mode = "quick" if a.quick else "full"
    big, files, long_mb, runs = SIZES[mode]
    runs = a.runs or runs
    data = a.data or os.path.join(HERE, "data", mode)
    work = a.work or os.path.join(HERE, "data", "work")
    binary = os.path.abspath(a.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no xbfmt at %s (build it, or pass --binary)" % binary)
    wanted = {int(c) for c in a.cases.split(",")}

    t0 = time.perf_counter()
    subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--out", data,
                    "--big-mb", str(big), "--files", str(files), "--long-mb", str(long_mb)],
                   check=True)
    print("data ready in %s (%.0f s); %d runs per case; binary %s"
          % (data, time.perf_counter() - t0, runs, binary))

    runner = Runner(binary, data, work)
    nosync = None if a.no_split else runner.build_nosync()
    runner.lineloop = runner.build_lineloop()
    synccount = None if a.no_checks else runner.build_synccount()
    reference = os.path.abspath(a.reference) if a.reference else None
    rows = []
    any_failed = False
    for case in CASES:
        if case.number not in wanted or (case.tool == "lineloop" and not runner.lineloop):
            continue
        failed = [] if a.no_checks or case.tool != "xbfmt" else check(runner, case, synccount, reference)
        any_failed = any_failed or bool(failed)
        tool, floor, ratios, unsynced, durable, peak, alone = measure(runner, case, runs, nosync)
        size = runner.input_bytes(case)
        t_med = statistics.median(tool)
        ratio = statistics.median(ratios)
        ok = case.budget is None or (ratio <= case.budget and peak < MEMORY_BUDGET_MB * MB)
        verdict = "-" if case.budget is None else "ok" if ok else "OVER"
        if failed:
            verdict = " ".join(failed)
        rows.append([str(case.number) if case.number else "ref", case.title, fmt_mb(size), "%.0f" % (size / MB / t_med),
                     "%.3f (%.3f-%.3f)" % (t_med, min(tool), max(tool)),
                     "%s %.3f" % (case.floor, statistics.median(floor)),
                     "%.2fx (%.2f-%.2f)" % (ratio, min(ratios), max(ratios)),
                     "%.2fx" % statistics.median(alone) if alone else "-",
                     "%.2fx" % statistics.median(unsynced) if unsynced else "-",
                     "%.2fx" % statistics.median(durable),
                     "%.1fx" % case.budget if case.budget else "-", fmt_mb(peak) + " MB",
                     verdict])
        print("  case %s done: %s, %s" % (rows[-1][0], rows[-1][6], rows[-1][11]), flush=True)
    if a.quick or a.instructions:
        print()
        print("Instructions per line (callgrind, 2 MB slice, --jobs=1):")
        for case in CASES:
            if case.number in (1, 2, 3) and case.number in wanted:
                ipl = instructions_per_line(runner, case)
                print("  case %d %s: %s" % (case.number, case.title,
                                            "%.0f" % ipl if ipl else "valgrind not found"))
    header = ["case", "what", "MB", "MB/s", "seconds median (min-max)", "floor s median",
              "ratio median (min-max)", "ratio --jobs=1", "ratio without fsync", "ratio to durable floor", "budget",
              "peak RSS", "verdict"]
    widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
    print()
    for r in [header] + rows:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    remove(work)
    if any_failed:
        print("\nFAILED: a case's files were not all synced before their rename, or its output "
              "depends on --jobs or differs from the reference (see above).")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

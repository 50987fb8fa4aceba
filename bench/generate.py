#!/usr/bin/env python3
"""Deterministic generator of realistic xBase source for the benchmark.

Writes, under the output directory:
  BIG.PRG      one large file (100 MB; CR LF line ends)
  tree/        many small files (20,000 of about 5 KB) in nested folders,
               half with CR LF and half with LF line ends
  TREE.LST     a list file naming every folder of tree/ with a wild card
  LONG.PRG     a file made of a few very long lines (1 MB each; LF)

The same seed and sizes always give the same bytes. The code is made of
procedures and functions with nested IF / DO WHILE / DO CASE / FOR / SCAN
blocks, TEXT blocks, continued lines, SQL SELECT statements, && comments,
strings, mixed-case abbreviated keywords, tabs and stale indentation.
"""

import argparse
import os
import random
import sys

GENERATOR_VERSION = 1
MB = 1 << 20

VARS = ["lcName", "lnCount", "lnTotal", "m.total", "customer.balance", "lcKey",
        "llFound", "ldDate", "i", "j", "nRow", "nCol", "lcFile", "aItems[i]",
        "orders.amount", "lnRec", "cTitle", "x", "y", "lcSql", "nPos", "lcText"]
FUNCS = ["SUBSTR(lcName, 1, nPos - 1)", "ALLTRIM(lcKey)", "STR(lnTotal, 10, 2)",
         "VAL(lcText)", "LEN(cTitle)", "UPPER(lcName)", "EOF()", "RECNO()",
         "DTOC(DATE())", "IIF(llFound, 1, 0)", "AT('-', lcKey)", "FOUND()",
         "SPACE(10)", "PADR(lcName,30)", "ROUND(orders.amount*1.16,2)"]
TABLES = ["customer", "orders", "invoice", "items", "vendors", "stock"]
WORDS = ["open", "the", "file", "check", "total", "loop", "for", "each", "record",
         "customer", "see", "note", "fix", "later", "old", "code", "key", "value"]


def rcase(rng, word):
    """Writes a keyword the way old code does: upper, lower, proper or mixed."""
    r = rng.random()
    if r < 0.55:
        return word.upper()
    if r < 0.75:
        return word.lower()
    if r < 0.92:
        return word.capitalize()
    return "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in word)


def abbrev(rng, word, p=0.3):
    """Sometimes shortens a keyword to four or more letters."""
    if len(word) > 4 and rng.random() < p:
        word = word[:rng.randint(4, len(word) - 1)]
    return rcase(rng, word)


def expr(rng, depth=0):
    r = rng.random()
    if depth > 2 or r < 0.3:
        return rng.choice(VARS)
    if r < 0.5:
        return rng.choice(FUNCS)
    if r < 0.6:
        return str(rng.randint(0, 9999))
    if r < 0.7:
        return "'%s'" % " ".join(rng.sample(WORDS, 2))
    op = rng.choice(["+", "-", "*", "/", "=", "<>", "<=", ">=", "#", "$"])
    sp = rng.choice(["", " "])
    return "%s%s%s%s%s" % (expr(rng, depth + 1), sp, op, sp, expr(rng, depth + 1))


def cond(rng):
    c = expr(rng)
    if rng.random() < 0.3:
        c += " %s %s" % (rng.choice([".AND.", ".OR.", ".and."]), expr(rng))
    if rng.random() < 0.15:
        c = "!" + c
    return c


def comment_text(rng):
    return " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 7)))


def statement(rng):
    """One simple (non-block) statement, sometimes with an inline comment."""
    r = rng.random()
    t = rng.choice(TABLES)
    if r < 0.22:
        s = "%s = %s" % (rng.choice(VARS), expr(rng))
    elif r < 0.30:
        s = "%s %s %s WITH %s" % (abbrev(rng, "replace"), rng.choice(VARS),
                                  "", expr(rng))
        s = s.replace("  ", " ")
    elif r < 0.36:
        s = "%s %s %s %s" % (abbrev(rng, "use"), t, rcase(rng, "order"), t[:4] + "_id")
    elif r < 0.42:
        s = "? %s, %s" % ('"Total:"', expr(rng))
    elif r < 0.48:
        s = "@ %d, %d %s '%s' %s %s" % (rng.randint(0, 24), rng.randint(0, 79),
                                        rcase(rng, "say"), comment_text(rng).title(),
                                        rcase(rng, "get"), rng.choice(VARS))
    elif r < 0.53:
        s = "%s %s %s %s" % (abbrev(rng, "store"), expr(rng), rcase(rng, "to"), rng.choice(VARS))
    elif r < 0.57:
        s = abbrev(rng, "skip")
    elif r < 0.61:
        s = "%s %d" % (abbrev(rng, "select"), rng.randint(1, 9))
    elif r < 0.65:
        s = "%s %s" % (abbrev(rng, "append"), rcase(rng, "blank"))
    elif r < 0.69:
        s = "%s %s %s" % (abbrev(rng, "delete"), rcase(rng, "for"), cond(rng))
    elif r < 0.72:
        s = "%s %s" % (abbrev(rng, "recall"), rcase(rng, "all"))
    elif r < 0.76:
        s = "%s %s" % (abbrev(rng, "seek"), rng.choice(VARS))
    elif r < 0.80:
        s = "%s %s %s" % (abbrev(rng, "locate"), rcase(rng, "for"), cond(rng))
    elif r < 0.85:
        s = "%s Proc%d %s %s, %s" % (rcase(rng, "do"), rng.randint(1, 500), rcase(rng, "with"),
                                     rng.choice(VARS), expr(rng))
    elif r < 0.88:
        s = '=MESSAGEBOX("%s && more", 64)' % comment_text(rng)
    elif r < 0.90:
        s = "ON KEY LABEL ALT+F%d DO help" % rng.randint(1, 9)
    elif r < 0.93:
        s = "%s %s %s %s" % (abbrev(rng, "set"), rcase(rng, "order"), rcase(rng, "to"), t)
    elif r < 0.96:
        s = "%s[%d] = %s" % (rng.choice(["aItems", "aList", "laData"]), rng.randint(1, 99), expr(rng))
    else:
        s = "%s %s %s %s" % (abbrev(rng, "copy"), rcase(rng, "to"), t + "_bak",
                             rcase(rng, "for") + " " + cond(rng))
    if rng.random() < 0.12:
        s += rng.choice(["  ", "\t", " ", "   "]) + "&& " + comment_text(rng)
    return s


class Writer:
    """Collects (level, text) lines; the level is the correct depth, which the
    rendering step turns into stale, wrong or mixed indentation."""

    def __init__(self, rng):
        self.rng = rng
        self.lines = []

    def add(self, level, text):
        self.lines.append((level, text))


def continued(rng, w, level):
    parts = rng.randint(2, 4)
    first = "%s = %s + ;" % (rng.choice(VARS), expr(rng))
    w.add(level, first)
    for k in range(parts - 1):
        tail = " + ;" if k < parts - 2 else ""
        w.add(level + 1, "%s%s" % (expr(rng), tail))


def sql(rng, w, level):
    t1, t2 = rng.sample(TABLES, 2)
    sel = rcase(rng, rng.choice(["select", "select", "sele"]))
    w.add(level, "%s a.cust_id, a.name, SUM(b.amount) AS total, ;" % sel)
    w.add(level + 1, "COUNT(*) AS cnt ;")
    w.add(level + 1, "%s %s a ;" % (rcase(rng, "from"), t1))
    w.add(level + 1, "JOIN %s b ON b.cust_id = a.cust_id ;" % t2)
    w.add(level + 1, "%s b.amount > %d .AND. a.name <> '' ;" % (rcase(rng, "where"), rng.randint(0, 999)))
    if rng.random() < 0.6:
        w.add(level + 1, "%s a.cust_id, a.name ;" % rcase(rng, "group by"))
    if rng.random() < 0.3:
        w.add(level + 1, "%s COUNT(*) > 1 ;" % rcase(rng, "having"))
    if rng.random() < 0.2:
        w.add(level + 1, "%s ;" % rcase(rng, "union"))
        w.add(level, "SELECT cust_id, name, 0, 0 FROM %s ;" % t1)
    w.add(level + 1, "%s 3 DESC ;" % rcase(rng, "order by"))
    w.add(level + 1, "%s CURSOR curTotals" % rcase(rng, "into"))


def text_block(rng, w, level):
    w.add(level, rcase(rng, "text"))
    for _ in range(rng.randint(1, 6)):
        # Verbatim lines keep their own leading blanks.
        lead = rng.choice(["", "  ", "\t", "      "])
        body = rng.choice([comment_text(rng), "IF this is not code ENDIF",
                           "<<lcName>> owes <<lnTotal>> && not a comment",
                           "  SELECT * FROM nowhere ;"])
        w.add(None, lead + body)
    w.add(level, rcase(rng, "endtext"))


def block(rng, w, level, depth, loops):
    """Writes one statement or one block with a random body."""
    r = rng.random()
    # Deeper levels hold ever fewer blocks, so procedures stay a realistic size.
    if depth >= 6 or r < 0.5 + 0.1 * depth:
        if loops and rng.random() < 0.04:
            w.add(level, rcase(rng, rng.choice(["exit", "loop"])))
        else:
            w.add(level, statement(rng))
        return
    body = lambda lv, lp: [block(rng, w, lv, depth + 1, lp) for _ in range(rng.randint(1, 4))]
    r = rng.random()
    if r < 0.30:
        w.add(level, "%s %s" % (rcase(rng, "if"), cond(rng)))
        body(level + 1, loops)
        if rng.random() < 0.4:
            w.add(level, rcase(rng, "else"))
            body(level + 1, loops)
        w.add(level, rng.choice(["ENDIF", "endif", "EndIf", "ENDI", "endi"]))
    elif r < 0.45:
        w.add(level, "%s %s" % (abbrev(rng, "do while", 0.4), cond(rng)))
        body(level + 1, True)
        w.add(level, rng.choice(["ENDDO", "enddo", "EndDo", "ENDD"]))
    elif r < 0.60:
        w.add(level, rng.choice(["DO CASE", "do case", "Do Case", "DO CA"]))
        for _ in range(rng.randint(1, 4)):
            w.add(level, "%s %s" % (rcase(rng, "case"), cond(rng)))
            body(level + 1, loops)
        if rng.random() < 0.5:
            w.add(level, abbrev(rng, "otherwise", 0.5))
            body(level + 1, loops)
        w.add(level, rng.choice(["ENDCASE", "endcase", "EndCase", "ENDC"]))
    elif r < 0.72:
        w.add(level, "%s i = 1 %s %s" % (rcase(rng, "for"), rcase(rng, "to"), expr(rng)))
        body(level + 1, True)
        w.add(level, rng.choice(["ENDFOR", "NEXT", "next", "EndFor", "NEXT i"]))
    elif r < 0.80:
        w.add(level, "%s %s" % (rcase(rng, "scan"), rcase(rng, "for") + " " + cond(rng)
                                if rng.random() < 0.5 else ""))
        body(level + 1, True)
        w.add(level, rng.choice(["ENDSCAN", "endscan", "ENDS"]))
    elif r < 0.88:
        continued(rng, w, level)
    elif r < 0.93:
        sql(rng, w, level)
    elif r < 0.96:
        text_block(rng, w, level)
    else:
        w.add(level, "* " + comment_text(rng))
        if rng.random() < 0.3:
            w.add(level, "&& " + comment_text(rng))
        if rng.random() < 0.2:
            w.add(level, "NOTE " + comment_text(rng))


def procedure(rng, w, n):
    if rng.random() < 0.2:
        w.add(0, "*" + "*" * 60)
        w.add(0, "* " + comment_text(rng))
        w.add(0, "*" + "*" * 60)
    kind = rng.choice(["PROCEDURE", "FUNCTION", "procedure", "Function", "PROC", "FUNC"])
    w.add(0, "%s Proc%d" % (kind, n))
    if rng.random() < 0.5:
        w.add(0, "%s %s, %s" % (rcase(rng, "parameters"), rng.choice(VARS), rng.choice(VARS)))
    for _ in range(rng.randint(3, 12)):
        block(rng, w, 0, 0, False)
    w.add(0, rcase(rng, "return") + rng.choice(["", " .T.", " lnTotal"]))
    w.add(0, "")


def render(rng, lines, style):
    """Turns levels into old indentation: tabs, three spaces, stale levels or
    none, with stray trailing blanks."""
    out = []
    for level, text in lines:
        if level is None or text == "":
            out.append(text)
            continue
        if style == 0:
            lead = "\t" * level
        elif style == 1:
            lead = "   " * level
        elif style == 2:
            lead = " " * rng.randint(0, 12)
        else:
            lead = ""
        if rng.random() < 0.05:
            text += rng.choice([" ", "  ", "\t"])
        out.append(lead + text)
    return out


def source_chunk(rng, nprocs, first_proc):
    w = Writer(rng)
    for k in range(nprocs):
        procedure(rng, w, first_proc + k)
    return render(rng, w.lines, rng.randrange(4))


def long_line(rng, size):
    """One line of about `size` bytes: a long expression with calls, strings
    and operators."""
    parts = []
    total = 0
    pieces = ["lcText", "SUBSTR(lcName,1,nPos-1)", "'a string && not a comment'",
              '"double ; quoted"', "ALLTRIM(lcKey)", "STR(lnTotal,10,2)", "aItems[i]"]
    while total < size:
        p = rng.choice(pieces)
        parts.append(p)
        total += len(p) + 3
    return "lcBig = " + " + ".join(parts)


def write_lines(path, lines, eol):
    with open(path, "wb") as f:
        f.write((eol.join(lines) + eol).encode("latin-1"))


def write_big(path, size, rng):
    """Writes procedures until the file reaches `size` bytes, with a few very
    long lines spread through it."""
    eol = "\r\n"
    written = 0
    proc = 1
    with open(path, "wb") as f:
        next_long = 2 * MB
        while written < size:
            lines = source_chunk(rng, 40, proc)
            proc += 40
            if written >= next_long:  # a very long line every 4 MB or so
                lines.append(long_line(rng, 64 * 1024))
                next_long += 4 * MB
            data = (eol.join(lines) + eol).encode("latin-1")
            f.write(data)
            written += len(data)


def write_tree(root, count, file_size, rng):
    """Writes `count` files of about `file_size` bytes in folders of 100
    files, ten folders under each top folder; returns the folder list."""
    folders = []
    per_folder = 100
    for n in range(count):
        folder_no = n // per_folder
        top, sub = divmod(folder_no, 10)
        rel = "D%02d/S%d" % (top, sub)
        d = os.path.join(root, rel)
        if n % per_folder == 0:
            os.makedirs(d, exist_ok=True)
            folders.append(rel)
        w = Writer(rng)
        proc = 1
        size = 0
        # Stop short by about half a procedure, so files average file_size.
        while size < file_size - 2500:
            done = len(w.lines)
            procedure(rng, w, proc)
            proc += 1
            size += sum(len(t) + 2 for _, t in w.lines[done:])
        eol = "\r\n" if n % 2 == 0 else "\n"
        write_lines(os.path.join(d, "F%03d.PRG" % (n % per_folder)),
                    render(rng, w.lines, rng.randrange(4)), eol)
    return folders


def write_long(path, size, line_size, rng):
    lines = []
    total = 0
    while total < size:
        line = long_line(rng, line_size)
        if rng.random() < 0.3:
            line += "  && " + comment_text(rng)
        lines.append(line)
        total += len(line) + 1
    write_lines(path, lines, "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", required=True, help="output directory")
    ap.add_argument("--big-mb", type=float, default=100)
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--file-kb", type=float, default=5)
    ap.add_argument("--long-mb", type=float, default=50)
    ap.add_argument("--long-line-mb", type=float, default=1)
    ap.add_argument("--seed", type=int, default=1968)
    a = ap.parse_args()

    stamp = "version=%d seed=%d big=%g files=%d file_kb=%g long=%g line=%g\n" % (
        GENERATOR_VERSION, a.seed, a.big_mb, a.files, a.file_kb, a.long_mb, a.long_line_mb)
    stamp_path = os.path.join(a.out, "STAMP")
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return 0  # already generated with these settings
    os.makedirs(a.out, exist_ok=True)
    if os.path.exists(stamp_path):
        os.remove(stamp_path)

    write_big(os.path.join(a.out, "BIG.PRG"), int(a.big_mb * MB), random.Random(a.seed))
    tree = os.path.join(a.out, "tree")
    if os.path.isdir(tree):
        import shutil
        shutil.rmtree(tree)
    folders = write_tree(tree, a.files, int(a.file_kb * 1024), random.Random(a.seed + 1))
    with open(os.path.join(a.out, "TREE.LST"), "w") as f:
        f.write("".join("%s/*.PRG\n" % d for d in folders))
    write_long(os.path.join(a.out, "LONG.PRG"), int(a.long_mb * MB),
               int(a.long_line_mb * MB), random.Random(a.seed + 2))
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return 0


if __name__ == "__main__":
    sys.exit(main())

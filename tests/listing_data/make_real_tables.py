#!/usr/bin/python3
"""Writes small real dBASE III and FoxPro tables with memo files, made by an
independent library (Debian's python3-dbf), for the table listing tests.

Run once by hand (apt-get install python3-dbf); the files it writes are
committed, so the tests never need the library. The last-update date bytes are
set to 95/07/14 afterwards so that the files do not depend on the day they
were made.

Usage: make_real_tables.py DIRECTORY
"""
import datetime
import os
import sys

import dbf


def fix_date(path):
    with open(path, 'r+b') as f:
        f.seek(1)
        f.write(bytes([95, 7, 14]))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    os.chdir(out)

    people = dbf.Table('people.dbf', 'name C(20); age N(3,0); born D; active L; notes M',
                       dbf_type='db3')
    people.open(dbf.READ_WRITE)
    people.append(('Alice', 30, datetime.date(1990, 1, 2), True, 'First memo text'))
    people.append(('Bob', 41, datetime.date(1980, 5, 6), False, 'x' * 700))
    people.close()

    stock = dbf.Table('stock.dbf', 'item C(10); price N(8,2); qty N(5,0); remark M',
                      dbf_type='fp')
    stock.open(dbf.READ_WRITE)
    stock.append(('Widget', 1.5, 10, 'short'))
    stock.append(('Gadget', 12.25, 3, 'a somewhat longer remark ' * 20))
    stock.close()

    plain = dbf.Table('plain.dbf', 'code C(4); value N(10,3)', dbf_type='db3')
    plain.open(dbf.READ_WRITE)
    for i in range(5):
        plain.append(('C%d' % i, i * 1.25))
    plain.close()

    for name in ('people.dbf', 'stock.dbf', 'plain.dbf'):
        fix_date(name)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""The seven statements of statements_bench.cpp in SQLite, on the same rows.

Reads the tables that `ZORV_SQL_BENCH_DIR=<dir> zorv_sql_statements_bench` left in <dir>, loads
them into an SQLite file in the same folder (indexes on the same columns as the CDX tags, a 32 MB
page cache like the DBF engine's), runs each statement as that benchmark does and prints the
median time of one execution, rows fetched included.

SQLite is used for comparison only: Python's standard sqlite3 module over Debian's libsqlite3
(`apt-get install python3` brings it); nothing of the system depends on it.

    python3 platform/sql/bench/sqlite_compare.py /tmp/zsb [repetitions]
"""
import datetime
import os
import sqlite3
import statistics
import struct
import sys
import time


def read_dbf(path):
    """Columns and rows of a DBF table (C, N, D, L fields), deleted records skipped."""
    with open(path, "rb") as f:
        data = f.read()
    count, header, record = struct.unpack_from("<IHH", data, 4)
    fields, pos, offset = [], 32, 1
    while data[pos] != 0x0D:
        name = data[pos:pos + 11].split(b"\0")[0].decode()
        kind, width = chr(data[pos + 11]), data[pos + 16]
        fields.append((name, kind, offset, width))
        offset += width
        pos += 32
    rows = []
    for r in range(count):
        rec = data[header + r * record:header + (r + 1) * record]
        if rec[0:1] == b"*":
            continue
        row = []
        for name, kind, off, width in fields:
            raw = rec[off:off + width].decode("cp1251")
            if kind == "N":
                text = raw.strip()
                row.append((float(text) if "." in text else int(text)) if text else None)
            elif kind == "D":
                row.append(f"{raw[0:4]}-{raw[4:6]}-{raw[6:8]}" if raw.strip() else None)
            elif kind == "L":
                row.append(1 if raw in "TtYy" else 0)
            else:
                row.append(raw.rstrip())
        rows.append(row)
    return [f[0] for f in fields], rows


def load(db, folder, table, indexes):
    names, rows = read_dbf(os.path.join(folder, table + ".dbf"))
    db.execute(f"create table {table} ({', '.join(names)})")
    db.executemany(f"insert into {table} values ({', '.join('?' * len(names))})", rows)
    for column in indexes:
        db.execute(f"create index {table}_{column} on {table} ({column})")
    db.commit()


def timed(db, text, values_for, repetitions):
    """Median seconds of one execution (fetch included), over calls that vary their values."""
    times = []
    rows = 0
    i = 0
    start = time.perf_counter()
    while len(times) < repetitions or time.perf_counter() - start < 1.0:
        t0 = time.perf_counter()
        rows = len(db.execute(text, values_for(i)).fetchall())
        times.append(time.perf_counter() - t0)
        i += 1
        if len(times) >= 10000:
            break
    return statistics.median(times), rows


def main():
    folder = sys.argv[1]
    repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    path = os.path.join(folder, "compare.sqlite")
    fresh = not os.path.exists(path)
    db = sqlite3.connect(path)
    db.execute("pragma cache_size = -32000")
    if fresh:
        load(db, folder, "customers", ["ID"])
        load(db, folder, "orders", ["ID", "CUSTOMER", "AMOUNT", "ODATE"])
        db.execute("analyze")
    first = datetime.date(2015, 1, 1)

    def day(i):
        return (first + datetime.timedelta(days=i)).isoformat()

    statements = [
        ("BM_Equality", "select * from orders where id = ?", lambda i: (1 + (i * 48271) % 1000000,)),
        ("BM_NumericRange1Percent", "select id, amount from orders where amount between ? and ?",
         lambda i: ((i * 7000) % 99000, (i * 7000) % 99000 + 999.99)),
        ("BM_DateRange1Percent", "select id, odate from orders where odate between ? and ?",
         lambda i: (day((i * 400) % 3614), day((i * 400) % 3614 + 35))),
        ("BM_Join1MTo1K", "select count(*), sum(o.amount) from orders o inner join customers c on c.id = o.customer "
         "where c.region = 'N'", lambda i: ()),
        ("BM_GroupBy1M", "select customer, count(*), sum(amount) from orders group by customer", lambda i: ()),
        ("BM_OrderBy1M", "select id, note from orders order by note", lambda i: ()),
        ("BM_UnselectiveFilter", "select count(*) from orders where amount > 50000 and status = 'N'", lambda i: ()),
        ("BM_CountIndexRange/from_permille:500", "select count(*) from orders where amount > ?", lambda i: (50000.0,)),
        ("BM_CountIndexRange/from_permille:10", "select count(*) from orders where amount > ?", lambda i: (1000.0,)),
    ]
    print(f"SQLite {sqlite3.sqlite_version}, {path}")
    for name, text, values in statements:
        seconds, rows = timed(db, text, values, repetitions)
        shown = f"{seconds * 1e6:.1f} us" if seconds < 0.001 else f"{seconds * 1e3:.2f} ms"
        print(f"{name:26} {shown:>12}   rows={rows}")


if __name__ == "__main__":
    main()

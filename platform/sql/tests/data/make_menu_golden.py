#!/usr/bin/env python3
# Writes the expected result tables of the menu-tree queries, byte by byte from the layout of
# the server's temporary tables, independently of the engine that the tests check.
import struct

TREE = [("ID", 38), ("IDPARENT", 38), ("SVRID", 38), ("NAME", 20), ("TYPERUN", 3), ("FUNCNAME", 38)]
NODES = [
    ["{00000000-0000-0000-0000-0000000000A1}", "0", "{00000000-0000-0000-0000-0000000000F1}", "Документы", "1",
     "{00000000-0000-0000-0000-0000000000C1}"],
    ["{00000000-0000-0000-0000-0000000000A2}", "{00000000-0000-0000-0000-0000000000A1}",
     "{00000000-0000-0000-0000-0000000000F1}", "Счета", "100", "{00000000-0000-0000-0000-0000000000C2}"],
    ["{00000000-0000-0000-0000-0000000000A3}", "0", "{00000000-0000-0000-0000-0000000000F2}", "Отчёты", "2", ""],
]
RIGHTS_FOR_ROLE = [("{00000000-0000-0000-0000-0000000000B1}", 0), ("{00000000-0000-0000-0000-0000000000B3}", 2)]
ZERO = "{00000000-0000-0000-0000-000000000000}"


def table(columns, rows):
    n = len(columns)
    reclen = 1 + sum(w for _, t, w in columns) + 1
    head = bytearray(32)
    head[0] = 0x03
    head[1:4] = bytes([5, 1, 1])
    head[4:8] = struct.pack("<I", len(rows))
    head[8:10] = struct.pack("<H", 32 * n + 328)
    head[10:12] = struct.pack("<H", reclen)
    head[29] = 0xC9
    out = bytearray(head)
    pos = 1
    for name, t, w in columns + [("_STATE_", "N", 1)]:
        d = bytearray(32)
        d[0:len(name)] = name.encode()
        d[11] = ord(t)
        d[12:16] = struct.pack("<I", pos)
        d[16] = w
        out += d
        pos += w
    out += b"\x0d" + bytes(263)
    for row in rows:
        rec = b" "
        for (name, t, w), v in zip(columns, row):
            b = v.encode("cp1251")
            rec += b.rjust(w) if t == "N" else b.ljust(w)
        out += rec + b"0"
    return bytes(out)


cols = [(n, "N" if n == "TYPERUN" else "C", w) for n, w in TREE]
role_rows = [NODES[i] + [rid, "0000000"] for rid, i in RIGHTS_FOR_ROLE]
open("menu_role.golden", "wb").write(table(cols + [("IDTR", "C", 38), ("GRANTMASK", "C", 7)], role_rows))
all_rows = [node + [ZERO, "1111111"] for node in NODES]
open("menu_all.golden", "wb").write(table(cols + [("IDTR", "C", 38), ("GRANTMASK", "C", 7)], all_rows))

#!/usr/bin/env python3
"""Prints tables the way jet4dump does, as read by mdbtools (mdb-schema, mdb-export).

usage: mdbtools_dump.py FILE [TABLE...]

mdb-schema gives the column names and types (its postgres form marks autonumbers as
SERIAL); mdb-export gives the rows, with NULL as \\N and \\ \\t \\n \\r escaped.
"""
import re
import subprocess
import sys

# mdb-schema's Access type names, with the stored length in bytes of fixed types.
TYPES = {
    "Boolean": ("BOOLEAN", 1), "Byte": ("BYTE", 1), "Integer": ("INT", 2),
    "Long Integer": ("LONG", 4), "Currency": ("MONEY", 8), "Single": ("FLOAT", 4),
    "Double": ("DOUBLE", 8), "DateTime": ("DATETIME", 8), "Binary": ("BINARY", None),
    "Text": ("TEXT", None), "OLE": ("OLE", 0), "Memo/Hyperlink": ("MEMO", 0),
    "Replication ID": ("GUID", 16), "Numeric": ("NUMERIC", 17),
}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout.decode("utf-8")


def columns(path, table):
    schema = run("mdb-schema", "-T", table, "--no-indexes", "--no-relations", path, "access")
    postgres = run("mdb-schema", "-T", table, "--no-indexes", "--no-relations", path, "postgres")
    body = schema[schema.index("CREATE TABLE"):]
    cols = []
    for m in re.finditer(r"^\t\[(.*)\]\t+([A-Za-z /]+?)(?: \((\d+)(?:, \d+)?\))?(?: NOT NULL)?,? ?$", body, re.M):
        name, kind, size = m.group(1), m.group(2), m.group(3)
        type_name, length = TYPES[kind]
        if length is None:
            length = int(size) * 2 if type_name == "TEXT" else None
        cols.append([name, type_name, length, "-"])
    # The access form gives no size for Binary; the sybase form does (varbinary (n)).
    sybase = run("mdb-schema", "-T", table, "--no-indexes", "--no-relations", path, "sybase")
    sizes = re.findall(r'^\t".*"\t+[^\n(]*?(?: \((\d+)(?:, \d+)?\))?,? ?$',
                       sybase[sybase.index("CREATE TABLE"):], re.M)
    for col, size in zip(cols, sizes):
        if col[1] == "BINARY":
            col[2] = int(size)
    pg = postgres[postgres.index("CREATE TABLE"):].split(";")[0]
    pg_cols = re.findall(r'^\t"(.*)"\t+(\S+)', pg, re.M)
    for col, (_, kind) in zip(cols, pg_cols):
        if kind.rstrip(",") == "SERIAL":
            col[3] = "auto"
    return cols


def main():
    path, names = sys.argv[1], sys.argv[2:]
    if not names:
        names = [n for n in run("mdb-tables", "-1", path).splitlines() if n]
    out = []
    for table in names:
        cols = columns(path, table)
        out.append(f"#TABLE {table}")
        for i, (name, kind, length, auto) in enumerate(cols):
            out.append(f"#COL {i} {name} {kind} {length} {auto}")
        rows = run("mdb-export", "-H", "-Q", "-e", "-d", "\t", "-0", "\\N", "-b", "hex",
                   "-T", "%Y-%m-%d %H:%M:%S", path, table)
        lines = rows.split("\n")[:-1] if rows else []
        # With -b hex, mdb-export prints the text of a GUID in hex too.
        guids = [i for i, col in enumerate(cols) if col[1] == "GUID"]
        if guids:
            lines = ["\t".join(bytes.fromhex(c).decode() if i in guids and c != "\\N" else c
                               for i, c in enumerate(line.split("\t"))) for line in lines]
        out.append(f"#ROWS {len(lines)}")
        out.extend(lines)
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

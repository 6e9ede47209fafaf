// Prints tables the way jet4dump does, as read by the npm package mdb-reader.
// usage: node mdbreader_dump.mjs FILE [TABLE...]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const TYPES = {
  boolean: "BOOLEAN", byte: "BYTE", integer: "INT", long: "LONG", currency: "MONEY",
  float: "FLOAT", double: "DOUBLE", datetime: "DATETIME", binary: "BINARY", text: "TEXT",
  ole: "OLE", memo: "MEMO", repid: "GUID", numeric: "NUMERIC",
};

const escape = (s) => s.replace(/[\\\t\n\r]/g, (c) => ({ "\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r" })[c]);
const two = (n) => String(n).padStart(2, "0");

function cell(column, v) {
  if (v === null || v === undefined) return "\\N";
  if (typeof v === "boolean") return v ? "1" : "0";
  if (typeof v === "number") return column.type === "float" ? String(Math.fround(v)) : String(v);
  if (v instanceof Date)
    return `${v.getUTCFullYear()}-${two(v.getUTCMonth() + 1)}-${two(v.getUTCDate())} ` +
      `${two(v.getUTCHours())}:${two(v.getUTCMinutes())}:${two(v.getUTCSeconds())}`;
  if (Buffer.isBuffer(v)) return v.toString("hex").toUpperCase();
  if (column.type === "currency") {
    const [whole, fraction = ""] = String(v).split(".");
    return `${whole}.${fraction.padEnd(4, "0")}`;
  }
  return escape(String(v));
}

const [file, ...names] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
const out = [];
for (const name of names.length ? names : reader.getTableNames()) {
  const table = reader.getTable(name);
  const columns = table.getColumns();
  out.push(`#TABLE ${table.name}`);
  columns.forEach((c, i) =>
    out.push(`#COL ${i} ${c.name} ${TYPES[c.type] ?? c.type.toUpperCase()} ${c.size} ${c.autoLong || c.autoUUID ? "auto" : "-"}`));
  const rows = table.getData();
  out.push(`#ROWS ${rows.length}`);
  for (const row of rows) out.push(columns.map((c) => cell(c, row[c.name])).join("\t"));
}
process.stdout.write(out.join("\n") + "\n");

// Prints tables the way jet4dump does, as read by the npm package mdb-reader.
// usage: node mdbreader_dump.mjs FILE [TABLE...]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const TYPES = {
  boolean: "BOOLEAN", byte: "BYTE", integer: "INT", long: "LONG", currency: "MONEY",
  float: "FLOAT", double: "DOUBLE", datetime: "DATETIME", binary: "BINARY", text: "TEXT",
  ole: "OLE", memo: "MEMO", repid: "GUID", numeric: "NUMERIC",
};

// A number as C++'s std::to_chars prints it: the shortest digits that read back as the
// same value (single precision for Single), fixed or scientific, whichever is shorter.
function shortest(v, single) {
  if (v === 0) return Object.is(v, -0) ? "-0" : "0";
  let e = v.toExponential();
  if (single)
    for (let p = 1; p <= 9; ++p) {
      e = v.toExponential(p - 1);
      if (Math.fround(Number(e)) === v) break;
    }
  const [mantissa, exp] = e.split("e");
  const negative = mantissa.startsWith("-");
  const digits = mantissa.replace(/[-.]/g, "").replace(/0+$/, "") || "0";
  const x = Number(exp);
  const sign = negative ? "-" : "";
  const scientific = sign + digits[0] + (digits.length > 1 ? "." + digits.slice(1) : "") +
    "e" + (x < 0 ? "-" : "+") + String(Math.abs(x)).padStart(2, "0");
  let fixed;
  if (x >= digits.length - 1) fixed = digits + "0".repeat(x - digits.length + 1);
  else if (x >= 0) fixed = digits.slice(0, x + 1) + "." + digits.slice(x + 1);
  else fixed = "0." + "0".repeat(-x - 1) + digits;
  fixed = sign + fixed;
  return fixed.length <= scientific.length ? fixed : scientific;
}

const escape = (s) => s.replace(/[\\\t\n\r]/g, (c) => ({ "\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r" })[c]);
const two = (n) => String(n).padStart(2, "0");

function cell(column, v) {
  if (v === null || v === undefined) return "\\N";
  if (typeof v === "boolean") return v ? "1" : "0";
  if (typeof v === "number")
    return column.type === "float" || column.type === "double" ? shortest(v, column.type === "float") : String(v);
  if (v instanceof Date)
    return `${String(v.getUTCFullYear()).padStart(4, "0")}-${two(v.getUTCMonth() + 1)}-${two(v.getUTCDate())} ` +
      `${two(v.getUTCHours())}:${two(v.getUTCMinutes())}:${two(v.getUTCSeconds())}`;
  if (column.type === "repid") return `{${v.toUpperCase()}}`;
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

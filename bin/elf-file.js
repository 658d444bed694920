// What the loader asks of an ELF file's program headers, without loading it:
// the program interpreter it names (PT_INTERP) and the libraries it needs
// (DT_NEEDED). Each answer is undefined for a file that cannot be read or is
// no ELF file. Only a failed load or the order of two installed packages
// needs them, so the loader requires this file only then.
"use strict";

const fs = require("node:fs");

const PT_LOAD = 1;
const PT_DYNAMIC = 2;
const PT_INTERP = 3;
const DT_NEEDED = 1;
const DT_STRTAB = 5;

// The longest library name read from the string table.
const NAME_LIMIT = 256;

// The first bytes of a file hold its header, its program headers and
// usually the interpreter's name: one read answers most questions.
const HEAD = 4096;

// A reader of `length` bytes at `offset`, from the head where it holds them.
function readerOf(fd) {
  const head = Buffer.allocUnsafe(HEAD);
  const got = fs.readSync(fd, head, 0, HEAD, 0);
  return (offset, length) => {
    if (offset + length <= got) return head.subarray(offset, offset + length);
    const buffer = Buffer.alloc(length);
    return buffer.subarray(0, fs.readSync(fd, buffer, 0, length, offset));
  };
}

const cString = (buffer) => buffer.toString("latin1").replace(/\0[^]*$/, "");

// The file's header fields, with readers for its class and byte order; the
// program headers are parsed only when asked for.
function layoutOf(read) {
  const header = read(0, 64);
  if (header.length < 52 || header.readUInt32BE(0) !== 0x7f454c46) return undefined;
  const wide = header[4] === 2;
  const little = header[5] !== 2;
  const u16 = (buffer, at) => (little ? buffer.readUInt16LE(at) : buffer.readUInt16BE(at));
  const u32 = (buffer, at) => (little ? buffer.readUInt32LE(at) : buffer.readUInt32BE(at));
  // Offsets within a file fit a double; a BigInt costs more to make.
  const word = wide
    ? (buffer, at) => (little ? u32(buffer, at) + u32(buffer, at + 4) * 2 ** 32 : u32(buffer, at) * 2 ** 32 + u32(buffer, at + 4))
    : u32;
  const segments = () => {
    const [offset, size, count] = wide ? [word(header, 32), u16(header, 54), u16(header, 56)] : [word(header, 28), u16(header, 42), u16(header, 44)];
    const table = read(offset, size * count);
    return Array.from({ length: count }, (_, i) => {
      const at = i * size;
      const [fileOffset, address, fileSize] = wide ? [at + 8, at + 16, at + 32] : [at + 4, at + 8, at + 16];
      return { type: u32(table, at), offset: word(table, fileOffset), address: word(table, address), size: word(table, fileSize) };
    });
  };
  return { wide, word, segments };
}

// Opens the file, hands its layout to `question` and closes it again; any
// fault of reading (a short file, a table past its end) answers nothing.
function ask(file, question) {
  let fd;
  try {
    fd = fs.openSync(file, "r");
    const read = readerOf(fd);
    const layout = layoutOf(read);
    return layout && question(layout, read);
  } catch {
    return undefined;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

function interpreterOf(file) {
  return ask(file, ({ segments }, read) => {
    const interp = segments().find(({ type }) => type === PT_INTERP);
    return interp && cString(read(interp.offset, interp.size));
  });
}

// The dynamic section's entries give the names as offsets into the string
// table, whose place is an address: the loadable segment that holds the
// address gives its place in the file.
function neededOf(file) {
  return ask(file, ({ wide, word, segments }, read) => {
    const all = segments();
    const dynamic = all.find(({ type }) => type === PT_DYNAMIC);
    if (!dynamic) return [];
    const entries = read(dynamic.offset, dynamic.size);
    const step = wide ? 16 : 8;
    const needed = [];
    let table;
    for (let at = 0; at + step <= entries.length; at += step) {
      const [tag, value] = [word(entries, at), word(entries, at + step / 2)];
      if (tag === DT_NEEDED) needed.push(value);
      if (tag === DT_STRTAB) table = value;
    }
    const load = all.find(({ type, address, size }) => type === PT_LOAD && table >= address && table < address + size);
    if (!load) return undefined;
    return needed.map((offset) => cString(read(load.offset + table - load.address + offset, NAME_LIMIT)));
  });
}

module.exports = { interpreterOf, neededOf };

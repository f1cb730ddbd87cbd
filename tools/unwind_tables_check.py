#!/usr/bin/env python3
"""Unwind information a linked program's unwinder cannot reach.

An exception leaves each frame through the frame's unwind entry (an FDE of `.eh_frame`), which the unwinder finds
by a binary search over the sorted table of `.eh_frame_hdr`: the last entry starting at or before the address,
which must also cover it. An address no entry covers ends the process as soon as an exception passes through it.
This reads a program's (or shared object's) two sections and reports:
  - every unwind entry of length zero: g++ leaves one for an empty `.cold` part, and a linker that keeps it may
    list it in the table in place of the function that starts at the same address;
  - every function whose first or last address the table's search does not lead to its own entry.

Run with the programs to check; each fault is printed, and the exit status is 1 when there is one.
"""

from __future__ import annotations

import bisect
import dataclasses
import struct
import sys

# Pointer encodings of the unwind sections (the DW_EH_PE_* values).
OMIT = 0xFF
FORMAT_SIZES = {0x00: 8, 0x02: 2, 0x03: 4, 0x04: 8, 0x0A: 2, 0x0B: 4, 0x0C: 8}
SIGNED_FORMATS = {0x0A, 0x0B, 0x0C}
ULEB128, SLEB128 = 0x01, 0x09
ABSOLUTE, PC_RELATIVE, DATA_RELATIVE = 0x00, 0x10, 0x30
# The table the search reads: start and entry as signed 4-byte offsets from the header.
SEARCH_TABLE_ENCODING = DATA_RELATIVE | 0x0B


class UnwindTablesError(Exception):
    """A file this check cannot read: not a linked 64-bit little-endian ELF file, or unwind sections it does not
    understand."""


@dataclasses.dataclass(frozen=True)
class Entry:
    """One FDE: the addresses [start, start + length) it describes, and where it sits."""
    address: int
    start: int
    length: int

    def covers(self, pc: int) -> bool:
        return self.start <= pc < self.start + self.length


@dataclasses.dataclass(frozen=True)
class UnwindTables:
    entries: list[Entry]
    # (start address, FDE address) in table order; None when the file has no search table.
    search_table: list[tuple[int, int]] | None
    # Function symbols by address, with their sizes, for the report.
    functions: dict[int, list[tuple[str, int]]]


def read_uleb128(data: bytes, offset: int) -> tuple[int, int]:
    value = shift = 0
    while True:
        if offset >= len(data):
            raise UnwindTablesError("a number runs past the end of its section")
        byte = data[offset]
        offset += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, offset


def read_sleb128(data: bytes, offset: int) -> tuple[int, int]:
    start = offset
    value, offset = read_uleb128(data, offset)
    bits = 7 * (offset - start)
    if value & (1 << (bits - 1)):
        value -= 1 << bits
    return value, offset


def read_encoded(data: bytes, offset: int, encoding: int, section_address: int, data_base: int,
                 relative: bool = True) -> tuple[int, int]:
    """The pointer at `offset` of a section loaded at `section_address`, and the offset after it. `relative`
    is False for lengths, which carry the encoding's format without its application, and for pointers only
    stepped over."""
    value_format = encoding & 0x0F
    application = encoding & 0x70
    if relative and encoding & 0x80:
        raise UnwindTablesError(f"indirect pointer encoding 0x{encoding:02x} is not supported")
    if value_format == ULEB128:
        value, after = read_uleb128(data, offset)
    elif value_format == SLEB128:
        value, after = read_sleb128(data, offset)
    elif value_format in FORMAT_SIZES:
        size = FORMAT_SIZES[value_format]
        if offset + size > len(data):
            raise UnwindTablesError("a pointer runs past the end of its section")
        value = int.from_bytes(data[offset:offset + size], "little", signed=value_format in SIGNED_FORMATS)
        after = offset + size
    else:
        raise UnwindTablesError(f"pointer encoding 0x{encoding:02x} is not supported")
    if not relative or application == ABSOLUTE:
        return value, after
    if application == PC_RELATIVE:
        return (section_address + offset + value) & (2**64 - 1), after
    if application == DATA_RELATIVE:
        return (data_base + value) & (2**64 - 1), after
    raise UnwindTablesError(f"pointer encoding 0x{encoding:02x} is not supported")


def fde_encoding_of_cie(data: bytes, offset: int, end: int) -> int:
    """The encoding a CIE gives its FDEs' addresses; `offset` is just past the CIE's id."""
    version = data[offset]
    offset += 1
    terminator = data.index(b"\0", offset, end)
    augmentation = data[offset:terminator].decode("ascii", "replace")
    offset = terminator + 1
    if not augmentation.startswith("z"):
        if augmentation:
            raise UnwindTablesError(f"CIE augmentation {augmentation!r} is not supported")
        return 0x00
    _, offset = read_uleb128(data, offset)  # code alignment
    _, offset = read_sleb128(data, offset)  # data alignment
    if version == 1:
        offset += 1  # return address register
    else:
        _, offset = read_uleb128(data, offset)
    _, offset = read_uleb128(data, offset)  # augmentation data length
    for letter in augmentation[1:]:
        if letter == "R":
            return data[offset]
        if letter == "L":
            offset += 1
        elif letter == "P":
            encoding = data[offset]
            _, offset = read_encoded(data, offset + 1, encoding, 0, 0, relative=False)
        elif letter not in "SB":
            raise UnwindTablesError(f"CIE augmentation {augmentation!r} is not supported")
    return 0x00


def read_entries(data: bytes, address: int) -> list[Entry]:
    """The FDEs of an `.eh_frame` section loaded at `address`."""
    entries = []
    encodings: dict[int, int] = {}
    offset = 0
    while offset + 4 <= len(data):
        length = struct.unpack_from("<I", data, offset)[0]
        if length == 0:
            break  # the terminator
        header = 4
        if length == 0xFFFFFFFF:
            length = struct.unpack_from("<Q", data, offset + 4)[0]
            header = 12
        record = offset
        body = offset + header
        end = body + length
        if end > len(data):
            raise UnwindTablesError(f"the unwind record at offset 0x{record:x} runs past the end of .eh_frame")
        cie_pointer = struct.unpack_from("<I", data, body)[0]
        if cie_pointer == 0:
            encodings[record] = fde_encoding_of_cie(data, body + 4, end)
        else:
            cie = body - cie_pointer
            if cie not in encodings:
                encodings[cie] = fde_encoding_of_cie(data, cie + 8, len(data))
            encoding = encodings[cie]
            start, after = read_encoded(data, body + 4, encoding, address, 0)
            span, _ = read_encoded(data, after, encoding, address, 0, relative=False)
            entries.append(Entry(address + record, start, span))
        offset = end
    return entries


def read_search_table(data: bytes, address: int) -> list[tuple[int, int]] | None:
    """The sorted table of an `.eh_frame_hdr` section loaded at `address`, or None when it holds none (the
    unwinder then walks every entry in turn)."""
    if len(data) < 4 or data[0] != 1:
        raise UnwindTablesError(".eh_frame_hdr has an unknown version")
    frame_pointer_encoding, count_encoding, table_encoding = data[1], data[2], data[3]
    offset = 4
    if frame_pointer_encoding != OMIT:
        _, offset = read_encoded(data, offset, frame_pointer_encoding, address, address)
    if count_encoding == OMIT or table_encoding != SEARCH_TABLE_ENCODING:
        return None
    count, offset = read_encoded(data, offset, count_encoding, address, address)
    if offset + 8 * count > len(data):
        raise UnwindTablesError(".eh_frame_hdr holds fewer table entries than it counts")
    return [(address + start, address + fde) for start, fde in
            (struct.unpack_from("<ii", data, offset + 8 * index) for index in range(count))]


def read_unwind_tables(path: str) -> UnwindTables:
    try:
        return read_sections(path)
    except (struct.error, IndexError, ValueError) as error:
        # A read past the end of what the file holds, or a name without its terminator.
        raise UnwindTablesError("the file is cut short or its sections are malformed") from error


def read_sections(path: str) -> UnwindTables:
    with open(path, "rb") as file:
        head = file.read(64)
        if head[:4] != b"\x7fELF" or len(head) < 64:
            raise UnwindTablesError("not an ELF file")
        if head[4] != 2 or head[5] != 1:
            raise UnwindTablesError("not a 64-bit little-endian ELF file")
        file_type = struct.unpack_from("<H", head, 16)[0]
        if file_type not in (2, 3):
            raise UnwindTablesError("not a linked program or shared object")
        table_offset = struct.unpack_from("<Q", head, 40)[0]
        entry_size, count, names_index = struct.unpack_from("<HHH", head, 58)
        file.seek(table_offset)
        raw = file.read(entry_size * count)
        sections = [struct.unpack_from("<IIQQQQIIQQ", raw, index * entry_size) for index in range(count)]

        def contents(section) -> bytes:
            file.seek(section[4])
            return file.read(section[5])

        names = contents(sections[names_index]) if names_index < count else b""

        def name_of(section) -> str:
            return names[section[0]:names.index(b"\0", section[0])].decode("ascii", "replace")

        by_name = {name_of(section): section for section in sections}
        if ".eh_frame" not in by_name:
            raise UnwindTablesError("no .eh_frame section")
        frames = by_name[".eh_frame"]
        entries = read_entries(contents(frames), frames[3])
        search_table = None
        if ".eh_frame_hdr" in by_name:
            header = by_name[".eh_frame_hdr"]
            search_table = read_search_table(contents(header), header[3])
        functions: dict[int, list[tuple[str, int]]] = {}
        symbols = by_name.get(".symtab")
        if symbols is not None and symbols[6] < count:
            text = contents(sections[symbols[6]])
            table = contents(symbols)
            for offset in range(0, len(table) - 23, 24):
                name, info, _, _, value, size = struct.unpack_from("<IBBHQQ", table, offset)
                if info & 0x0F == 2:  # STT_FUNC
                    named = text[name:text.index(b"\0", name)].decode("ascii", "replace")
                    functions.setdefault(value, []).append((named, size))
    return UnwindTables(entries, search_table, functions)


def search(table: list[tuple[int, int]], starts: list[int], pc: int) -> int | None:
    """The FDE address the unwinder's binary search ends on for `pc`: the last table entry starting at or
    before it."""
    at = bisect.bisect_right(starts, pc) - 1
    return table[at][1] if at >= 0 else None


def faults(tables: UnwindTables) -> list[str]:
    def described(address: int, length: int | None = None) -> str:
        # Functions that start at one address are told apart by size: an empty part and the function after it.
        named = tables.functions.get(address, [])
        names = [name for name, size in named if size == length] or [name for name, _ in named]
        return f"0x{address:x} ({', '.join(sorted(set(names)))})" if names else f"0x{address:x}"

    found = [f"an unwind entry of length zero at {described(entry.start, 0)}"
             for entry in tables.entries if entry.length == 0]
    if tables.search_table is None:
        return found
    starts = [start for start, _ in tables.search_table]
    by_address = {entry.address: entry for entry in tables.entries}
    for entry in tables.entries:
        if entry.length == 0:
            continue
        for pc in (entry.start, entry.start + entry.length - 1):
            reached = by_address.get(search(tables.search_table, starts, pc))
            if reached is entry:
                continue
            if reached is None:
                instead = "no entry"
            else:
                instead = f"the entry for [0x{reached.start:x}, 0x{reached.start + reached.length:x})"
            found.append(f"no unwind information reachable for {described(entry.start, entry.length)}: the search for "
                         f"0x{pc:x} finds {instead}")
            break
    return found


def main(arguments: list[str]) -> int:
    if not arguments:
        print("usage: unwind_tables_check.py PROGRAM...", file=sys.stderr)
        return 2
    status = 0
    for path in arguments:
        try:
            found = faults(read_unwind_tables(path))
        except (OSError, UnwindTablesError) as error:
            print(f"{path}: {error}", file=sys.stderr)
            status = 2
            continue
        for fault in found:
            print(f"{path}: {fault}")
        if found and status == 0:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

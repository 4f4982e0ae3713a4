#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Delay-loaded imports for a Windows exe linked by GNU ld.

Windows looks for a DLL that an exe imports in the exe's own folder before
System32, unless it is one of Windows' known DLLs: a file planted beside the
exe (in Downloads, say) would run inside the program. Every other DLL is
therefore delay-loaded, and the program loads it from System32 itself.

  delayimports.py libraries EXE KNOWN DLLTOOL DIR
      From EXE, the same program linked with ordinary imports, the functions
      it imports from each DLL that is not named in KNOWN: one delay-import
      library a DLL (dlltool), made in DIR, and DIR/link.rsp, which puts them
      into the real link, with the end of the table and a map of the link.
  delayimports.py directory EXE MAP
      dlltool's libraries leave the PE header's delay-import directory
      empty, and so Windows' tools would not see the delay imports: points it
      at the table that the link put together, and updates the checksum.
"""
import re
import struct
import subprocess
import sys
from pathlib import Path

DESCRIPTOR_SIZE = 32  # ImgDelayDescr: eight 32-bit fields
DELAY_IMPORT_DIRECTORY = 13
# The table's end, which the table needs: an empty descriptor, in the
# section that the linker sorts right after dlltool's descriptors (.text$2).
END_SYMBOL = "korvath_delay_imports_end"
END_SOURCE = f"""\t.section .text$3,"dr"
\t.globl {END_SYMBOL}
{END_SYMBOL}:
\t.fill {DESCRIPTOR_SIZE},1,0
"""


class Image:
    """The parts of a 64-bit PE file that imports are read from."""

    def __init__(self, data):
        self.data = data
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections = self.u16(pe + 6)
        optional = pe + 24
        if self.u16(optional) != 0x20B:
            raise ValueError("not a 64-bit PE file")
        self.image_base = struct.unpack_from("<Q", data, optional + 24)[0]
        self.checksum_at = optional + 64
        self.directories = optional + 112
        first = optional + self.u16(pe + 20)
        self.sections = []
        for i in range(sections):
            at = first + 40 * i
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def offset(self, rva):
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def string(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def imports(self):
        """{dll: [function, ...]} of the ordinary import table."""
        rva, _ = self.directory(1)
        found = {}
        at = self.offset(rva) if rva else None
        while at is not None:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if not name:
                break
            functions = found.setdefault(self.string(name), [])
            entry = self.offset(lookup or thunks)
            while thunk := struct.unpack_from("<Q", self.data, entry)[0]:
                if thunk >> 63:
                    raise ValueError(f"{self.string(name)} is imported by ordinal")
                functions.append(self.string((thunk & 0x7FFFFFFF) + 2))
                entry += 8
            at += 20
        return found

    def checksum(self, data):
        """The PE checksum of `data`, its own checksum field taken as zero."""
        words = bytearray(data)
        words[self.checksum_at:self.checksum_at + 4] = b"\0\0\0\0"
        if len(words) % 2:
            words.append(0)
        total = sum(memoryview(words).cast("H"))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return (total + len(data)) & 0xFFFFFFFF


def is_system_only(dll, known):
    name = dll.lower()
    return name in known or name.startswith(("api-ms-win-", "ext-ms-win-"))


def libraries(exe, known_list, dlltool, out):
    known = {line.strip() for line in Path(known_list).read_text().splitlines()
             if line.strip() and not line.startswith("#")}
    out = Path(out)
    out.mkdir(parents=True, exist_ok=True)
    for old in out.glob("*"):
        old.unlink()
    imports = Image(Path(exe).read_bytes()).imports()
    arguments = ["-Wl,--whole-archive"]
    for dll, functions in sorted(imports.items(), key=lambda item: item[0].lower()):
        if is_system_only(dll, known):
            continue
        stem = Path(dll).stem.lower()
        definition = out / f"{stem}.def"
        definition.write_text(f'LIBRARY "{dll}"\nEXPORTS\n' + "".join(
            f"{function}\n" for function in sorted(functions)))
        # Named from within the folder: dlltool names its symbols after the
        # library's path.
        library = f"lib{stem}-delay.a"
        subprocess.run([dlltool, "--deterministic-libraries", "--temp-prefix", stem,
                        "--input-def", definition.name, "--dllname", dll,
                        "--output-delaylib", library], check=True, cwd=out)
        arguments.append(str(out / library))
    arguments.append("-Wl,--no-whole-archive")
    end = out / "end.s"
    end.write_text(END_SOURCE)
    # Nothing refers to the end, and the link drops unused sections.
    arguments += [str(end), f"-Wl,--undefined={END_SYMBOL}", f"-Wl,-Map={out / 'link.map'}"]
    (out / "link.rsp").write_text("".join(f'"{argument}"\n' for argument in arguments))


def directory(exe, link_map):
    exe = Path(exe)
    data = bytearray(exe.read_bytes())
    image = Image(data)
    if image.u32(image.checksum_at) != image.checksum(data):
        raise ValueError(f"{exe}: its checksum is not the one this script computes")
    symbols = {}
    for line in Path(link_map).read_text().splitlines():
        if m := re.fullmatch(r"\s+0x([0-9a-f]+)\s+(__DELAY_IMPORT_DESCRIPTOR_\S+|"
                             + END_SYMBOL + ")", line):
            symbols[m.group(2)] = int(m.group(1), 16) - image.image_base
    end = symbols.pop(END_SYMBOL, None)
    if end is None:
        raise ValueError(f"{link_map}: no {END_SYMBOL}")
    if not symbols:
        return
    start = min(symbols.values())
    # dlltool's descriptors, one for each DLL, lie side by side, and the
    # empty one follows them.
    expected = [start + DESCRIPTOR_SIZE * i for i in range(len(symbols))]
    if sorted(symbols.values()) != expected or end != start + DESCRIPTOR_SIZE * len(symbols):
        raise ValueError("the delay-import descriptors do not form one table")
    at = image.offset(end)
    if any(data[at:at + DESCRIPTOR_SIZE]):
        raise ValueError("the delay-import table has no empty end")
    struct.pack_into("<II", data, image.directories + 8 * DELAY_IMPORT_DIRECTORY,
                     start, DESCRIPTOR_SIZE * (len(symbols) + 1))
    struct.pack_into("<I", data, image.checksum_at, image.checksum(data))
    exe.write_bytes(data)


if __name__ == "__main__":
    commands = {"libraries": (libraries, 4), "directory": (directory, 2)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or \
            len(sys.argv) != 2 + commands[sys.argv[1]][1]:
        sys.exit(__doc__)
    try:
        commands[sys.argv[1]][0](*sys.argv[2:])
    except (ValueError, OSError, subprocess.CalledProcessError) as failure:
        sys.exit(f"delayimports.py: {failure}")

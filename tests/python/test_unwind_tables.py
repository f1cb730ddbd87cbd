"""Unwind information: every function of the built programs is reachable through the unwinder's search table, and
the check that says so agrees with the unwinder on a small program whose one function the table hides."""

import importlib.util
import platform
import shutil
import signal
import struct
import subprocess
import sys
import sysconfig

import pytest

from conftest import BUILD_DIR, REPO_ROOT

_spec = importlib.util.spec_from_file_location("unwind_tables_check", REPO_ROOT / "tools" / "unwind_tables_check.py")
unwind_tables_check = importlib.util.module_from_spec(_spec)
sys.modules["unwind_tables_check"] = unwind_tables_check
_spec.loader.exec_module(unwind_tables_check)

# What users run, and the programs the suites run.
BUILT_PROGRAMS = [
    "bin/vantrel-cli",
    "bin/vantrel-mcp",
    "bin/tessel-mcp-server",
    "bin/ferrule-stdio-server",
    f"python/vantrel/vantrel{sysconfig.get_config_var('EXT_SUFFIX')}",
    "engine/cypher_statement_runner",
] + [f"{component}/{name}_tests" for component, name in [
    ("engine", "tessel_engine"), ("ingest", "vantrel_ingest"), ("graph-mcp-server", "tessel_mcp"),
    ("method-server", "ferrule"), ("cli", "vantrel_cli"), ("hashing", "hashing"), ("json-release", "json_release"),
    ("dir-listing", "dir_listing"), ("git-guard", "git_guard"),
]]


@pytest.mark.parametrize("program", BUILT_PROGRAMS)
def test_every_function_of_the_built_programs_has_reachable_unwind_information(program):
    path = BUILD_DIR / program
    if not path.exists():
        pytest.fail(f"{path} is missing: build first")
    faults = unwind_tables_check.faults(unwind_tables_check.read_unwind_tables(str(path)))
    assert faults == [], "\n".join(faults)


# `pass_on` calls on into a throw; before it, at its very address, sits an unwind entry of length zero, as g++
# leaves for an empty cold part.
HIDDEN_FUNCTION = r"""
	.text
	.cfi_startproc
	.cfi_endproc
	.globl	pass_on
	.type	pass_on, @function
pass_on:
	.cfi_startproc
	subq	$8, %rsp
	.cfi_def_cfa_offset 16
	call	refuse@PLT
	addq	$8, %rsp
	.cfi_def_cfa_offset 8
	ret
	.cfi_endproc
	.size	pass_on, .-pass_on
	.section	.note.GNU-stack,"",@progbits
"""

CALLER = r"""
#include <stdexcept>

extern "C" void pass_on();
extern "C" [[gnu::noinline]] void refuse() { throw std::runtime_error("refused"); }

int main() {
  try {
    pass_on();
  } catch (const std::runtime_error&) {
    return 0;
  }
  return 1;
}
"""


@pytest.mark.skipif(platform.machine() != "x86_64", reason="the hidden function is written in x86-64 assembly")
@pytest.mark.parametrize("linker, ends_by, expected", [
    # lld keeps the empty entry and lists it in the table in place of `pass_on`: the exception cannot leave
    # `pass_on`, and the process ends.
    pytest.param("lld", -signal.SIGABRT, [
        "an unwind entry of length zero at {pass_on} (pass_on)",
        "no unwind information reachable for {pass_on} (pass_on): the search for {pass_on} finds the entry for "
        "[{pass_on}, {pass_on})",
    ], id="lld"),
    # GNU ld drops the empty entry: the exception is caught.
    pytest.param("bfd", 0, [], id="bfd"),
])
def test_the_check_finds_a_function_the_search_table_hides(tmp_path, linker, ends_by, expected):
    compiler = shutil.which("g++")
    if compiler is None or shutil.which(f"ld.{linker}") is None:
        pytest.fail(f"g++ or ld.{linker} is missing: scripts/setup installs the build's tools")
    (tmp_path / "hidden.s").write_text(HIDDEN_FUNCTION)
    (tmp_path / "caller.cpp").write_text(CALLER)
    program = tmp_path / "program"
    subprocess.run([compiler, f"-fuse-ld={linker}", "-O2", str(tmp_path / "caller.cpp"), str(tmp_path / "hidden.s"),
                    "-o", str(program)], check=True)
    tables = unwind_tables_check.read_unwind_tables(str(program))
    (pass_on,) = [address for address, named in tables.functions.items() if any(n == "pass_on" for n, _ in named)]
    assert unwind_tables_check.faults(tables) == [line.format(pass_on=f"0x{pass_on:x}") for line in expected]
    assert subprocess.run([str(program)], capture_output=True).returncode == ends_by


def elf_header(word_size=2, file_type=2, section_table=0, sections=0):
    """A 64-byte ELF file header (x86-64, little-endian) and nothing after it."""
    return (b"\x7fELF" + bytes([word_size, 1, 1]) + bytes(9)
            + struct.pack("<HHIQQQIHHHHHH", file_type, 62, 1, 0, 0, section_table, 0, 64, 0, 0, 64, sections, 0))


@pytest.mark.parametrize("content, message", [
    pytest.param(b"#!/bin/sh\n" + bytes(64), "not an ELF file", id="script"),
    pytest.param(elf_header(word_size=1), "not a 64-bit little-endian ELF file", id="32-bit"),
    # An object file: its addresses are not yet placed.
    pytest.param(elf_header(file_type=1), "not a linked program or shared object", id="object-file"),
    # A program whose section table lies past the end of the file.
    pytest.param(elf_header(section_table=4096, sections=8), "the file is cut short or its sections are malformed",
                 id="cut-short"),
])
def test_a_file_the_check_cannot_read_is_an_error(tmp_path, content, message):
    path = tmp_path / "file"
    path.write_bytes(content)
    with pytest.raises(unwind_tables_check.UnwindTablesError, match=f"^{message}$"):
        unwind_tables_check.read_unwind_tables(str(path))
    assert unwind_tables_check.main([str(path)]) == 2

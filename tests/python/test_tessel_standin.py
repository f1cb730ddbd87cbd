import json
import os
import struct
import zlib

import pytest

import tessel


def graph_file(metadata, *, version=8, codec=2, core=3, corrupt_checksum=False, length=None):
    text = json.dumps(metadata).encode()
    block_length = len(text) + 4 if version == 8 else len(text)
    head = b"RGF" + bytes([version, codec]) + struct.pack("<II", core, length if length is not None else block_length)
    if version == 8:
        crc = zlib.crc32(text, zlib.crc32(head)) & 0xFFFFFFFF
        if corrupt_checksum:
            crc ^= 1
        return head + text + struct.pack("<I", crc)
    return head + text


def write(tmp_path, data, name="g.tsl"):
    path = tmp_path / name
    path.write_bytes(data)
    return path


def test_load_reads_head_metadata_and_counts(tmp_path):
    metadata = {"core_data_version": 3, "node_type_counts": {"Function": 3, "File": 1}, "edge_type_counts": {"CALLS": 2}}
    graph = tessel.load(write(tmp_path, graph_file(metadata)))
    assert graph.container_version == 8
    assert graph.metadata == metadata
    assert graph.node_type_counts == {"Function": 3, "File": 1}
    assert graph.edge_type_counts == {"CALLS": 2}


@pytest.mark.parametrize(
    "data, message",
    [
        (b"RGF", "File is too small to be a valid tessel file."),
        (b"RGF\x08" + bytes(8), "v8 file is truncated — header incomplete"),
        (b"PK\x03\x04" + bytes(20), "(first bytes: 50 4b 03 04). Check the path"),
        (b"ABCD" + bytes(20), '(first bytes: 41 42 43 44 = "ABCD")'),
        (b"RGF\x02" + bytes(20), "Unrecognized .tsl container version 2 in"),
        (b"RGF\x09" + bytes(20), "File uses .tsl container version 9, but this library only supports up to version 8."),
        (b"RGF\x04" + bytes(20), "Unsupported pre-0.14 bincode persistence: .tsl container v4."),
        (graph_file({}, codec=1), "v8 header has an invalid codec tag: unknown binary codec version 1"),
        (graph_file({}, core=5), "File uses core data version 5 but this library only supports up to version 4."),
        (graph_file({}, length=67_108_865), "v8 metadata is 67108865 bytes; limit is 67108864"),
        (graph_file({}, length=400), "v8 file is truncated — metadata incomplete"),
        (graph_file({}, corrupt_checksum=True), "v8 header/metadata checksum mismatch (stored 0x"),
        (graph_file({"core_data_version": 4}, core=3), "portable header and metadata core-data versions disagree"),
        (graph_file({"core_data_version": 4}, core=4), "core data version 4 requires a non-empty edge_embeddings"),
        (graph_file({"edge_embeddings_compressed_size": 9}), "edge_embeddings section requires core data version 4"),
    ],
)
def test_refusals(tmp_path, data, message):
    with pytest.raises(tessel.GraphFileError) as error:
        tessel.load(write(tmp_path, data))
    assert message in str(error.value)


def test_version_seven_has_no_checksum(tmp_path):
    graph = tessel.load(write(tmp_path, graph_file({"core_data_version": 3}, version=7)))
    assert graph.container_version == 7


def test_one_flipped_metadata_byte_is_caught(tmp_path):
    data = bytearray(graph_file({"core_data_version": 3, "name": "abc"}))
    data[data.index(b"abc")] = ord("x")
    with pytest.raises(tessel.GraphFileError, match=r"checksum mismatch \(stored 0x[0-9a-f]{8}, computed 0x[0-9a-f]{8}\)"):
        tessel.load(write(tmp_path, bytes(data)))


# Files made by the engine's own writer (a test-only tool of the build).
from conftest import BUILD_DIR, PYTHON_TREE  # noqa: E402
import subprocess  # noqa: E402

SAMPLE_WRITER = BUILD_DIR / "engine" / "tsl_write_sample"


@pytest.fixture
def written_sample(tmp_path):
    path = tmp_path / "sample.tsl"
    subprocess.run([str(SAMPLE_WRITER), str(path)], check=True)
    return path


def test_reads_the_head_metadata_and_counts_of_a_file_the_engine_wrote(written_sample):
    graph = tessel.load(written_sample)
    assert graph.container_version == 8
    assert graph.core_data_version == 3
    assert graph.metadata["library_version"] == "0.20.0"
    assert [s["type_name"] for s in graph.metadata["column_sections"]] == ["File", "Function"]
    assert set(graph.metadata["section_digests"]) == {"topology", "columns:File", "columns:Function"}
    # Function node 4 was removed before the save, with its CALLS edge.
    assert graph.node_type_counts == {"File": 2, "Function": 2}
    assert graph.edge_type_counts == {"CALLS": 1, "DEFINES": 2}


@pytest.mark.parametrize(
    "damage, message",
    [
        ("cut_last_byte", "file is truncated — columns:Function section needs"),
        ("flip_last_byte", "the 'columns:Function' section of this .tsl file is corrupt"),
    ],
    ids=["truncated_section", "flipped_section"],
)
def test_refuses_a_written_file_with_a_damaged_section(written_sample, damage, message):
    data = bytearray(written_sample.read_bytes())
    if damage == "cut_last_byte":
        data = data[:-1]
    else:
        data[-1] ^= 0x01
    written_sample.write_bytes(bytes(data))
    with pytest.raises(tessel.GraphFileError) as error:
        tessel.load(written_sample)
    assert message in str(error.value)


# What stands at a graph's path may be anything. The load runs in a process of its own with a small address space,
# so a read that never ends (a pipe nobody writes, a device that streams without end) fails there rather than
# holding this one.
SPECIAL_FILES = {
    "a named pipe": lambda path: os.mkfifo(path),
    "a link to a device": lambda path: os.symlink("/dev/zero", path),
    "a directory": lambda path: path.mkdir(),
}
LOAD_IN_CHILD = (
    "import resource, sys\n"
    "resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))\n"
    "import tessel\n"
    "try:\n"
    "    tessel.load(sys.argv[1])\n"
    "except Exception as error:\n"
    "    print(type(error).__name__, error)\n"
)


@pytest.mark.parametrize("kind", SPECIAL_FILES)
def test_refuses_what_is_not_a_regular_file_without_reading_it(tmp_path, kind):
    path = tmp_path / "g.tsl"
    SPECIAL_FILES[kind](path)
    run = subprocess.run(["/usr/bin/python3", "-c", LOAD_IN_CHILD, str(path)], capture_output=True, text=True,
                         timeout=60, env=dict(os.environ, PYTHONPATH=str(PYTHON_TREE)))
    assert run.returncode == 0, run.stderr
    assert run.stdout == f"GraphFileError '{path}' is not a regular file; a saved graph is read only from one\n"

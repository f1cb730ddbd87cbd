"""A saved graph whose text-index section was altered and sealed again (its digest and the metadata checksum
recomputed, as a writer with a fault or a hand editing the file would leave it) is refused by `vantrel-cli query`
with an error that names the section: the index must not vanish as if it had never been built.

The file is taken apart and sealed again with the standard library alone (`zlib.crc32`), from the layout the
`tessel` stand-in reads.
"""

import re
import struct
import subprocess
import zlib

import pytest

from conftest import CLI, PYTHON_TREE  # noqa: F401  (PYTHON_TREE: the package the build assembled is on the path)
from test_graph_mcp_writes import write_and_save
from tessel._container import HEAD_SIZE, read_head_and_metadata, section_layout


def sealed_again(path, section, damage):
    """The file at `path` with the stored bytes of `section` changed by `damage` and every checksum made to match."""
    data = bytearray(path.read_bytes())
    header, metadata = read_head_and_metadata(path)
    offset = HEAD_SIZE + header.metadata_length
    for name, length in section_layout(metadata):
        if name == section:
            break
        offset += length
    else:
        pytest.fail(f"{path} has no {section} section")
    damage(data, offset, length)
    digest = zlib.crc32(data[offset:offset + length]) & 0xFFFFFFFF
    text = bytes(data[HEAD_SIZE:HEAD_SIZE + header.metadata_length - 4]).decode("utf-8")
    text, replaced = re.subn(r'("' + section + r'"\s*:\s*)\d+', lambda m: m.group(1) + str(digest), text)
    assert replaced == 1, text
    block = text.encode("utf-8")
    head = bytearray(data[:HEAD_SIZE])
    struct.pack_into("<I", head, 9, len(block) + 4)
    checksum = zlib.crc32(block, zlib.crc32(bytes(head))) & 0xFFFFFFFF
    return bytes(head) + block + struct.pack("<I", checksum) + bytes(data[HEAD_SIZE + header.metadata_length:])


def flip_in_the_middle(data, offset, length):
    data[offset + length // 2] ^= 0x55


INDEXES = {
    "text_index": (["CALL db.node_text_index.build({type: 'Function', text_column: 'name'}) YIELD indexed "
                    "RETURN indexed"],
                   "CALL db.node_text_index.list() YIELD type RETURN type"),
    "edge_text_index": (["MATCH ()-[r:DEFINES]->(f) SET r.summary = f.name",
                         "CALL db.relationship_text_index.build({type: 'DEFINES', text_column: 'summary'}) "
                         "YIELD indexed RETURN indexed"],
                        "CALL db.relationship_text_index.list() YIELD type RETURN type"),
}


@pytest.mark.parametrize("section", sorted(INDEXES))
def test_an_altered_text_index_section_is_refused_naming_it(shop_graph, tmp_path, section):
    build, listing = INDEXES[section]
    served = tmp_path / "served.tsl"
    served.write_bytes(shop_graph.read_bytes())
    assert write_and_save(served, "pytest-reseal", build) == []

    def query(path):
        return subprocess.run([str(CLI), "query", "--graph", str(path), "--format", "json", listing],
                              capture_output=True, text=True)

    intact = query(served)
    assert intact.returncode == 0, intact.stderr
    assert '"DEFINES"' in intact.stdout or '"Function"' in intact.stdout, intact.stdout

    altered = tmp_path / "altered.tsl"
    altered.write_bytes(sealed_again(served, section, flip_in_the_middle))
    refused = query(altered)
    assert refused.returncode != 0, refused.stdout
    assert (f"the '{section}' section of this .tsl file is corrupt — its payload does not read back (") in refused.stderr
    assert ("although its bytes match their digest. Restore the file from a backup or rebuild the graph from its "
            "source.") in refused.stderr, refused.stderr

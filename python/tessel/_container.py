"""Reader checks of the ``.tsl`` container head and metadata block, with the engine's refusal texts."""

import json
import os
import stat
import struct
import zlib
from dataclasses import dataclass

MAGIC = b"RGF"
HEAD_SIZE = 13
CODEC_TAG = 2
MAX_CORE_DATA_VERSION = 4
MAX_CONTAINER_VERSION = 8
MAX_METADATA_BYTES = 67_108_864
MAX_COLUMN_SECTIONS = 1_000_000


class GraphFileError(ValueError):
    """A file that is not a readable saved graph."""


@dataclass(frozen=True)
class GraphFileHeader:
    container_version: int
    codec_tag: int
    core_data_version: int
    metadata_length: int


def _first_bytes_text(first):
    text = " ".join(f"{b:02x}" for b in first)
    if all(0x20 <= b <= 0x7E for b in first):
        text += ' = "' + first.decode("ascii") + '"'
    return text


def check_container_version(first, quoted_path):
    """Classify the magic and container version; return the version label ("v5".."v8")."""
    magic, version = first[:3], first[3]
    if magic != MAGIC:
        raise GraphFileError(
            f'{quoted_path} is not a tessel graph: it does not start with the .tsl container magic "RGF" '
            f"(first bytes: {_first_bytes_text(first)}). Check the path — a disk-mode graph is a directory, "
            "not a file inside it, and every .tsl tessel has ever written begins with RGF."
        )
    if version == 3:
        raise GraphFileError(
            "tessel .tsl file format v3 is not supported by this binary. It predates the current RGF v5/Postcard "
            "container; the Value enum gained structured Node / Relationship / Path / List / Map variants, which "
            "changes the serialised property representation. Rebuild your graph from its original source (CSV, "
            "DataFrame, dataset loader) and save again, or downgrade tessel to the 0.9.x line if you need to read "
            "this file."
        )
    if version == 4:
        raise GraphFileError(
            "Unsupported pre-0.14 bincode persistence: .tsl container v4. This build reads Postcard persistence "
            "only. Open the artifact with tessel 0.13.4 and re-save or re-export it, then retry; alternatively "
            "rebuild it from the original source."
        )
    if version < 3:
        raise GraphFileError(
            f"Unrecognized .tsl container version {version} in {quoted_path}. This file was saved with an older "
            "version of tessel. Please rebuild the graph with the current version and save again."
        )
    if version > MAX_CONTAINER_VERSION:
        raise GraphFileError(
            f"File uses .tsl container version {version}, but this library only supports up to version "
            f"{MAX_CONTAINER_VERSION}. Please upgrade tessel."
        )
    return f"v{version}"


def parse_head(data, quoted_path):
    """Run the head checks on the file's bytes; return (label, header)."""
    if len(data) < 4:
        raise GraphFileError("File is too small to be a valid tessel file.")
    label = check_container_version(data[:4], quoted_path)
    if len(data) < HEAD_SIZE:
        raise GraphFileError(f"{label} file is truncated — header incomplete")
    codec_tag = data[4]
    core_data_version, metadata_length = struct.unpack_from("<II", data, 5)
    if codec_tag != CODEC_TAG:
        raise GraphFileError(f"{label} header has an invalid codec tag: unknown binary codec version {codec_tag}")
    if metadata_length > MAX_METADATA_BYTES:
        raise GraphFileError(f"{label} metadata is {metadata_length} bytes; limit is {MAX_METADATA_BYTES}")
    if core_data_version > MAX_CORE_DATA_VERSION:
        raise GraphFileError(
            f"File uses core data version {core_data_version} but this library only supports up to version "
            f"{MAX_CORE_DATA_VERSION}. Please upgrade tessel."
        )
    if len(data) < HEAD_SIZE + metadata_length:
        raise GraphFileError(f"{label} file is truncated — metadata incomplete")
    return label, GraphFileHeader(data[3], codec_tag, core_data_version, metadata_length)


def parse_metadata(data, label, header):
    """Verify the metadata checksum (container version 8) and parse the JSON record."""
    block = data[HEAD_SIZE:HEAD_SIZE + header.metadata_length]
    if label == "v8":
        if len(block) < 4:
            raise GraphFileError(f"{label} metadata is too short to hold its checksum — the file is corrupt")
        text, stored = block[:-4], struct.unpack("<I", block[-4:])[0]
        computed = zlib.crc32(text, zlib.crc32(data[:HEAD_SIZE])) & 0xFFFFFFFF
        if stored != computed:
            raise GraphFileError(
                f"{label} header/metadata checksum mismatch (stored 0x{stored:08x}, computed 0x{computed:08x}) — "
                "the file is corrupt. Restore it from a backup or rebuild the graph from its source."
            )
    else:
        text = block
    try:
        metadata = json.loads(text.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as error:
        raise GraphFileError(f"failed to parse {label} metadata: {error}") from None
    sections = metadata.get("column_sections") if isinstance(metadata, dict) else None
    if isinstance(sections, list) and len(sections) > MAX_COLUMN_SECTIONS:
        raise GraphFileError(f"{label} metadata declares too many column sections")
    if isinstance(metadata, dict):
        if metadata.get("core_data_version", header.core_data_version) != header.core_data_version:
            raise GraphFileError("portable header and metadata core-data versions disagree")
        edge_embeddings = metadata.get("edge_embeddings_compressed_size") or 0
        if header.core_data_version == 4 and not edge_embeddings:
            raise GraphFileError("core data version 4 requires a non-empty edge_embeddings section")
        if edge_embeddings and header.core_data_version != 4:
            raise GraphFileError("edge_embeddings section requires core data version 4")
    return metadata


OPTIONAL_SECTIONS = (
    "embeddings",
    "edge_embeddings",
    "timeseries",
    "secondary_labels",
    "vector_index",
    "text_index",
    "edge_vector_index",
    "edge_text_index",
)


def _size(value):
    return value if isinstance(value, int) and not isinstance(value, bool) and value >= 0 else 0


def section_layout(metadata):
    """The sections in file order as (digest name, stored length); absent optional sections are left out."""
    if not isinstance(metadata, dict):
        return []
    layout = [("topology", _size(metadata.get("topology_compressed_size")))]
    for entry in metadata.get("column_sections") or []:
        if isinstance(entry, dict):
            layout.append(("columns:" + str(entry.get("type_name")), _size(entry.get("compressed_size"))))
    for name in OPTIONAL_SECTIONS:
        size = _size(metadata.get(name + "_compressed_size"))
        if size:
            layout.append((name, size))
    return layout


def check_sections(data, header, metadata):
    """Check that every section is present and matches its recorded CRC-32 (sections are not decompressed)."""
    digests = metadata.get("section_digests") if isinstance(metadata, dict) else None
    digests = digests if isinstance(digests, dict) else {}
    offset = HEAD_SIZE + header.metadata_length
    for name, length in section_layout(metadata):
        if offset + length > len(data):
            raise GraphFileError(f"file is truncated — {name} section needs {length} bytes at offset {offset}")
        recorded = digests.get(name)
        if isinstance(recorded, int):
            computed = zlib.crc32(data[offset:offset + length]) & 0xFFFFFFFF
            if computed != recorded:
                raise GraphFileError(
                    f"the '{name}' section of this .tsl file is corrupt — it does not match the CRC32 digest recorded "
                    f"when the file was written (recorded 0x{recorded:08x}, computed 0x{computed:08x}). Restore the "
                    "file from a backup or rebuild the graph from its source."
                )
        offset += length


def read_whole_file(path):
    """The bytes of the regular file at ``path``. What is not one is refused before a byte is read: a pipe would
    wait for a writer for ever and a device could stream without end."""
    descriptor = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        regular = stat.S_ISREG(os.fstat(descriptor).st_mode)
    except OSError:
        os.close(descriptor)
        raise
    if not regular:
        os.close(descriptor)
        raise GraphFileError(f"'{path}' is not a regular file; a saved graph is read only from one")
    with os.fdopen(descriptor, "rb") as handle:
        return handle.read()


def read_head_and_metadata(path):
    data = read_whole_file(path)
    quoted_path = f"'{path}'"
    label, header = parse_head(data, quoted_path)
    metadata = parse_metadata(data, label, header)
    check_sections(data, header, metadata)
    return header, metadata

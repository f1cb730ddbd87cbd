#pragma once

#include <string>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Makes the keys the loader uses unique, in place: one record per file path, per function definition
// (qualified name, signature, file and line) and then per qualified name, per class, enum, interface and
// constant name (the last occurrence stays, at its own place), functions whose qualified name several
// definitions share renamed with a digest suffix, and the link lists sorted with exact duplicates removed.
// Fields, elements, selectors and type relations are left as they are. No definition is lost: only a record
// read twice from the same place is dropped.
void dedup_parse_result(ParseResult& result);

// The SHA-256 digest of `bytes` as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace vantrel::ingest

#pragma once

#include <string>
#include <string_view>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Makes the keys the loader uses unique, in place: one record per file path, per (qualified name, signature)
// of a function and then per qualified name, per class, enum, interface and constant name (the last occurrence
// stays, at its own place), overloaded functions renamed "<name>#<sha256 of signature>", and the link lists
// sorted with exact duplicates removed. Fields, elements, selectors and type relations are left as they are.
void dedup_parse_result(ParseResult& result);

// Gives every function whose qualified name has two or more distinct signatures the name
// "<qualified name>#<64 lowercase hex digits of SHA-256(signature)>", in the functions and in the method lists
// of type relations.
void disambiguate_overloads(ParseResult& result);

// The SHA-256 digest of `bytes` as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace vantrel::ingest

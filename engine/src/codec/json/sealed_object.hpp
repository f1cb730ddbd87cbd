#pragma once

#include <string>
#include <string_view>

// A JSON object document that carries the CRC-32 of its own text as its last member, "document_crc32": the
// checksum of every byte before the member (the comma and the whitespace before it excluded). A reader that
// does not know the member skips it; one that does refuses a text whose bytes changed, even where the change
// still parses (a member's name, a digit of a number).
namespace tessel::codec::json {

inline constexpr std::string_view kSealMember = "document_crc32";

enum class SealLayout { Compact, Pretty };

// `object` with the member added before its closing brace: compact, or pretty as a two-space member line with
// the brace on a line of its own. The text must be an object whose last non-space byte is its closing brace.
std::string seal_json_object(std::string_view object, SealLayout layout);

enum class SealState {
  Unsealed,  // the text has no such member: written before documents carried one
  Intact,
  Broken,  // the member does not close the text, or its checksum is not that of the text before it
};

SealState json_object_seal(std::string_view text);

}  // namespace tessel::codec::json

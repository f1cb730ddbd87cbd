#include "graph/languages/cypher/statement/result_csv.hpp"

#include <cstdint>
#include <cstring>

#include "datatypes/value_csv.hpp"

namespace tessel::graph::languages::cypher::statement {

namespace {

constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any byte of the word equals `byte`: the classic zero-byte test on the word xor the repeated byte.
constexpr bool word_has_byte(std::uint64_t word, unsigned char byte) {
  const std::uint64_t x = word ^ (kLowBits * byte);
  return ((x - kLowBits) & ~x & kHighBits) != 0;
}

bool is_special(char c) { return c == ',' || c == '"' || c == '\n' || c == '\r'; }

// Cells are mostly short and plain; long ones (source text, signatures) are scanned 16 bytes a step, one
// special character after the other, so a plain cell costs a few word comparisons and one block copy.
bool needs_quoting(std::string_view field) {
  const char* p = field.data();
  std::size_t left = field.size();
  while (left >= 16) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, p, 8);
    std::memcpy(&b, p + 8, 8);
    for (const unsigned char special : {',', '"', '\n', '\r'}) {
      if (word_has_byte(a, special) || word_has_byte(b, special)) return true;
    }
    p += 16;
    left -= 16;
  }
  for (; left > 0; --left, ++p) {
    if (is_special(*p)) return true;
  }
  return false;
}

}  // namespace

void csv_push_field(std::string& out, std::string_view field) {
  if (!needs_quoting(field)) {
    out.append(field);
    return;
  }
  out += '"';
  std::size_t start = 0;
  for (std::size_t quote = field.find('"'); quote != std::string_view::npos; quote = field.find('"', quote + 1)) {
    out.append(field.substr(start, quote + 1 - start));
    out += '"';
    start = quote + 1;
  }
  out.append(field.substr(start));
  out += '"';
}

std::string result_to_csv(const CypherResult& result) {
  std::string out;
  for (std::size_t i = 0; i < result.columns.size(); ++i) {
    if (i > 0) out += ',';
    csv_push_field(out, result.columns[i]);
  }
  out += '\n';
  // One cell buffer for the whole result: its storage grows to the longest cell and is reused, so rendering
  // a row allocates nothing once the output has room.
  std::string cell;
  for (const std::vector<datatypes::Value>& row : result.rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i > 0) out += ',';
      const datatypes::Value& value = row[i];
      if (value.is(datatypes::ValueKind::String)) {
        csv_push_field(out, value.as_string());
        continue;
      }
      cell.clear();
      datatypes::append_csv_field(cell, value);
      csv_push_field(out, cell);
    }
    out += '\n';
  }
  return out;
}

}  // namespace tessel::graph::languages::cypher::statement

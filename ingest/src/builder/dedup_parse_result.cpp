#include "builder/dedup_parse_result.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <stdexcept>
#include <utility>

namespace vantrel::ingest {
namespace {

// Keeps, for every key, only the record at the key's last occurrence; survivors keep their relative order.
// The common case, no duplicate at all, costs one hashing pass and moves nothing; otherwise the survivors
// are moved down in place (a survivor never moves up), so no second record array is allocated and touched.
template <typename Record, typename KeyOf>
void keep_last(std::vector<Record>& records, KeyOf key_of) {
  using Key = decltype(key_of(records.front()));
  absl::flat_hash_map<Key, std::size_t> last;
  last.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) last.insert_or_assign(key_of(records[i]), i);
  if (last.size() == records.size()) return;
  std::vector<std::size_t> kept;
  kept.reserve(last.size());
  for (const auto& [key, index] : last) kept.push_back(index);
  std::sort(kept.begin(), kept.end());
  std::size_t write = 0;
  for (const std::size_t index : kept) {
    if (index != write) records[write] = std::move(records[index]);
    ++write;
  }
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(write), records.end());
}

template <typename Record>
void sort_unique(std::vector<Record>& records) {
  if (records.size() < 2) return;
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
}

std::string_view qualified_name_of(const auto& record) { return record.qualified_name; }

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("internal error: SHA-256 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

namespace {

// Where a definition stands: two records with the same key are one definition read twice.
using DefinitionKey = std::tuple<std::string_view, std::string_view, std::string_view, std::uint32_t>;
DefinitionKey definition_key(const ParsedFunction& f) {
  return {f.qualified_name, f.signature, f.file_path, f.line_number};
}

}  // namespace

void disambiguate_overloads(ParseResult& result) {
  absl::flat_hash_map<std::string_view, std::size_t> per_name;
  absl::flat_hash_map<std::pair<std::string_view, std::string_view>, std::size_t> per_signature;
  for (const ParsedFunction& function : result.functions) {
    ++per_name[function.qualified_name];
    ++per_signature[{function.qualified_name, function.signature}];
  }
  // The digest input of each definition to rename: its signature, or, when another definition of the name
  // has the same signature too (a Go package's `init` functions, `fmt` of two traits, conditional
  // redefinitions), the signature with the place it stands.
  std::vector<std::pair<std::size_t, std::string>> digest_inputs;
  for (std::size_t i = 0; i < result.functions.size(); ++i) {
    const ParsedFunction& function = result.functions[i];
    if (per_name[function.qualified_name] < 2) continue;
    if (per_signature[{function.qualified_name, function.signature}] < 2) {
      digest_inputs.emplace_back(i, function.signature);
    } else {
      digest_inputs.emplace_back(
          i, function.signature + "\n" + function.file_path + "\n" + std::to_string(function.line_number));
    }
  }
  per_name.clear();  // their views point into the names about to change
  per_signature.clear();
  if (digest_inputs.empty()) return;

  absl::flat_hash_map<std::tuple<std::string, std::string, std::string, std::uint32_t>, std::string> renamed;
  for (const auto& [index, digest_input] : digest_inputs) {
    ParsedFunction& function = result.functions[index];
    std::string name = function.qualified_name + "#" + sha256_hex(digest_input);
    renamed.insert_or_assign(std::tuple(std::move(function.qualified_name), function.signature, function.file_path,
                                        function.line_number),
                             name);
    function.qualified_name = std::move(name);
  }
  for (TypeRelation& relation : result.type_relations) {
    for (ParsedFunction& method : relation.methods) {
      auto found = renamed.find(std::tuple(method.qualified_name, method.signature, method.file_path, method.line_number));
      if (found != renamed.end()) method.qualified_name = found->second;
    }
  }
}

void dedup_parse_result(ParseResult& result) {
  keep_last(result.files, [](const ParsedFile& file) -> std::string_view { return file.path; });
  keep_last(result.functions, definition_key);
  disambiguate_overloads(result);
  keep_last(result.functions, [](const ParsedFunction& f) { return qualified_name_of(f); });
  keep_last(result.classes, [](const ParsedClass& c) { return qualified_name_of(c); });
  keep_last(result.enums, [](const ParsedEnum& e) { return qualified_name_of(e); });
  keep_last(result.interfaces, [](const ParsedInterface& i) { return qualified_name_of(i); });
  keep_last(result.constants, [](const ParsedConstant& c) { return qualified_name_of(c); });
  sort_unique(result.transfers);
  sort_unique(result.references);
  sort_unique(result.aliases);
}

}  // namespace vantrel::ingest

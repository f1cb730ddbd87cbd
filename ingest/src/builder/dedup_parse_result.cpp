#include "builder/dedup_parse_result.hpp"

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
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

void disambiguate_overloads(ParseResult& result) {
  absl::flat_hash_map<std::string_view, absl::flat_hash_set<std::string_view>> signatures;
  for (const ParsedFunction& function : result.functions) {
    signatures[function.qualified_name].insert(function.signature);
  }
  absl::flat_hash_set<std::string> overloaded;
  for (const auto& [name, distinct] : signatures) {
    if (distinct.size() >= 2) overloaded.insert(std::string(name));
  }
  signatures.clear();  // its views point into the names about to change
  if (overloaded.empty()) return;

  absl::flat_hash_map<std::pair<std::string, std::string>, std::string> renamed;
  for (ParsedFunction& function : result.functions) {
    if (!overloaded.contains(function.qualified_name)) continue;
    std::string name = function.qualified_name + "#" + sha256_hex(function.signature);
    renamed.insert_or_assign(std::make_pair(std::move(function.qualified_name), function.signature), name);
    function.qualified_name = std::move(name);
  }
  for (TypeRelation& relation : result.type_relations) {
    for (ParsedFunction& method : relation.methods) {
      auto found = renamed.find(std::make_pair(method.qualified_name, method.signature));
      if (found != renamed.end()) method.qualified_name = found->second;
    }
  }
}

void dedup_parse_result(ParseResult& result) {
  keep_last(result.files, [](const ParsedFile& file) -> std::string_view { return file.path; });
  keep_last(result.functions, [](const ParsedFunction& function) {
    return std::pair<std::string_view, std::string_view>(function.qualified_name, function.signature);
  });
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

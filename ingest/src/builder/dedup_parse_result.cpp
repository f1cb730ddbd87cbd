#include "builder/dedup_parse_result.hpp"

#include "hashing/flat_hash.hpp"
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "graph/parallel/thread_start.hpp"

namespace vantrel::ingest {
namespace {

// Keeps, for every key, only the record at the key's last occurrence; survivors keep their relative order.
// The common case, no duplicate at all, costs one hashing pass and moves nothing; otherwise the survivors
// are moved down in place (a survivor never moves up), so no second record array is allocated and touched.
template <typename Record, typename KeyOf>
void keep_last(std::vector<Record>& records, KeyOf key_of) {
  using Key = decltype(key_of(records.front()));
  hashing::FlatHashMap<Key, std::size_t> last;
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

struct MdFree {
  void operator()(EVP_MD* md) const noexcept { EVP_MD_free(md); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const noexcept { EVP_MD_CTX_free(ctx); }
};

// One SHA-256 algorithm object and one context for a run of digests: looking the algorithm up and making
// a context for every digest costs more than hashing a signature does.
class Sha256Hex {
 public:
  Sha256Hex() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), ctx_(EVP_MD_CTX_new()) {}

  std::string operator()(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!md_ || !ctx_ || EVP_DigestInit_ex2(ctx_.get(), md_.get(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) != 1) {
      throw std::runtime_error("internal error: SHA-256 digest failed");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(2 * length, '\0');
    for (unsigned int i = 0; i < length; ++i) {
      hex[2 * i] = kHex[digest[i] >> 4];
      hex[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return hex;
  }

 private:
  std::unique_ptr<EVP_MD, MdFree> md_;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
};

// Where a definition stands: two records with the same key are one definition read twice.
using DefinitionKey = std::tuple<std::string_view, std::string_view, std::string_view, std::uint32_t>;
DefinitionKey definition_key(const ParsedFunction& f) {
  return {f.qualified_name, f.signature, f.file_path, f.line_number};
}

// The functions numbered by qualified name: `name_of[i]` is the number of function i's name, `carriers` the
// number of functions that carry each. Names are hashed once here; every later step that needs to know
// which records share a name reads these numbers instead.
struct NameGroups {
  std::vector<std::uint32_t> name_of;
  std::vector<std::uint32_t> carriers;
};

NameGroups group_by_name(const std::vector<ParsedFunction>& functions) {
  NameGroups groups;
  groups.name_of.reserve(functions.size());
  hashing::FlatHashMap<std::string_view, std::uint32_t> numbers;
  numbers.reserve(functions.size());
  for (const ParsedFunction& function : functions) {
    const auto [at, added] = numbers.try_emplace(function.qualified_name, static_cast<std::uint32_t>(groups.carriers.size()));
    if (added) groups.carriers.push_back(0);
    ++groups.carriers[at->second];
    groups.name_of.push_back(at->second);
  }
  return groups;
}

// A digest name has the shape "<name>#<64 hex digits>" (the name may be empty); only a name of that shape
// can meet one.
constexpr std::size_t kDigestSuffixLength = 1 + 64;
bool has_digest_shape(std::string_view name) {
  return name.size() >= kDigestSuffixLength && name[name.size() - kDigestSuffixLength] == '#';
}

// Renames the definitions at `positions` (all of them carry a name that another of them carries too), in
// `functions` and in the method lists of `relations`, to "<qualified name>#<64 lowercase hex digits of
// SHA-256(input)>". The input is the signature when no other definition of the name has the same signature,
// else the signature, the file path and the line, each after a line feed. `name_of` numbers the names as
// `group_by_name` does.
void rename_overloads(std::vector<ParsedFunction>& functions, std::vector<TypeRelation>& relations,
                                          const std::vector<std::uint32_t>& name_of,
                                          std::span<const std::size_t> positions) {
  hashing::FlatHashMap<std::pair<std::uint32_t, std::string_view>, std::uint32_t> per_signature;
  for (const std::size_t i : positions) ++per_signature[{name_of[i], functions[i].signature}];
  // The digest input of each definition: its signature, or, when another definition of the name has the
  // same signature too (a Go package's `init` functions, `fmt` of two traits, conditional redefinitions),
  // the signature with the place it stands.
  std::vector<std::string> digest_inputs;
  digest_inputs.reserve(positions.size());
  for (const std::size_t i : positions) {
    const ParsedFunction& function = functions[i];
    if (per_signature[{name_of[i], function.signature}] < 2) {
      digest_inputs.push_back(function.signature);
    } else {
      digest_inputs.push_back(function.signature + "\n" + function.file_path + "\n" + std::to_string(function.line_number));
    }
  }
  per_signature.clear();

  // The names before renaming are kept here for the method lookup below; reserved up front, so no string
  // moves once a view into it is taken.
  std::vector<std::string> original_names;
  original_names.reserve(positions.size());
  hashing::FlatHashMap<DefinitionKey, std::string_view> renamed;
  hashing::FlatHashSet<std::string_view> renamed_originals;
  renamed.reserve(positions.size());
  Sha256Hex sha256;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    ParsedFunction& function = functions[positions[k]];
    std::string name = function.qualified_name + "#" + sha256(digest_inputs[k]);
    const std::string& original = original_names.emplace_back(std::exchange(function.qualified_name, std::move(name)));
    renamed.insert_or_assign(DefinitionKey{original, function.signature, function.file_path, function.line_number},
                             function.qualified_name);
    renamed_originals.insert(original);
  }
  for (TypeRelation& relation : relations) {
    for (ParsedFunction& method : relation.methods) {
      if (!renamed_originals.contains(method.qualified_name)) continue;
      auto found = renamed.find(definition_key(method));
      if (found != renamed.end()) method.qualified_name = found->second;
    }
  }
}

// Whether two functions carry one name after renaming. Names no one renamed were carried by one function
// each, so a repeat needs a digest name on one side: two digest names alike, or a name written with a
// digest's shape in the source.
bool renaming_left_a_repeat(const std::vector<ParsedFunction>& functions, std::span<const std::size_t> renamed) {
  if (renamed.empty()) return false;
  hashing::FlatHashSet<std::string_view> digest_names;
  digest_names.reserve(renamed.size());
  std::vector<bool> is_renamed(functions.size(), false);
  for (const std::size_t i : renamed) {
    if (!digest_names.insert(functions[i].qualified_name).second) return true;
    is_renamed[i] = true;
  }
  for (std::size_t i = 0; i < functions.size(); ++i) {
    if (!is_renamed[i] && has_digest_shape(functions[i].qualified_name) &&
        digest_names.contains(functions[i].qualified_name)) {
      return true;
    }
  }
  return false;
}

// The functions' part of `dedup_parse_result`: one definition per place, overloads renamed, one function
// per name. Only records whose name another record carries can be read twice or renamed, so the keyed work
// is done on those alone; a tree whose function names are all distinct pays one hashing pass.
void dedup_functions(std::vector<ParsedFunction>& functions, std::vector<TypeRelation>& relations) {
  NameGroups groups = group_by_name(functions);
  std::vector<std::size_t> shared;
  for (std::size_t i = 0; i < functions.size(); ++i) {
    if (groups.carriers[groups.name_of[i]] > 1) shared.push_back(i);
  }
  if (shared.empty()) return;

  // A definition read twice keeps its last reading; the earlier ones are dropped once renaming is done.
  hashing::FlatHashMap<DefinitionKey, std::size_t> last_reading;
  last_reading.reserve(shared.size());
  for (const std::size_t i : shared) last_reading.insert_or_assign(definition_key(functions[i]), i);
  std::vector<bool> dropped(functions.size(), false);
  bool any_dropped = false;
  std::vector<std::size_t> overloads;
  if (last_reading.size() != shared.size()) {
    for (const std::size_t i : shared) {
      if (last_reading.find(definition_key(functions[i]))->second == i) continue;
      dropped[i] = true;
      any_dropped = true;
      --groups.carriers[groups.name_of[i]];
    }
  }
  last_reading.clear();  // its views point into the names about to change
  for (const std::size_t i : shared) {
    if (!dropped[i] && groups.carriers[groups.name_of[i]] > 1) overloads.push_back(i);
  }

  rename_overloads(functions, relations, groups.name_of, overloads);
  if (any_dropped) {
    std::size_t write = 0;
    for (std::size_t read = 0; read < functions.size(); ++read) {
      if (dropped[read]) continue;
      if (read != write) functions[write] = std::move(functions[read]);
      ++write;
    }
    functions.erase(functions.begin() + static_cast<std::ptrdiff_t>(write), functions.end());
    // The renamed positions follow their records down.
    std::size_t shift = 0;
    std::size_t next = 0;
    for (std::size_t read = 0; read < dropped.size() && next < overloads.size(); ++read) {
      if (dropped[read]) {
        ++shift;
      } else if (read == overloads[next]) {
        overloads[next++] -= shift;
      }
    }
  }
  if (renaming_left_a_repeat(functions, overloads)) {
    keep_last(functions, [](const ParsedFunction& f) { return qualified_name_of(f); });
  }
}

// The record kinds other than functions need nothing of each other or of the functions.
void dedup_other_kinds(ParseResult& result) {
  keep_last(result.files, [](const ParsedFile& file) -> std::string_view { return file.path; });
  keep_last(result.classes, [](const ParsedClass& c) { return qualified_name_of(c); });
  keep_last(result.enums, [](const ParsedEnum& e) { return qualified_name_of(e); });
  keep_last(result.interfaces, [](const ParsedInterface& i) { return qualified_name_of(i); });
  keep_last(result.constants, [](const ParsedConstant& c) { return qualified_name_of(c); });
  sort_unique(result.transfers);
  sort_unique(result.references);
  sort_unique(result.aliases);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) { return Sha256Hex()(bytes); }

void dedup_parse_result(ParseResult& result) {
  // The functions and the other kinds touch disjoint lists, so they are deduplicated side by side.
  tessel::graph::parallel::SideTask other_kinds([&] { dedup_other_kinds(result); });
  dedup_functions(result.functions, result.type_relations);
  other_kinds.join();
}

}  // namespace vantrel::ingest

/*
 * Finds which parsed types each function mentions in its annotations or signature. The type names
 * go into one table and then into a single matcher, which the parallel scans share read-only. Each
 * scan yields pattern numbers with position bits, and a serial pass at the end turns these into
 * rows grouped by label. The pattern number ties the steps together: it indexes both the matcher's
 * patterns and the target list.
 */
#include "builder/other_edges/type_uses.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "builder/other_edges/name_matcher.hpp"
#include "graph/parallel/available_parallelism.hpp"
#include "graph/parallel/parallel_for.hpp"

namespace vantrel::ingest::other_edges {

namespace {

// Functions scanned per claim of a parallel scan: enough that claiming costs nothing next to the scans.
constexpr std::size_t kFunctionsPerRange = 64;

// Position bits, one per place, so that several places of one type combine with OR in a single
// byte.
constexpr std::uint8_t kParameter = 1;
constexpr std::uint8_t kReturn = 2;
constexpr std::uint8_t kSignature = 4;
constexpr std::uint8_t kReceiver = 8;

// The name is a view into the caller's record, so a target must not outlive the record lists.
struct TypeTarget {
  std::string_view qualified_name;
  std::string_view label;
  std::uint32_t record;  // in its kind's list
};

std::string_view class_label(std::string_view kind) {
  if (kind == "mixin") return "Mixin";
  if (kind == "struct") return "Struct";
  return "Class";
}

std::string_view interface_label(std::string_view kind) {
  if (kind == "protocol") return "Protocol";
  if (kind == "trait") return "Trait";
  return "Interface";
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as one.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The signature bit does not count towards "both": parameter and return (1 | 2 = 3) give "both",
// while return and signature (2 | 4 = 6) give "return".
std::string_view position_of(std::uint8_t bits) {
  const int typed = ((bits & kParameter) != 0) + ((bits & kReturn) != 0) + ((bits & kReceiver) != 0);
  if (typed >= 2) return "both";
  if ((bits & kReceiver) != 0) return "receiver";
  if ((bits & kParameter) != 0) return "parameter";
  if ((bits & kReturn) != 0) return "return";
  return "signature";
}

// (pattern number, position bits) of one function, in pattern order.
using FunctionUses = std::vector<std::pair<std::uint32_t, std::uint8_t>>;

FunctionUses scan_function(const ParsedFunction& f, const NameMatcher& matcher) {
  FunctionUses uses;
  const auto scan = [&](std::string_view text, std::uint8_t bit) {
    matcher.scan(text, [&](std::size_t pattern, std::size_t start, std::size_t end) {
      // The matcher knows nothing of word boundaries, so they are checked here: "User" found in
      // "UserId" is dropped because "I" follows it.
      if (start > 0 && identifier_byte(text[start - 1])) return;
      if (end < text.size() && identifier_byte(text[end])) return;
      const auto number = static_cast<std::uint32_t>(pattern);
      // A type mentioned twice keeps one entry and gathers its bits there.
      const auto found = std::find_if(uses.begin(), uses.end(), [&](const auto& u) { return u.first == number; });
      if (found == uses.end()) {
        uses.emplace_back(number, bit);
      } else {
        found->second |= bit;
      }
    });
  };
  bool typed = false;
  for (const ParsedParameter& p : f.parameters) {
    if (!p.type_annotation) continue;
    typed = true;
    scan(*p.type_annotation, p.kind == ParameterKind::receiver ? kReceiver : kParameter);
  }
  if (f.return_type) scan(*f.return_type, kReturn);
  // Only a parameter annotation suppresses this scan; a function with just a return type has both
  // texts scanned.
  if (!typed && !f.signature.empty()) scan(f.signature, kSignature);
  // Pattern numbers are unique here, so they alone decide the order.
  std::sort(uses.begin(), uses.end());
  return uses;
}

}  // namespace

TypeUses resolve_type_uses(std::span<const ParsedFunction> functions, std::span<const ParsedClass> classes,
                           std::span<const ParsedEnum> enums, std::span<const ParsedInterface> interfaces) {
  hashing::FlatHashMap<std::string_view, TypeTarget> targets;
  const auto add = [&](const auto& records, std::size_t at, std::string_view label) {
    const auto& record = records[at];
    // Names of a single character are left out as targets.
    if (characters(record.name) >= 2) {
      // The last record of a name wins, so an interface replaces an enum or class of the same
      // name, label and record number included.
      targets.insert_or_assign(record.name, TypeTarget{record.qualified_name, label, static_cast<std::uint32_t>(at)});
    }
  };
  for (std::size_t c = 0; c < classes.size(); ++c) add(classes, c, class_label(classes[c].kind));
  for (std::size_t e = 0; e < enums.size(); ++e) add(enums, e, "Enum");
  for (std::size_t i = 0; i < interfaces.size(); ++i) add(interfaces, i, interface_label(interfaces[i].kind));
  if (targets.empty()) return {};

  std::vector<std::string_view> patterns;
  patterns.reserve(targets.size());
  for (const auto& [name, target] : targets) patterns.push_back(name);
  // Longest first, then byte order. Names are unique, so this is a total order and the pattern
  // numbers do not depend on the hash map's iteration order.
  std::sort(patterns.begin(), patterns.end(), [](std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  std::vector<TypeTarget> pattern_targets;
  pattern_targets.reserve(patterns.size());
  for (const std::string_view name : patterns) pattern_targets.push_back(targets.at(name));
  const NameMatcher matcher(patterns);

  std::vector<FunctionUses> per_function(functions.size());
  tessel::graph::parallel::for_each_range_parallel(
      functions.size(), kFunctionsPerRange, tessel::graph::parallel::available_parallelism(),
      [&](std::size_t begin, std::size_t end) {
        // Each index is written by one range only, and the vector is sized beforehand, so the
        // writes need no lock.
        for (std::size_t i = begin; i != end; ++i) per_function[i] = scan_function(functions[i], matcher);
      });
  TypeUses result;
  // Merging serially by function index makes the row order independent of how the threads were
  // scheduled.
  for (std::size_t i = 0; i < functions.size(); ++i) {
    for (const auto& [pattern, bits] : per_function[i]) {
      const TypeTarget& target = pattern_targets[pattern];
      result[target.label].push_back(TypeUseRow{functions[i].qualified_name, std::string(target.qualified_name),
                                                target.label, position_of(bits), static_cast<std::uint32_t>(i),
                                                target.record});
    }
  }
  return result;
}

}  // namespace vantrel::ingest::other_edges

#include "parsers/shared/branch_recovery.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"
#include "parsers/shared/conditional_branches.hpp"
#include "parsers/shared/syntax_errors.hpp"

namespace vantrel::ingest {
namespace {

// Two branches cover almost every conditional; a long `#elif` chain past this is read as written.
constexpr std::size_t kMostCopies = 4;

std::uint64_t rejected_line_count(const std::vector<LineSpan>& regions) {
  std::uint64_t lines = 0;
  for (const LineSpan& region : regions) lines += region.last_line - region.first_line + 1;
  return lines;
}

struct Reading {
  SyntaxTree tree{nullptr, &ts_tree_delete};
  std::optional<BranchCopy> copy;  // none for the text as written
  std::vector<LineSpan> rejected;
  ParsedFile file;  // what the walk of this reading adds to the file record, dropped
  ParseResult records;
};

// Whether a record that another reading makes on lines `line` to `last` belongs in the result read from
// `chosen`: the chosen copy blanked every one of its lines, so the record lies in a branch the chosen copy
// does not read. (A record the other reading made by running over the end of a branch, as a head left open
// in one branch does, has lines the chosen copy reads.)
bool from_other_branch(const Reading& chosen, std::uint32_t line, std::uint32_t last) {
  if (line == 0) return false;
  for (std::uint32_t at = line; at <= std::max(last, line); ++at) {
    if (!chosen.copy->blanked(at - 1)) return false;
  }
  return true;
}

template <typename Record>
std::uint32_t last_line_of_record(const Record& record) {
  if constexpr (requires { record.end_line; }) {
    return record.end_line.value_or(record.line_number);
  } else {
    return record.line_number;
  }
}

// Adds the records of `other` from the branches `chosen` blanked. A type, field or constant already recorded
// under its qualified name stays one record; a function is a second record only on another line (C overloads
// by branch: `#ifdef A void f(int) #else void f(long)`).
void adopt_other_branches(const Reading& chosen, Reading&& other, ParseResult& result) {
  hashing::FlatHashSet<std::string> types;
  for (const auto& c : result.classes) types.insert(c.qualified_name);
  for (const auto& e : result.enums) types.insert(e.qualified_name);
  for (const auto& i : result.interfaces) types.insert(i.qualified_name);
  hashing::FlatHashSet<std::string> members;
  for (const auto& f : result.fields) members.insert(f.qualified_name);
  for (const auto& c : result.constants) members.insert(c.qualified_name + '\n' + std::to_string(c.line_number));
  hashing::FlatHashSet<std::string> functions;
  const auto function_key = [](const ParsedFunction& f) {
    return f.qualified_name + '\n' + std::to_string(f.line_number);
  };
  for (const auto& f : result.functions) functions.insert(function_key(f));
  for (const auto& relation : result.type_relations) {
    for (const auto& m : relation.methods) functions.insert(function_key(m));
  }

  const auto wanted = [&](const auto& record) {
    return from_other_branch(chosen, record.line_number, last_line_of_record(record));
  };
  // A C type the chosen copy knows only from a mention (`typedef struct s *handle;`, one line) takes the
  // definition another branch holds in its place.
  const auto adopt_types = [&](auto& from, auto& into) {
    for (auto& record : from) {
      if (!wanted(record)) continue;
      if (types.insert(record.qualified_name).second) {
        into.push_back(std::move(record));
        continue;
      }
      const auto spans_lines = [](const auto& r) { return r.end_line.value_or(r.line_number) > r.line_number; };
      if (!spans_lines(record)) continue;
      const auto known = std::ranges::find(into, record.qualified_name, [](const auto& r) { return r.qualified_name; });
      if (known != into.end() && !spans_lines(*known)) *known = std::move(record);
    }
  };
  ParseResult& records = other.records;
  hashing::FlatHashSet<std::string> adopted_types;
  for (const auto& c : records.classes) {
    if (wanted(c) && !types.contains(c.qualified_name)) adopted_types.insert(c.qualified_name);
  }
  adopt_types(records.classes, result.classes);
  adopt_types(records.enums, result.enums);
  adopt_types(records.interfaces, result.interfaces);
  for (auto& f : records.functions) {
    if (wanted(f) && functions.insert(function_key(f)).second) result.functions.push_back(std::move(f));
  }
  for (auto& relation : records.type_relations) {
    if (relation.kind != "inherent") {
      // A base list belongs to its type: it comes along with a type this reading alone recorded.
      if (adopted_types.contains(relation.type_name)) result.type_relations.push_back(std::move(relation));
      continue;
    }
    std::vector<ParsedFunction> methods;
    for (auto& m : relation.methods) {
      if (wanted(m) && functions.insert(function_key(m)).second) methods.push_back(std::move(m));
    }
    if (methods.empty()) continue;
    relation.methods = std::move(methods);
    result.type_relations.push_back(std::move(relation));
  }
  for (auto& f : records.fields) {
    if (wanted(f) && members.insert(f.qualified_name).second) result.fields.push_back(std::move(f));
  }
  for (auto& c : records.constants) {
    if (wanted(c) && members.insert(c.qualified_name + '\n' + std::to_string(c.line_number)).second) {
      result.constants.push_back(std::move(c));
    }
  }
}

}  // namespace

void walk_reading_branches(Grammar grammar, std::string_view grammar_text, TSNode root, ParsedFile& file,
                           ParseResult& result, const TreeWalk& walk) {
  const std::size_t branches = ts_node_has_error(root) ? conditional_branch_count(grammar_text) : 0;
  if (branches == 0) {
    walk(root, file, result);
    return;
  }

  const std::vector<LineSpan> written_rejected = syntax_error_regions(root);
  std::vector<Reading> copies;
  std::optional<std::size_t> best;
  std::uint64_t fewest = rejected_line_count(written_rejected);
  for (std::size_t branch = 0; branch < std::min(branches, kMostCopies); ++branch) {
    Reading reading;
    reading.copy = keep_branch(grammar_text, branch);
    if (!reading.copy) break;
    reading.tree = parse_with_thread_parser(grammar, reading.copy->text);
    if (!reading.tree) continue;
    reading.rejected = syntax_error_regions(ts_tree_root_node(reading.tree.get()));
    const std::uint64_t rejected = rejected_line_count(reading.rejected);
    if (rejected < fewest) {
      fewest = rejected;
      best = copies.size();
    }
    copies.push_back(std::move(reading));
  }
  if (!best) {
    walk(root, file, result);
    return;
  }

  // The file record as the text is written; the records from the copy the grammar reads best.
  // Each copy's walk starts from the file record as it came in, so nothing it adds to it is kept twice.
  const ParsedFile incoming = file;
  Reading as_written;
  as_written.rejected = written_rejected;
  walk(root, file, as_written.records);
  Reading& chosen = copies[*best];
  chosen.file = incoming;
  walk(ts_tree_root_node(chosen.tree.get()), chosen.file, result);
  file.truncation = chosen.file.truncation ? chosen.file.truncation : file.truncation;
  adopt_other_branches(chosen, std::move(as_written), result);
  for (std::size_t n = 0; n < copies.size(); ++n) {
    if (n == *best) continue;
    copies[n].file = incoming;
    walk(ts_tree_root_node(copies[n].tree.get()), copies[n].file, copies[n].records);
    adopt_other_branches(chosen, std::move(copies[n]), result);
  }
}

}  // namespace vantrel::ingest

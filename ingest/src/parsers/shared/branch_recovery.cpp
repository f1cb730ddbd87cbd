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

// The edits that turn the text into `copy`, for the parser to take over what they leave alone: one per run of
// lines the copy changed.
std::vector<TSInputEdit> edits_to(std::string_view text, const BranchCopy& copy) {
  std::vector<TSInputEdit> edits;
  std::size_t start = 0;
  std::uint32_t row = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (copy.blanked(row) && text.substr(start, end - start) != std::string_view(copy.text).substr(start, end - start)) {
      const TSPoint last{row, static_cast<std::uint32_t>(end - start)};
      if (!edits.empty() && edits.back().old_end_point.row + 1 == row) {
        TSInputEdit& edit = edits.back();
        edit.old_end_byte = edit.new_end_byte = static_cast<std::uint32_t>(end);
        edit.old_end_point = edit.new_end_point = last;
      } else {
        edits.push_back(TSInputEdit{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                                    static_cast<std::uint32_t>(end), TSPoint{row, 0}, last, last});
      }
    }
    if (end == text.size()) break;
    start = end + 1;
    ++row;
  }
  return edits;
}

// Whether the text as written was rejected on a line that `chosen` blanks and `other` reads: the definitions
// there are the other copy's to give.
bool other_copy_needed(const std::vector<LineSpan>& rejected, const BranchCopy& chosen, const BranchCopy& other) {
  return std::ranges::any_of(rejected, [&](const LineSpan& region) {
    for (std::uint32_t line = region.first_line; line <= region.last_line; ++line) {
      if (chosen.blanked(line - 1) && !other.blanked(line - 1)) return true;
    }
    return false;
  });
}

}  // namespace

void walk_reading_branches(Grammar grammar, std::string_view grammar_text, TSNode root, ParsedFile& file,
                           ParseResult& result, const TreeWalk& walk) {
  std::vector<LineSpan> written_rejected;
  if (ts_node_has_error(root)) written_rejected = syntax_error_regions(root);
  // Most rejected regions of these languages are a macro the grammar does not know, on lines no conditional
  // touches; the copies are read only where a rejected region holds a directive or borders on one.
  const bool near_conditional = !written_rejected.empty() && [&] {
    const std::vector<std::uint32_t> directives = conditional_directive_lines(grammar_text);
    return std::ranges::any_of(written_rejected, [&](const LineSpan& region) {
      const auto first = std::ranges::lower_bound(directives, region.first_line > 1 ? region.first_line - 1 : 1);
      return first != directives.end() && *first <= region.last_line + 1;
    });
  }();
  const std::size_t branches = near_conditional ? std::min(conditional_branch_count(grammar_text), kMostCopies) : 0;
  if (branches == 0) {
    walk(root, file, result);
    return;
  }

  // A copy is parsed from the tree of the text as written, edited where the copy blanked it: the parser takes
  // over every subtree outside the blanked lines, so a second reading costs about what the changed lines do.
  std::vector<Reading> copies(branches);
  const auto parse_copy = [&](Reading& reading, std::size_t branch) {
    if (!reading.copy) reading.copy = keep_branch(grammar_text, branch);
    if (!reading.copy || reading.tree) return;
    reading.tree = reparse_with_thread_parser(grammar, *root.tree, edits_to(grammar_text, *reading.copy),
                                              reading.copy->text);
    if (reading.tree) reading.rejected = syntax_error_regions(ts_tree_root_node(reading.tree.get()));
  };
  std::optional<std::size_t> best;
  const std::uint64_t fewest = rejected_line_count(written_rejected);
  // The first copy the grammar reads better than the text as written is the one read: each further candidate
  // would cost a parse, and the other copies still give the definitions of the branches it blanks.
  for (std::size_t branch = 0; branch < branches && !best; ++branch) {
    parse_copy(copies[branch], branch);
    if (copies[branch].tree && rejected_line_count(copies[branch].rejected) < fewest) best = branch;
  }
  if (!best) {
    walk(root, file, result);
    return;
  }

  // The records come from the copy the grammar reads best. Each other reading's walk starts from the file
  // record as it came in; the file record keeps the imports every walked reading found, in order.
  const ParsedFile incoming = file;
  Reading& chosen = copies[*best];
  walk(ts_tree_root_node(chosen.tree.get()), file, result);
  const auto take_file_facts = [&](const ParsedFile& other) {
    for (const std::string& name : other.imports) {
      if (std::ranges::find(file.imports, name) == file.imports.end()) file.imports.push_back(name);
    }
    for (const std::string& name : other.submodules) {
      if (std::ranges::find(file.submodules, name) == file.submodules.end()) file.submodules.push_back(name);
    }
  };
  // The text as written gives the definitions of the branches the chosen copy blanks where the grammar read
  // it; where it rejected most of the text its records say nothing, and its walk is not worth its cost.
  const std::uint32_t lines = static_cast<std::uint32_t>(chosen.copy->blanked_lines.size());
  if (2 * fewest <= lines) {
    Reading as_written;
    as_written.file = incoming;
    walk(root, as_written.file, as_written.records);
    take_file_facts(as_written.file);
    adopt_other_branches(chosen, std::move(as_written), result);
  }
  // One more copy at most: the definitions of the branch after the chosen one, where the text as written was
  // rejected.
  const std::size_t other_branch = *best + 1 < branches ? *best + 1 : (*best > 0 ? *best - 1 : *best);
  if (other_branch == *best) return;
  Reading& other = copies[other_branch];
  if (!other.copy) other.copy = keep_branch(grammar_text, other_branch);
  if (!other.copy || !other_copy_needed(written_rejected, *chosen.copy, *other.copy)) return;
  parse_copy(other, other_branch);
  if (!other.tree) return;
  other.file = incoming;
  walk(ts_tree_root_node(other.tree.get()), other.file, other.records);
  take_file_facts(other.file);
  adopt_other_branches(chosen, std::move(other), result);
}

}  // namespace vantrel::ingest

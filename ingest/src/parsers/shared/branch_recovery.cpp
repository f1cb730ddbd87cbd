#include "parsers/shared/branch_recovery.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hashing/flat_hash.hpp"
#include "parsers/shared/conditional_branches.hpp"
#include "parsers/shared/syntax_errors.hpp"

namespace vantrel::ingest {
namespace {

// Two branches cover almost every conditional: the copies kept for the better reading and the branch after it
// stop here. The branches of a longer `#elif` chain are read one copy each, only where they hold rejected lines.
constexpr std::size_t kMostCopies = 4;

std::uint64_t rejected_line_count(const std::vector<LineSpan>& regions) {
  std::uint64_t lines = 0;
  for (const LineSpan& region : regions) lines += region.last_line - region.first_line + 1;
  return lines;
}

struct Reading {
  SyntaxTree tree;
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

// Whether `name` is the qualified name of a member of one of `types` (by any language's separator).
bool member_of(std::string_view name, const std::vector<std::string>& types) {
  return std::ranges::any_of(types, [&](const std::string& type) {
    return name.size() > type.size() && name.starts_with(type) &&
           (name[type.size()] == '.' || name[type.size()] == ':' || name[type.size()] == '/');
  });
}

// Whether a relation's type, written as its simple or qualified name, is one of `types`.
bool relation_of(std::string_view type_name, const std::vector<std::string>& types) {
  return std::ranges::any_of(types, [&](const std::string& type) {
    if (type == type_name) return true;
    if (!type.ends_with(type_name) || type.size() <= type_name.size()) return false;
    const char before = type[type.size() - type_name.size() - 1];
    return before == '.' || before == ':' || before == '/';
  });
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
template <typename Wanted>
void adopt_records(ParseResult&& records, ParseResult& result, const Wanted& wanted_span) {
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

  // A type taken from the reading brings its members along (its methods, on lines of their own).
  std::vector<std::string> adopted_types;
  for (const auto& c : records.classes) {
    if (wanted_span(c.line_number, last_line_of_record(c)) && !types.contains(c.qualified_name)) {
      adopted_types.push_back(c.qualified_name);
    }
  }
  const auto wanted = [&](const auto& record) {
    return wanted_span(record.line_number, last_line_of_record(record)) ||
           member_of(record.qualified_name, adopted_types);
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
  adopt_types(records.classes, result.classes);
  adopt_types(records.enums, result.enums);
  adopt_types(records.interfaces, result.interfaces);
  // A method stands both among the reading's functions and in its class's relation: the relation is checked
  // against the functions the result held before, not against those this reading just added.
  hashing::FlatHashSet<std::string> methods = functions;
  for (auto& f : records.functions) {
    if (wanted(f) && functions.insert(function_key(f)).second) result.functions.push_back(std::move(f));
  }
  for (auto& relation : records.type_relations) {
    if (relation.kind != "inherent") {
      // A base list belongs to its type: it comes along with a type this reading alone recorded.
      if (relation_of(relation.type_name, adopted_types)) result.type_relations.push_back(std::move(relation));
      continue;
    }
    std::vector<ParsedFunction> owned;
    for (auto& m : relation.methods) {
      if (wanted(m) && methods.insert(function_key(m)).second) owned.push_back(std::move(m));
    }
    if (owned.empty()) continue;
    relation.methods = std::move(owned);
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

// Whether lines `first` to `last` meet one of `spans` (sorted and disjoint).
bool touches(const std::vector<LineSpan>& spans, std::uint32_t first, std::uint32_t last) {
  const auto after = std::ranges::upper_bound(spans, std::max(first, last), {}, &LineSpan::first_line);
  return after != spans.begin() && std::prev(after)->last_line >= first;
}

// The edits that turn `text` into `copy`, a text of the same length whose line breaks stand where those of
// `text` do, for the parser to take over what they leave alone: one per run of lines that differ.
std::vector<TSInputEdit> edits_to(std::string_view text, std::string_view copy) {
  std::vector<TSInputEdit> edits;
  std::size_t start = 0;
  std::uint32_t row = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(start, end - start) != copy.substr(start, end - start)) {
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

// The lines on which the text as written was rejected that lie in a branch `chosen` drops and `other` keeps, in
// runs: the definitions there are the other copy's to give. (A directive line of such a branch counts: the
// grammar may reject the directive alone, an `#if` inside an initializer, where the branch around it is read.)
std::vector<LineSpan> lines_only_other_reads(const std::vector<LineSpan>& rejected, const BranchCopy& chosen,
                                             const BranchCopy& other) {
  std::vector<LineSpan> lines;
  for (const LineSpan& region : rejected) {
    for (std::uint32_t line = region.first_line; line <= region.last_line; ++line) {
      if (!chosen.dropped(line - 1) || other.dropped(line - 1)) continue;
      if (!lines.empty() && lines.back().last_line + 1 == line) {
        lines.back().last_line = line;
      } else {
        lines.push_back(LineSpan{line, line});
      }
    }
  }
  return lines;
}

// Whether a line of `regions` (sorted and disjoint) or one next to a region begins with `#` or continues the
// line before it: a line no directive can stand on fails both, so where this does not hold no conditional
// directive meets or borders a region, and the text need not be read for its directives.
bool may_border_directive(std::string_view text, const std::vector<LineSpan>& regions) {
  auto region = regions.begin();
  bool continued = false;  // whether the line before ends with a backslash
  std::uint32_t line = 1;
  for (std::size_t start = 0; start <= text.size() && region != regions.end(); ++line) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view content = text.substr(start, end - start);
    while (region != regions.end() && region->last_line + 1 < line) ++region;
    if (region != regions.end() && region->first_line <= line + 1) {
      const std::size_t first = content.find_first_not_of(" \t\f\v\r");
      if (continued || (first != std::string_view::npos && content[first] == '#')) return true;
    }
    const std::size_t last = content.find_last_not_of(" \t\f\v\r");
    continued = last != std::string_view::npos && content[last] == '\\';
    start = end + 1;
  }
  return false;
}

// Whether every line of `lines` lies between the first and the last line of one function or method of
// `records`.
bool inside_function_bodies(const std::vector<LineSpan>& lines, const ParseResult& records) {
  std::vector<LineSpan> bodies;
  const auto add = [&](const ParsedFunction& f) {
    const std::uint32_t last = last_line_of_record(f);
    if (last > f.line_number + 1) bodies.push_back(LineSpan{f.line_number + 1, last - 1});
  };
  for (const ParsedFunction& f : records.functions) add(f);
  for (const TypeRelation& relation : records.type_relations) {
    for (const ParsedFunction& m : relation.methods) add(m);
  }
  bodies = joined_line_spans(std::move(bodies));
  return std::ranges::all_of(lines, [&](const LineSpan& span) {
    const auto after = std::ranges::upper_bound(bodies, span.first_line, {}, &LineSpan::first_line);
    return after != bodies.begin() && std::prev(after)->last_line >= span.last_line;
  });
}

// Whether lines `line` to `last` lie wholly within one of `rejected`.
bool within(const std::vector<LineSpan>& rejected, std::uint32_t line, std::uint32_t last) {
  last = std::max(last, line);
  return std::ranges::any_of(rejected, [&](const LineSpan& r) { return r.first_line <= line && last <= r.last_line; });
}

// Whether `rejected` holds at least a third of the lines of `text`.
bool mostly_rejected(std::string_view text, const std::vector<LineSpan>& rejected) {
  const auto lines = static_cast<std::uint64_t>(std::ranges::count(text, '\n')) + 1;
  return rejected_line_count(rejected) * 3 >= lines;
}

// Whether lines `line` to `last` meet one of `rejected`.
bool touched(const std::vector<LineSpan>& rejected, std::uint32_t line, std::uint32_t last) {
  last = std::max(last, line);
  return std::ranges::any_of(rejected, [&](const LineSpan& r) { return r.first_line <= last && line <= r.last_line; });
}

// The types the text as written recorded on rejected lines: the branch copies give them, with their members.
std::vector<std::string> gone_types(const ParseResult& records, const std::vector<LineSpan>& rejected) {
  std::vector<std::string> gone;
  for (const auto& c : records.classes) {
    if (touched(rejected, c.line_number, c.end_line.value_or(c.line_number))) gone.push_back(c.qualified_name);
  }
  return gone;
}

// `regions` widened over the blank lines around each: a conditional that leaves a brace open or closes one too
// many shows a few lines after its `#endif`, where the grammar meets what its branches should have held.
std::vector<LineSpan> widened_over_blank_lines(std::string_view text, const std::vector<LineSpan>& regions) {
  std::vector<bool> blank;  // by 0-based line
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    blank.push_back(text.substr(start, end - start).find_first_not_of(" \t\r\f\v") == std::string_view::npos);
    start = end + 1;
  }
  std::vector<LineSpan> widened = regions;
  for (LineSpan& region : widened) {
    while (region.first_line > 1 && region.first_line - 1 <= blank.size() && blank[region.first_line - 2]) {
      --region.first_line;
    }
    while (region.last_line < blank.size() && blank[region.last_line]) ++region.last_line;
  }
  return widened;
}

// The lines the branch copies are read on: the rejected regions with the blank lines around them, the types
// recorded there and their members defined elsewhere, in order and joined.
std::vector<LineSpan> lines_from_copies(std::string_view text, const ParseResult& records,
                                        const std::vector<LineSpan>& rejected) {
  const std::vector<std::string> gone = gone_types(records, rejected);
  std::vector<LineSpan> lines = widened_over_blank_lines(text, rejected);
  const auto add = [&](const auto& r) {
    const bool type_gone = std::ranges::find(gone, r.qualified_name) != gone.end();
    if (type_gone || member_of(r.qualified_name, gone)) {
      lines.push_back(LineSpan{r.line_number, std::max(r.line_number, last_line_of_record(r))});
    }
  };
  for (const auto& c : records.classes) add(c);
  for (const auto& f : records.functions) add(f);
  for (const auto& relation : records.type_relations) {
    for (const auto& m : relation.methods) add(m);
  }
  return joined_line_spans(std::move(lines));
}

// The records of the text as written that the grammar read outside its rejected regions: a record on a
// rejected line goes, and so does every member of a type that goes (named after a conditional symbol, say).
ParseResult records_outside(ParseResult&& records, const std::vector<LineSpan>& rejected,
                            std::vector<ParsedFunction>& dropped_functions) {
  const std::vector<std::string> gone = gone_types(records, rejected);
  const auto keep = [&](const auto& r) {
    return !touched(rejected, r.line_number, last_line_of_record(r)) && !member_of(r.qualified_name, gone);
  };
  ParseResult kept;
  const auto filter = [&](auto& from, auto& into) {
    for (auto& r : from) {
      if (keep(r)) into.push_back(std::move(r));
    }
  };
  for (auto& f : records.functions) {
    if (keep(f)) kept.functions.push_back(std::move(f));
    else dropped_functions.push_back(std::move(f));
  }
  filter(records.classes, kept.classes);
  filter(records.enums, kept.enums);
  filter(records.interfaces, kept.interfaces);
  filter(records.fields, kept.fields);
  filter(records.constants, kept.constants);
  for (auto& relation : records.type_relations) {
    const bool type_gone = relation_of(relation.type_name, gone);
    if (type_gone) continue;
    std::erase_if(relation.methods, [&](const ParsedFunction& m) { return !keep(m); });
    if (relation.kind == "inherent" && relation.methods.empty()) continue;
    kept.type_relations.push_back(std::move(relation));
  }
  for (auto& other : records.elements) kept.elements.push_back(std::move(other));
  return kept;
}

// A copy whose blanked directives no longer fence off a rejected macro line may read that line as the head of
// the function after it. Where the text as written read that function on lines inside the copy's reading of
// it, the text as written holds its true place: its record stands instead.
void keep_written_places(std::vector<ParsedFunction>& functions, const std::vector<ParsedFunction>& written) {
  for (ParsedFunction& f : functions) {
    const std::uint32_t last = last_line_of_record(f);
    for (const ParsedFunction& w : written) {
      if (w.qualified_name == f.qualified_name && f.line_number < w.line_number && w.line_number <= last) {
        f = w;
        break;
      }
    }
  }
}

}  // namespace

void walk_reading_branches(Grammar grammar, std::string_view grammar_text, TSNode root,
                           const std::vector<LineSpan>& written_rejected, ParsedFile& file, ParseResult& result,
                           const TreeWalk& walk) {
  const std::function<bool(TSNode)> every_child = [](TSNode) { return true; };
  // Most rejected regions of these languages are a macro the grammar does not know, on lines no conditional
  // touches; the copies are read only where a rejected region holds a directive or borders on one.
  const bool may_be_near = !written_rejected.empty() && may_border_directive(grammar_text, written_rejected);
  const bool near_conditional = may_be_near && [&] {
    const std::vector<std::uint32_t> directives = conditional_directive_lines(grammar_text);
    return std::ranges::any_of(written_rejected, [&](const LineSpan& region) {
      const auto first = std::ranges::lower_bound(directives, region.first_line > 1 ? region.first_line - 1 : 1);
      return first != directives.end() && *first <= region.last_line + 1;
    });
  }();
  if (!near_conditional) {
    walk(root, file, result, every_child);
    return;
  }

  // The text as written gives every record outside its rejected regions (the grammar read those lines as they
  // are, every branch at once); the copy the grammar reads better gives those of the rejected regions. Each
  // walk of a copy starts from the file record as it came in, and the file record keeps the imports every
  // walked reading found, in order.
  const ParsedFile incoming = file;
  ParseResult written_records;
  // Where the rejected regions hold much of the file, the definitions the walk of the text as written reads
  // there are dropped as soon as a copy is read better, and reading them costs about what the copies' walks
  // do. That walk then passes over the definitions lying wholly on rejected lines (the C and C++ walks still
  // read every type, include and error region, so the file record and the types recorded there stay those of
  // a whole walk), and reads them only if no copy is read better after all.
  const bool passes_over_rejected = grammar != Grammar::CSharp && mostly_rejected(grammar_text, written_rejected);
  const std::function<bool(TSNode)> off_rejected_lines = [&](TSNode child) {
    return ts_node_is_error(child) ||
           !within(written_rejected, ts_node_start_point(child).row + 1, ts_node_end_point(child).row + 1);
  };
  walk(root, file, written_records, passes_over_rejected ? off_rejected_lines : every_child);
  const auto walk_written_whole = [&] {
    if (!passes_over_rejected) return std::move(written_records);
    file = incoming;
    ParseResult whole;
    walk(root, file, whole, every_child);
    return whole;
  };
  // The copies keep one branch of the conditionals around the lines they are read on only: elsewhere the
  // grammar read the text as written, and a copy that changes only a few lines is parsed again in about what
  // those cost.
  const std::vector<LineSpan> read_from_copies = lines_from_copies(grammar_text, written_records, written_rejected);
  const BranchCopies branch_copies(grammar_text, read_from_copies);
  const std::size_t all_branches = branch_copies.branch_count();
  const std::size_t branches = std::min(all_branches, kMostCopies);
  if (branches == 0) {
    result = walk_written_whole();
    return;
  }

  // A copy is parsed from the tree of another reading (the text as written, or the copy read better), edited
  // where the two differ: the parser takes over every subtree outside those lines, so a second reading costs
  // about what the changed lines do.
  std::vector<Reading> copies(branches);
  const auto parse_copy = [&](Reading& reading, std::size_t branch, const TSTree& from, std::string_view from_text) {
    if (!reading.copy) reading.copy = branch_copies.keep(branch);
    if (!reading.copy || reading.tree) return;
    reading.tree = reparse_with_thread_parser(grammar, from, edits_to(from_text, reading.copy->text),
                                              reading.copy->text);
    if (reading.tree) reading.rejected = syntax_error_regions(ts_tree_root_node(reading.tree.get()));
  };
  std::optional<std::size_t> best;
  const std::uint64_t fewest = rejected_line_count(written_rejected);
  // The first copy the grammar reads better than the text as written is the one read: each further candidate
  // would cost a parse, and the other copies still give the definitions of the branches it blanks.
  for (std::size_t branch = 0; branch < branches && !best; ++branch) {
    parse_copy(copies[branch], branch, *root.tree, grammar_text);
    if (copies[branch].tree && rejected_line_count(copies[branch].rejected) < fewest) best = branch;
    if (!best) break;
  }
  if (!best) {
    result = walk_written_whole();
    return;
  }
  std::vector<ParsedFunction> dropped_written;
  result = records_outside(std::move(written_records), written_rejected, dropped_written);
  const auto rejected_as_written = [&](std::uint32_t line, std::uint32_t last) {
    last = std::max(last, line);
    return std::ranges::any_of(written_rejected,
                               [&](const LineSpan& r) { return r.first_line <= last && line <= r.last_line; });
  };
  const auto take_file_facts = [&](const ParsedFile& other) {
    for (const std::string& name : other.imports) {
      if (std::ranges::find(file.imports, name) == file.imports.end()) file.imports.push_back(name);
    }
    for (const std::string& name : other.submodules) {
      if (std::ranges::find(file.submodules, name) == file.submodules.end()) file.submodules.push_back(name);
    }
  };
  // A copy's records are taken only on the rejected lines and from the types recorded there with their members
  // defined elsewhere: the walk of a copy passes over every other definition.
  const std::function<bool(TSNode)> on_rejected_lines = [&](TSNode child) {
    return touches(read_from_copies, ts_node_start_point(child).row + 1, ts_node_end_point(child).row + 1);
  };
  // The walk that passed over the rejected lines read no function there, so the places the text as written
  // gives the functions a copy adds are read now, from the functions of those lines that begin inside the
  // lines a copy's function covers: no other one could take a copy's place.
  const auto read_written_places = [&](std::size_t adopted_from) {
    if (!passes_over_rejected) return;
    std::vector<LineSpan> inside;
    for (std::size_t i = adopted_from; i < result.functions.size(); ++i) {
      const std::uint32_t first = result.functions[i].line_number;
      const std::uint32_t last = last_line_of_record(result.functions[i]);
      if (last > first) inside.push_back(LineSpan{first + 1, last});
    }
    if (inside.empty()) return;
    inside = joined_line_spans(std::move(inside));
    const std::function<bool(TSNode)> begins_inside = [&](TSNode child) {
      const std::uint32_t line = ts_node_start_point(child).row + 1;
      return ts_node_is_error(child) ||
             (within(written_rejected, line, ts_node_end_point(child).row + 1) && touches(inside, line, line));
    };
    ParsedFile scratch = incoming;
    ParseResult places;
    walk(root, scratch, places, begins_inside);
    for (ParsedFunction& f : places.functions) {
      if (within(written_rejected, f.line_number, last_line_of_record(f))) dropped_written.push_back(std::move(f));
    }
    std::ranges::stable_sort(dropped_written, {}, &ParsedFunction::line_number);
  };
  Reading& chosen = copies[*best];
  chosen.file = incoming;
  walk(ts_tree_root_node(chosen.tree.get()), chosen.file, chosen.records, on_rejected_lines);
  take_file_facts(chosen.file);
  if (chosen.file.truncation && !file.truncation) file.truncation = chosen.file.truncation;
  const std::size_t kept_functions = result.functions.size();
  adopt_records(std::move(chosen.records), result, rejected_as_written);
  read_written_places(kept_functions);
  keep_written_places(result.functions, dropped_written);
  // The definitions of the branches the chosen copy blanks, where the text as written was rejected: the copy of
  // the branch after the chosen one first, then every other copy that reads a rejected line no copy read yet.
  // Which copies are read so depends only on the lines each one reads, not on where else the grammar gave up.
  std::vector<LineSpan> unread;  // rejected lines of branches the chosen copy dropped that no other copy read
  for (const LineSpan& region : written_rejected) {
    for (std::uint32_t line = region.first_line; line <= region.last_line; ++line) {
      if (!chosen.copy->dropped(line - 1)) continue;
      if (!unread.empty() && unread.back().last_line + 1 == line) unread.back().last_line = line;
      else unread.push_back(LineSpan{line, line});
    }
  }
  const auto mark_read = [&](const std::vector<LineSpan>& lines) {
    std::vector<LineSpan> left;
    for (const LineSpan& span : unread) {
      for (std::uint32_t line = span.first_line; line <= span.last_line; ++line) {
        if (touches(lines, line, line)) continue;
        if (!left.empty() && left.back().last_line + 1 == line) left.back().last_line = line;
        else left.push_back(LineSpan{line, line});
      }
    }
    unread = std::move(left);
  };
  const std::size_t after_best = *best + 1 < branches ? *best + 1 : (*best > 0 ? *best - 1 : *best);
  std::vector<std::size_t> order;
  if (after_best != *best) order.push_back(after_best);
  for (std::size_t branch = 0; branch < all_branches; ++branch) {
    if (branch != *best && branch != after_best) order.push_back(branch);
  }
  for (const std::size_t branch : order) {
    if (unread.empty()) return;
    Reading beyond;  // a copy past those read for the better reading
    Reading& other = branch < copies.size() ? copies[branch] : beyond;
    if (!other.copy) other.copy = branch_copies.keep(branch);
    if (!other.copy) continue;
    const std::vector<LineSpan> other_lines = lines_only_other_reads(unread, *chosen.copy, *other.copy);
    if (other_lines.empty()) continue;
    // The C and C++ walks record nothing inside a function's body, and the other copy gives only the records
    // lying wholly on lines the chosen one blanked: where every such line is inside the body of a function the
    // chosen copy read (a branch of statements), no copy has anything to give there.
    if (grammar != Grammar::CSharp && inside_function_bodies(other_lines, result)) {
      mark_read(other_lines);
      continue;
    }
    parse_copy(other, branch, *chosen.tree, chosen.copy->text);
    if (!other.tree) continue;
    mark_read(other_lines);
    other.file = incoming;
    const std::function<bool(TSNode)> on_other_lines = [&](TSNode child) {
      return touches(other_lines, ts_node_start_point(child).row + 1, ts_node_end_point(child).row + 1);
    };
    walk(ts_tree_root_node(other.tree.get()), other.file, other.records, on_other_lines);
    take_file_facts(other.file);
    const std::size_t functions_before_other = result.functions.size();
    adopt_records(std::move(other.records), result, [&](std::uint32_t line, std::uint32_t last) {
      return rejected_as_written(line, last) && from_other_branch(chosen, line, last);
    });
    read_written_places(functions_before_other);
    keep_written_places(result.functions, dropped_written);
  }
}

}  // namespace vantrel::ingest

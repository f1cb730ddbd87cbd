/*
 * Strips the records of test files from a parse result, then the links and type relations that
 * lose an end by it. It works in three steps whose order matters: test paths and test type names
 * are gathered while the records still exist, the records are erased, and name sets built from the
 * survivors decide which links stay.
 */
#include "builder/drop_test_entities.hpp"

#include "hashing/flat_hash.hpp"

#include <algorithm>
#include <string>

namespace vantrel::ingest {
namespace {

using NameSet = hashing::FlatHashSet<std::string>;

template <typename Record, typename Predicate>
void remove_where(std::vector<Record>& records, Predicate predicate) {
  records.erase(std::remove_if(records.begin(), records.end(), predicate), records.end());
}

template <typename Record>
void remove_in_files(std::vector<Record>& records, const NameSet& test_paths) {
  remove_where(records, [&](const Record& record) { return test_paths.contains(record.file_path); });
}

// The names are copied into the set, so it does not depend on the records staying where they are.
template <typename Record>
void add_names(NameSet& names, const std::vector<Record>& records) {
  for (const Record& record : records) names.insert(record.qualified_name);
}

}  // namespace

void drop_test_entities(ParseResult& result) {
  NameSet test_paths;
  for (const ParsedFile& file : result.files) {
    if (file.is_test) test_paths.insert(file.path);
  }
  if (test_paths.empty()) return;

  // Gathered before the erasures below, after which these names could no longer be found.
  NameSet test_types;
  for (const ParsedClass& type : result.classes) {
    if (test_paths.contains(type.file_path)) test_types.insert(type.qualified_name);
  }
  for (const ParsedInterface& type : result.interfaces) {
    if (test_paths.contains(type.file_path)) test_types.insert(type.qualified_name);
  }

  remove_where(result.files, [](const ParsedFile& file) { return file.is_test; });
  remove_in_files(result.functions, test_paths);
  remove_in_files(result.classes, test_paths);
  remove_in_files(result.enums, test_paths);
  remove_in_files(result.interfaces, test_paths);
  remove_in_files(result.fields, test_paths);
  remove_in_files(result.constants, test_paths);
  remove_in_files(result.elements, test_paths);
  remove_in_files(result.selectors, test_paths);

  // Filled after the erasures, so a name declared in both a test file and another file still
  // counts as present.
  NameSet functions;
  NameSet constants;
  add_names(functions, result.functions);
  add_names(constants, result.constants);
  // A transfer without a target needs just its caller to survive.
  remove_where(result.transfers, [&](const ParsedTransfer& transfer) {
    return !functions.contains(transfer.caller) || (transfer.target && !functions.contains(*transfer.target));
  });
  remove_where(result.references, [&](const SymbolRef& reference) {
    return !functions.contains(reference.function) || !constants.contains(reference.constant);
  });
  // The source must be a surviving constant; the target is looked up among functions or constants,
  // as the alias says.
  remove_where(result.aliases, [&](const SymbolAlias& alias) {
    const NameSet& targets = alias.targets_function() ? functions : constants;
    return !constants.contains(alias.source) || !targets.contains(alias.target);
  });

  NameSet kept_types;
  add_names(kept_types, result.classes);
  add_names(kept_types, result.interfaces);
  for (TypeRelation& relation : result.type_relations) remove_in_files(relation.methods, test_paths);
  // A relation goes only if its type was declared in a test file and nowhere else. A `Widget`
  // declared in both kinds of file is in both sets and stays, as does a type that no class or
  // interface record declares.
  remove_where(result.type_relations, [&](const TypeRelation& relation) {
    return test_types.contains(relation.type_name) && !kept_types.contains(relation.type_name);
  });
}

}  // namespace vantrel::ingest

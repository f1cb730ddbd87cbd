#pragma once

#include <string_view>
#include <vector>

#include "builder/call_edges/call_indexes.hpp"

namespace vantrel::ingest::call_edges {

// The files a Dart library reaches for one top-level name: those of the modules entered and of every library
// they export in turn, as far as each export passes the name on. Each module is entered once, so export
// cycles end.
struct DartReach {
  std::vector<std::string_view> modules;
  std::vector<std::string_view> files;

  void clear() {
    modules.clear();
    files.clear();
  }
  bool holds(std::string_view file) const;
};

// Enters `library` (a module, or the name a `package:` URI gives one) for `name` and follows its exports. A
// library outside the tree adds nothing.
void enter_dart_library(std::string_view library, std::string_view name, const CallIndexes& idx, DartReach& reach);

// The files whose top-level `name` a bare call in `file` can reach: those of its own library (its `part`
// files included) and of the libraries its library imports without a prefix whose combinators pass the name,
// with what they export.
void dart_files_in_scope(std::string_view file, std::string_view name, const CallIndexes& idx, DartReach& reach);

}  // namespace vantrel::ingest::call_edges

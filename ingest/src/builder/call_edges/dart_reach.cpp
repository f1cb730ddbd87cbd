/*
 * Collects the files a top-level name can come from by walking library exports breadth first. The
 * module list is both the visited set and the work queue: entering a library appends to it, and
 * follow_exports reads on from a given index until nothing new arrives. Both entry points append
 * to the reach they are given, so the caller clears it between names.
 */
#include "builder/call_edges/dart_reach.hpp"

#include <algorithm>

namespace vantrel::ingest::call_edges {

namespace {

void enter_module(std::string_view module, DartReach& reach) {
  if (std::find(reach.modules.begin(), reach.modules.end(), module) == reach.modules.end()) {
    reach.modules.push_back(module);
  }
}

void enter_named(std::string_view library, const CallIndexes& idx, DartReach& reach) {
  if (const auto found = idx.files_of_module.find(library); found != idx.files_of_module.end()) {
    // A module of exactly this name wins over a package library. The index's own key is stored, so
    // the entry does not depend on the argument's text.
    enter_module(found->first, reach);
  } else if (const auto* modules = find_in(idx.dart_package_libraries, library)) {
    for (const std::string_view module : *modules) enter_module(module, reach);
  }
}

// Adds the files of the modules entered from `next` on, and enters what they export for `name`; the list grows
// as exports are followed.
void follow_exports(std::size_t next, std::string_view name, const CallIndexes& idx, DartReach& reach) {
  // The size is read anew on each pass because the body appends. If A and B export each other,
  // entering A gives A, then B; B's export of A is refused as a repeat and the loop ends.
  for (; next < reach.modules.size(); ++next) {
    const auto found = idx.files_of_module.find(reach.modules[next]);
    if (found == idx.files_of_module.end()) continue;
    for (const std::string_view file : found->second) {
      reach.files.push_back(file);
      if (const auto* exported = find_in(idx.dart_exports_of_file, file)) {
        for (const ExportedLibrary& named : **exported) {
          // The name is tested at each hop, so a library hidden on one path can still be entered
          // through another.
          if (named.exports(name)) enter_named(named.library, idx, reach);
        }
      }
    }
  }
}

}  // namespace

bool DartReach::holds(std::string_view file) const {
  return std::find(files.begin(), files.end(), file) != files.end();
}

void enter_dart_library(std::string_view library, std::string_view name, const CallIndexes& idx, DartReach& reach) {
  // Taken before entering, so that modules already in the reach are not expanded again and their
  // files not added twice.
  const std::size_t next = reach.modules.size();
  enter_named(library, idx, reach);
  follow_exports(next, name, idx, reach);
}

void dart_files_in_scope(std::string_view file, std::string_view name, const CallIndexes& idx, DartReach& reach) {
  const auto* library = find_in(idx.dart_library_of_file, file);
  if (library == nullptr) return;
  const auto own = idx.files_of_module.find(*library);
  if (own == idx.files_of_module.end()) return;
  // The library's own files are in scope whatever they export; what it imports is entered after them.
  reach.modules.push_back(own->first);
  reach.files.insert(reach.files.end(), own->second.begin(), own->second.end());
  // The library's own module lies before this index, so its exports are not followed and its
  // files, added above, are not repeated, even if an import exports it back.
  const std::size_t next = reach.modules.size();
  for (const std::string_view member : own->second) {
    const auto* imported = find_in(idx.dart_imports_of_file, member);
    if (imported == nullptr) continue;
    for (const ExportedLibrary& named : **imported) {
      if (named.exports(name)) enter_named(named.library, idx, reach);
    }
  }
  follow_exports(next, name, idx, reach);
}

}  // namespace vantrel::ingest::call_edges

#pragma once

#include <span>
#include <string_view>

#include "builder/call_edges/call_indexes.hpp"
#include "builder/call_edges/dart_reach.hpp"

namespace vantrel::ingest::call_edges {

// What one caller's library lets its calls reach, in a language whose code is grouped in libraries: a name
// that begins with '_' stays in its library, a call through an import prefix (`fetch.get()`) goes into the
// library the prefix stands for, and a bare call reaches top-level functions and constructors only in the
// caller's own library and the libraries it imports without a prefix. Each answer is kept for the next site
// of the same name, so one caller's object is used by one thread.
class DartCallScope {
 public:
  DartCallScope(const ParsedFunction& caller, const CallIndexes& idx);
  DartCallScope(const DartCallScope&) = delete;
  DartCallScope& operator=(const DartCallScope&) = delete;

  // The caller's library, or null where its file lies in none.
  const std::string_view* library() const { return library_; }
  // Whether a called name is private to the caller's library.
  bool private_name(std::string_view called) const { return library_ != nullptr && called.starts_with('_'); }
  // Whether a candidate lies in the caller's library (its file or a `part` of the same library).
  bool in_caller_library(std::string_view candidate) const;

  // Enters the library a site's import prefix stands for, for `name`: that module's files, or those of the
  // tree's packages a `package:` URI names, and those of every library they export in turn, as far as each
  // export's `show` and `hide` pass the name on; none for a library outside the tree.
  void enter_prefixed_library(std::string_view library, std::string_view name);
  std::span<const std::string_view> prefixed_files() const { return prefixed_.files; }
  bool in_prefixed_library(std::string_view candidate) const;

  // Whether a site is a bare call (`get(x)`, `Client()`) whose reach the caller's imports bound.
  bool is_bare_call(const CallSite& site) const;
  // Whether a top-level function or constructor lies outside what a bare call reaches: another file the caller
  // does not import, such as a test file's helper of the same name. A method is never outside.
  bool out_of_scope(const CallSite& site, std::string_view candidate);

 private:
  const ParsedFunction& caller_;
  const CallIndexes& idx_;
  const std::string_view* library_;
  DartReach prefixed_;
  std::string_view prefixed_library_;
  std::string_view prefixed_name_;
  bool prefixed_ready_ = false;
  DartReach scope_;
  std::string_view scope_name_;
  bool scope_ready_ = false;
};

}  // namespace vantrel::ingest::call_edges

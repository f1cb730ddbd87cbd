/*
 * Judges whether a call's candidate lies within one caller's reach by looking up its file in the
 * shared indexes. Two reaches are cached, one for prefixed calls and one for bare calls, each
 * rebuilt only when its key changes. The prefixed queries read whatever enter_prefixed_library
 * entered last, so it must run first; out_of_scope fills its own reach.
 */
#include "builder/call_edges/dart_call_scope.hpp"

#include "parsers/records/extra_properties.hpp"

namespace vantrel::ingest::call_edges {

DartCallScope::DartCallScope(const ParsedFunction& caller, const CallIndexes& idx)
    : caller_(caller), idx_(idx), library_(find_in(idx.dart_library_of_file, caller.file_path)) {}

bool DartCallScope::in_caller_library(std::string_view candidate) const {
  const auto* file = idx_.file_of_function(candidate);
  const auto* library = file == nullptr ? nullptr : find_in(idx_.dart_library_of_file, *file);
  // Needs a non-null library(), which a true private_name() implies, since library_ is
  // dereferenced here.
  return library != nullptr && *library == *library_;
}

void DartCallScope::enter_prefixed_library(std::string_view library, std::string_view name) {
  // The flag keeps a first request with empty names from matching the still empty key.
  if (prefixed_ready_ && library == prefixed_library_ && name == prefixed_name_) return;
  prefixed_library_ = library;
  prefixed_name_ = name;
  prefixed_ready_ = true;
  prefixed_.clear();
  enter_dart_library(library, name, idx_, prefixed_);
}

bool DartCallScope::in_prefixed_library(std::string_view candidate) const {
  const auto* file = idx_.file_of_function(candidate);
  return file != nullptr && prefixed_.holds(*file);
}

bool DartCallScope::is_bare_call(const CallSite& site) const {
  return library_ != nullptr && site.library.empty() && site.target.find('.') == std::string::npos &&
         (site.binding == CallBinding::unknown || site.binding == CallBinding::module_scope);
}

bool DartCallScope::out_of_scope(const CallSite& site, std::string_view candidate) {
  const auto* record = find_in(idx_.record_of, candidate);
  // A constructor is held among the methods but is called by a bare name, so it is tested like a
  // top-level function.
  const bool top_level =
      !idx_.methods.contains(candidate) || (record != nullptr && extra_flag((*record)->extra, "is_constructor"));
  if (!top_level) return false;
  // The caller's file is fixed for this object, so the target name alone is the key.
  if (!scope_ready_ || scope_name_ != site.target) {
    scope_.clear();
    dart_files_in_scope(caller_.file_path, site.target, idx_, scope_);
    scope_name_ = site.target;
    scope_ready_ = true;
  }
  const auto* file = idx_.file_of_function(candidate);
  return file == nullptr || !scope_.holds(*file);
}

}  // namespace vantrel::ingest::call_edges

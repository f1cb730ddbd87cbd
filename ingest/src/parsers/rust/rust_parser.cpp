/*
 * Turns the text of one Rust file into a ParseResult. parse_text makes the file record, returns
 * early for content it skips, then parses and walks the tree with both `file` and `result` at
 * hand. settle_file_facts runs after that walk because it needs the complete lists of relations,
 * interfaces, classes and calls, and `file` is moved into `result` only when its last field is
 * filled.
 */
#include "parsers/rust/rust_parser.hpp"

#include <tree_sitter/api.h>

#include "hashing/flat_hash.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "parsers/rust/rust_field_types.hpp"
#include "parsers/rust/rust_file_facts.hpp"
#include "parsers/rust/rust_outside_names.hpp"
#include "parsers/rust/rust_symbols.hpp"
#include "parsers/rust/rust_trait_targets.hpp"
#include "parsers/rust/rust_walk.hpp"
#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::rust {
namespace {

constexpr std::array<std::string_view, 1> kExtensions = {"rs"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};

// Facts that need the whole file: impl headers may come before the use declarations that bind their trait
// names, and a tuple struct may be declared after the functions that construct it.
void settle_file_facts(const ParsedFile& file, ParseResult& result) {
  const TraitNameScope scope{file.bindings, file.submodules, result.interfaces};
  for (TypeRelation& relation : result.type_relations) {
    // An inherent relation names no trait to look up, and a relation without a target is left as
    // it is.
    if (relation.kind == "implements" && relation.target) relation.target = rust_trait_target(*relation.target, scope);
  }
  // The set holds views of the class names, so `result.classes` must not change while it is in
  // use.
  hashing::FlatHashSet<std::string_view> struct_names;
  for (const ParsedClass& type : result.classes) struct_names.insert(type.name);
  for (ParsedFunction& function : result.functions) {
    for (CallSite& call : function.calls) {
      // A binding of another kind is kept. With `struct Meters(f64)` anywhere in the file, an
      // unbound call whose target is `Meters` becomes class_name.
      const bool unbound = call.binding == CallBinding::unknown || call.binding == CallBinding::module_scope;
      if (unbound && struct_names.contains(call.target)) {
        call.binding = CallBinding::class_name;
      }
    }
  }
}

}  // namespace

std::unique_ptr<LanguageParser> make_rust_parser() { return std::make_unique<RustParser>(); }

std::string_view RustParser::name() const { return "rust"; }

std::span<const std::string_view> RustParser::extensions() const { return kExtensions; }

ParseResult RustParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                   std::string_view text) const {
  ParsedFile file = file_record(rust_file_facts(path, base), "rust", text);
  // A skipped file still returns its record together with the reason, whereas a parse that yields
  // no tree returns an empty result.
  if (!is_valid_utf8(text)) return skipped_file(std::move(file), std::string(kNotUtf8Reason));
  if (auto reason = content_skip_reason(text)) return skipped_file(std::move(file), std::move(*reason));
  RustSymbols::get();  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(Grammar::Rust, text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;

  const std::string_view file_name = file.filename;
  // Field types are read from the whole tree before the walk, so a function can come before the
  // struct whose fields it uses. The walk gets only a pointer, so this object must outlive it.
  const RustFieldTypes field_types = collect_rust_field_types(root, text);
  walk_rust_node(root,
                 RustWalkStart{text, file.module, file.path, file.is_test, rust_crate_frame(file.module, file_name),
                               &field_types},
                 file, result);
  settle_file_facts(file, result);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  file.syntax_errors = syntax_error_regions(root);
  file.names_outside_functions = rust_names_outside_functions(root, text);
  // `file_name` is a view into `file`, which is one more reason for the move to come after the
  // walk.
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::rust

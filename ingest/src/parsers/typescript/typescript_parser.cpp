#include "parsers/typescript/typescript_parser.hpp"

#include <tree_sitter/api.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "hashing/flat_hash.hpp"

#include "parsers/shared/annotations.hpp"
#include "parsers/shared/file_record.hpp"
#include "parsers/shared/naming.hpp"
#include "parsers/shared/outside_names.hpp"
#include "parsers/shared/source_file.hpp"
#include "parsers/shared/syntax_errors.hpp"
#include "parsers/shared/thread_parser.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/typescript/typescript_bindings.hpp"
#include "parsers/typescript/typescript_file_facts.hpp"
#include "parsers/typescript/typescript_local_names.hpp"
#include "parsers/typescript/typescript_symbols.hpp"
#include "parsers/typescript/typescript_walk.hpp"

namespace vantrel::ingest::typescript {
namespace {

constexpr std::array<std::string_view, 2> kTypeScriptExtensions = {"ts", "tsx"};
constexpr std::array<std::string_view, 3> kJavaScriptExtensions = {"js", "jsx", "mjs"};
constexpr std::array<std::string_view, 3> kCommentKinds = {"line_comment", "block_comment", "comment"};

// A call whose whole target is a class of the file constructs it: no function of that name is called.
void mark_class_constructions(ParseResult& result) {
  if (result.classes.empty()) return;
  for (ParsedFunction& function : result.functions) {
    for (CallSite& call : function.calls) {
      if (call.binding != CallBinding::module_scope) continue;
      const bool is_class = std::any_of(result.classes.begin(), result.classes.end(),
                                        [&](const ParsedClass& c) { return c.name == call.target; });
      if (is_class) call.binding = CallBinding::class_name;
    }
  }
}

// A name a body uses as a value denotes a function of this file where the file defines a function of that name
// (in its module scope or in a function enclosing the use, which resolution tells apart), and may denote a
// function of another module where the file binds it at its top level (an import, a `require` result:
// `.then(handleResults)`, `util.replacer`), which resolution follows. Other names are locals of an enclosing
// function or globals, and are dropped here. A member `f.x` of a function of this file (its head bound by
// nothing else) is a use of that function.
void keep_references_to_file_functions(ParseResult& result, const std::vector<NameBinding>& bindings) {
  hashing::FlatHashSet<std::string_view> names, imported;
  for (const ParsedFunction& function : result.functions) names.insert(function.name);
  for (const NameBinding& binding : bindings) imported.insert(binding.name);
  for (ParsedFunction& function : result.functions) {
    std::erase_if(function.function_refs, [&](FunctionRef& ref) {
      const std::size_t dot = ref.name.find('.');
      const std::string_view head = std::string_view(ref.name).substr(0, dot);
      if (imported.contains(head)) return false;
      if (!names.contains(head)) return true;
      if (dot != std::string::npos) {
        ref.name.resize(dot);
        ref.target = RefTarget::function;
      }
      return false;
    });
    sort_unique_refs(function.function_refs);
  }
}

}  // namespace

TypeScriptParser::TypeScriptParser(std::string_view name)
    : name_(name == "typescript" ? "typescript" : "javascript"),
      extensions_(name == "typescript" ? std::span<const std::string_view>(kTypeScriptExtensions)
                                       : std::span<const std::string_view>(kJavaScriptExtensions)) {}

std::unique_ptr<LanguageParser> make_typescript_parser() { return std::make_unique<TypeScriptParser>("typescript"); }

std::unique_ptr<LanguageParser> make_javascript_parser() { return std::make_unique<TypeScriptParser>("javascript"); }

std::string_view TypeScriptParser::name() const { return name_; }

std::span<const std::string_view> TypeScriptParser::extensions() const { return extensions_; }

ParseResult TypeScriptParser::parse_text(const std::filesystem::path& path, const std::filesystem::path& base,
                                         std::string_view text) const {
  ParsedFile file = file_record(typescript_file_facts(path, base), std::string(name_), text);
  if (auto reason = content_skip_reason(text)) return skipped_file(std::move(file), std::move(*reason));
  const Grammar grammar = typescript_grammar_for(name_, path);
  const TsSymbols& symbols = TsSymbols::get(grammar);  // checks the grammar before its first use
  const SyntaxTree tree = parse_with_thread_parser(grammar, text);
  if (!tree) return {};
  const TSNode root = ts_tree_root_node(tree.get());

  ParseResult result;

  TsContext context{symbols, text, file.module, file.path};
  context.function_returns = stated_returns(root, context);
  context.object_names = top_level_object_names(root, context);
  context.type_names = top_level_type_names(root, context);
  context.constant_types = top_level_constant_types(root, context);
  made_function_bindings(root, context, file.bindings);
  for_each_child(root, [&](TSNode child) { walk_typescript_node(child, context, result, file); });
  disambiguate_nested_functions(result.functions);
  mark_class_constructions(result);
  keep_references_to_file_functions(result, file.bindings);
  file.truncation = context.truncation();
  file.syntax_errors = syntax_error_regions(root);
  file.annotations = collect_annotations(root, text, kCommentKinds);
  const std::array<TSSymbol, 3> names{symbols.identifier, symbols.property_identifier,
                                      symbols.shorthand_property_identifier};
  // String and regular expression literals are quotes, slashes and fragments; a predefined type is one keyword.
  const std::array<TSSymbol, 3> nameless{symbols.string, symbols.regex, symbols.predefined_type};
  file.names_outside_functions = names_outside_functions(root, text, result.functions, names, nameless);
  result.files.push_back(std::move(file));
  return result;
}

}  // namespace vantrel::ingest::typescript

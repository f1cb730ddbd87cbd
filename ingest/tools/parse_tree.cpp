// Parses one source tree as a build does - manifest, source walk, every file on the parser pool, test filter -
// and prints the record counts. It is the baseline of the whole-build benchmark (bench/scripts/build_vs_parse.sh):
// a build against the parse of the same tree. With --raw every file the build would parse is read and given to
// tree-sitter alone, on the same parser pool, and the tree is dropped unread: the floor of a build, since no
// extraction, resolution, graph or save is done.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "builder/build_entry.hpp"
#include "parsers/grammar.hpp"
#include "parsers/shared/path_text.hpp"
#include "parsers/shared/thread_parser.hpp"

namespace {

using namespace vantrel::ingest;

// The grammar the language's own parser reads a file of `path` with; none for a language without one.
std::optional<Grammar> raw_grammar(std::string_view language, std::string_view path) {
  struct Entry {
    std::string_view language;
    Grammar grammar;
  };
  static constexpr Entry kGrammars[] = {
      {"c", Grammar::C},         {"cpp", Grammar::Cpp},           {"csharp", Grammar::CSharp},
      {"css", Grammar::Css},     {"dart", Grammar::Dart},         {"go", Grammar::Go},
      {"html", Grammar::Html},   {"java", Grammar::Java},         {"javascript", Grammar::JavaScript},
      {"julia", Grammar::Julia}, {"php", Grammar::Php},           {"python", Grammar::Python},
      {"r", Grammar::R},         {"rust", Grammar::Rust},         {"swift", Grammar::Swift},
  };
  if (language == "typescript") {
    const std::optional<std::string_view> extension = path_extension(path);
    return extension && *extension == "tsx" ? Grammar::Tsx : Grammar::TypeScript;
  }
  for (const Entry& entry : kGrammars) {
    if (entry.language == language) return entry.grammar;
  }
  return std::nullopt;
}

// A language's files parsed by tree-sitter only; the table parser lends its name and extensions.
class RawParser final : public LanguageParser {
 public:
  explicit RawParser(std::unique_ptr<LanguageParser> table_parser) : table_parser_(std::move(table_parser)) {}
  std::string_view name() const override { return table_parser_->name(); }
  std::span<const std::string_view> extensions() const override { return table_parser_->extensions(); }
  ParseResult parse_text(const std::filesystem::path& path, const std::filesystem::path&,
                         std::string_view text) const override {
    if (const std::optional<Grammar> grammar = raw_grammar(name(), path.native())) {
      const SyntaxTree tree = parse_with_thread_parser(*grammar, text);
      if (tree) parsed_nodes_ += ts_node_descendant_count(ts_tree_root_node(tree.get()));
    }
    return {};
  }
  static std::atomic<std::size_t> parsed_nodes_;

 private:
  std::unique_ptr<LanguageParser> table_parser_;
};

std::atomic<std::size_t> RawParser::parsed_nodes_{0};

}  // namespace

int main(int argc, char** argv) {
  const bool raw = argc == 3 && std::strcmp(argv[1], "--raw") == 0;
  if (argc != 2 && !raw) {
    std::fprintf(stderr, "usage: parse_tree [--raw] <source directory>\n");
    return 2;
  }
  SourceParseSetup setup;
  if (raw) {
    setup.make_parser = [](std::string_view language) -> std::unique_ptr<LanguageParser> {
      std::unique_ptr<LanguageParser> table_parser = make_table_parser(language);
      if (!table_parser) return nullptr;
      return std::make_unique<RawParser>(std::move(table_parser));
    };
  }
  auto prepared = prepare_code_tree(argv[argc - 1], false, true, std::nullopt, setup);
  if (!prepared) {
    std::fprintf(stderr, "%s\n", prepared.error().c_str());
    return 1;
  }
  if (raw) {
    std::printf("syntax nodes %zu\n", RawParser::parsed_nodes_.load());
    return 0;
  }
  const ParseResult& result = prepared->result;
  std::printf("files %zu functions %zu classes %zu\n", result.files.size(), result.functions.size(),
              result.classes.size());
  return 0;
}

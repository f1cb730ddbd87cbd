/*
 * Walks a parsed style sheet once and appends what it finds to the caller's result and file
 * records. A stack of frames decides what each visited node means: in the sheet or a block, rule
 * sets and imports are recorded and at-rules entered, while in an at-rule only its first block is.
 * Rule sets and imports are read by their own helpers and not descended into, so the stack grows
 * only with at-rules and their blocks.
 */
#include "parsers/css/css_walk.hpp"

#include <optional>
#include <string>
#include <vector>

#include "parsers/css/css_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/slug.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"
#include "parsers/shared/white_space_runs.hpp"

namespace vantrel::ingest::css {
namespace {

constexpr std::size_t kSlugChars = 80;
constexpr std::size_t kValuePreviewChars = 100;

struct SheetContext {
  const CssSymbols& k;
  std::string_view source;
  ParseResult& result;
  ParsedFile& file;
};

bool is_kind(TSNode node, TSSymbol symbol) { return ts_node_symbol(node) == symbol; }

void record_custom_properties(const SheetContext& c, TSNode block) {
  for_each_child(block, [&](TSNode declaration) {
    if (!is_kind(declaration, c.k.declaration)) return;
    const TSNode property = first_child_of(declaration, c.k.property_name);
    if (ts_node_is_null(property)) return;
    const std::string_view name = node_text(property, c.source);
    // Ordinary properties such as `color` share the declaration kind and are dropped here; only
    // names starting with `--` are kept.
    if (name.size() < 2 || !name.starts_with("--")) return;
    ParsedConstant constant;
    constant.name = std::string(name);
    constant.qualified_name = c.file.path + ":custom_property:" + constant.name;
    constant.kind = "css_custom_property";
    // The preview is the whole declaration, name included, cut to its first 100 characters before
    // trimming, so it can end up shorter.
    constant.value_preview =
        std::string(trim_unicode_space(utf8_first_chars(node_text(declaration, c.source), kValuePreviewChars)));
    constant.visibility = "public";
    constant.file_path = c.file.path;
    constant.line_number = ts_node_start_point(declaration).row + 1;
    c.result.constants.push_back(std::move(constant));
  });
}

void record_rule_set(const SheetContext& c, TSNode rule_set) {
  const TSNode selectors = first_child_of(rule_set, c.k.selectors);
  if (ts_node_is_null(selectors)) return;
  std::string name = collapse_white_space(node_text(selectors, c.source));
  if (name.empty()) return;
  const TSPoint start = ts_node_start_point(rule_set);
  ParsedSelector selector;
  // Line and column keep repeated selectors apart: a rule set at row 4, column 2 of `a.css` gets
  // `a.css:5:3:` and then the slug. The slug must be taken before `name` is moved from below.
  selector.qualified_name = c.file.path + ":" + std::to_string(start.row + 1) + ":" +
                            std::to_string(start.column + 1) + ":" + slug_of(name, kSlugChars);
  selector.name = std::move(name);
  selector.kind = "rule";
  selector.file_path = c.file.path;
  selector.line_number = start.row + 1;
  selector.end_line = ts_node_end_point(rule_set).row + 1;
  c.result.selectors.push_back(std::move(selector));
  const TSNode block = first_child_of(rule_set, c.k.block);
  if (!ts_node_is_null(block)) record_custom_properties(c, block);
}

// The target of `url(...)`: its first quoted or plain argument, else a string directly inside the call.
std::optional<TSNode> url_target(const SheetContext& c, TSNode call) {
  std::optional<TSNode> target;
  for_each_child(call, [&](TSNode child) {
    if (!is_kind(child, c.k.arguments)) return true;
    for_each_child(child, [&](TSNode argument) {
      if (is_kind(argument, c.k.string_value) || is_kind(argument, c.k.plain_value)) target = argument;
      return !target.has_value();
    });
    return !target.has_value();
  });
  if (!target) {
    const TSNode direct = first_child_of(call, c.k.string_value);
    if (!ts_node_is_null(direct)) target = direct;
  }
  return target;
}

void record_import(const SheetContext& c, TSNode statement) {
  std::optional<TSNode> target;
  for_each_child(statement, [&](TSNode child) {
    if (is_kind(child, c.k.string_value)) {
      target = child;
    } else if (is_kind(child, c.k.call_expression)) {
      // A call that yields no target leaves this empty, so the search goes on to the statement's
      // next child.
      target = url_target(c, child);
    }
    return !target.has_value();
  });
  if (target) c.file.imports.emplace_back(strip_css_quotes(node_text(*target, c.source)));
}

// What the walk has entered: the sheet or a block, whose rule sets count, or an at-rule, of which only the
// first block is entered.
struct Frame {
  bool at_rule = false;
  bool block_taken = false;
};

}  // namespace

std::string_view strip_css_quotes(std::string_view text) {
  text = trim_unicode_space(text);
  // The length check keeps a lone quote from matching itself as both ends; `"a.css"` becomes
  // `a.css`, and `""` becomes empty.
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

void walk_css_sheet(TSNode sheet, std::string_view source, ParseResult& result, ParsedFile& file) {
  const SheetContext c{CssSymbols::get(), source, result, file};
  // At-rules nest to any depth in hostile sheets; the walk keeps its own stack rather than the thread's.
  std::vector<Frame> frames;
  const auto enter = [&](TSNode node) {
    // The stack is empty only for the sheet itself, whose frame stays until the walk ends.
    if (frames.empty()) {
      frames.push_back(Frame{});
      return true;
    }
    if (!ts_node_is_named(node)) return false;
    Frame& parent = frames.back();
    if (parent.at_rule) {
      if (!is_kind(node, c.k.block) || parent.block_taken) return false;
      // Set before the push below, which may reallocate the vector and leave `parent` dangling.
      parent.block_taken = true;
      frames.push_back(Frame{});
      return true;
    }
    if (is_kind(node, c.k.rule_set)) {
      record_rule_set(c, node);
    } else if (is_kind(node, c.k.import_statement)) {
      record_import(c, node);
    } else if (is_kind(node, c.k.media_statement) || is_kind(node, c.k.at_rule)) {
      Frame at_rule;
      at_rule.at_rule = true;
      frames.push_back(at_rule);
      return true;
    }
    // No frame was pushed for this node, so its subtree must not be entered.
    return false;
  };
  // Each `true` from `enter` pushed exactly one frame, so one pop on leaving a node restores its
  // parent's.
  walk_subtree(sheet, enter, [&](TSNode) { frames.pop_back(); });
}

}  // namespace vantrel::ingest::css

/*
 * Turns a parsed HTML tree into records by driving one DocumentWalk through walk_subtree, which
 * calls back on entering and leaving nodes. Entering decides both what is recorded and whether the
 * children are visited. A recorded element goes onto a stack before its children are walked and
 * comes off when it is left, so the top of the stack is the parent for whatever is recorded next.
 * Scripts and links are handled on the spot and their subtrees skipped.
 */
#include "parsers/html/html_walk.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "parsers/html/html_attributes.hpp"
#include "parsers/html/html_element_text.hpp"
#include "parsers/html/html_inline_script.hpp"
#include "parsers/html/html_symbols.hpp"
#include "parsers/shared/node_text.hpp"
#include "parsers/shared/slug.hpp"
#include "parsers/shared/tree_walk.hpp"
#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::html {
namespace {

constexpr std::size_t kSlugChars = 60;

// A recorded element whose subtree the walk is in; its qualified name is the parent of the records below it.
struct OpenRecord {
  // Kept so that leaving can recognise the very node that was pushed, since elements without a
  // record are left too.
  TSNode element;
  std::string qualified_name;
};

class DocumentWalk {
 public:
  DocumentWalk(std::string_view source, ParseResult& result, ParsedFile& file)
      : k_(HtmlSymbols::get()), source_(source), result_(result), file_(file) {}

  // Whether the walk goes on into the node's children.
  bool enter(TSNode node) {
    if (!ts_node_is_named(node)) return false;
    if (is_kind(node, k_.element)) return enter_element(node);
    if (is_kind(node, k_.script_element)) {
      take_script(node);
      return false;
    }
    return !is_kind(node, k_.style_element);
  }

  // Nodes that pushed nothing fail the comparison and leave the stack alone, so pushes and pops
  // stay paired without a flag per node.
  void leave(TSNode node) {
    if (!open_.empty() && ts_node_eq(open_.back().element, node)) open_.pop_back();
  }

 private:
  bool enter_element(TSNode element) {
    const TSNode start_tag = first_child_of(element, k_.start_tag);
    // Without a start tag there is no tag name or attribute to record, but the children may still
    // hold elements that count.
    if (ts_node_is_null(start_tag)) return true;
    const TSNode tag_name = first_child_of(start_tag, k_.tag_name);
    const std::string tag = ts_node_is_null(tag_name) ? std::string() : std::string(node_text(tag_name, source_));
    const std::vector<HtmlAttribute> attributes = html_attributes(k_, start_tag, source_);
    if (equals_ignoring_ascii_case(tag, "link")) {
      take_link(attributes);
      // Returning here means a link gets no element record, even when it carries an id.
      return false;
    }
    std::optional<ParsedElement> record = element_record(element, tag, attributes);
    // An unrecorded element is still entered; its descendants then take the nearest recorded
    // ancestor as parent.
    if (!record) return true;
    // The name is copied here because the next line moves the record away. The push also has to
    // follow element_record, which reads the stack's top as the parent; pushed earlier, the
    // element would be its own parent.
    open_.push_back(OpenRecord{element, record->qualified_name});
    result_.elements.push_back(std::move(*record));
    return true;
  }

  std::optional<ParsedElement> element_record(TSNode element, const std::string& tag,
                                              const std::vector<HtmlAttribute>& attributes) const {
    const TSPoint start = ts_node_start_point(element);
    // Tree-sitter counts rows and columns from zero, so an element at row 4, column 2 gives
    // "5:3:". The position keeps elements with the same tag and slug in one file apart.
    const std::string position = std::to_string(start.row + 1) + ":" + std::to_string(start.column + 1) + ":";
    const std::optional<std::string_view> id = find_attribute(attributes, "id");
    ParsedElement record;
    std::string slug;
    // The order of the cases matters: a heading with an id stays a heading, named by its text
    // while the id only supplies the slug.
    if (is_heading(tag)) {
      std::string collected;
      collect_element_text(k_, element, source_, collected);
      record.kind = "heading";
      record.name = heading_name(collected);
      slug = slug_of(id ? *id : std::string_view(record.name), kSlugChars);
      record.qualified_name = file_.path + ":" + tag + ":" + position + slug;
    } else if (equals_ignoring_ascii_case(tag, "form")) {
      const std::optional<std::string_view> action = find_attribute(attributes, "action");
      // This ends the choice for forms: one without an action gets no record, even if it has an
      // id.
      if (!action) return std::nullopt;
      record.kind = "form";
      record.name = std::string(*action);
      record.action = record.name;
      if (auto method = find_attribute(attributes, "method")) record.method = std::string(*method);
      record.qualified_name = file_.path + ":form:" + position + slug_of(*action, kSlugChars);
    } else if (id) {
      record.kind = "section";
      record.name = std::string(*id);
      record.qualified_name = file_.path + ":" + tag + ":" + position + slug_of(*id, kSlugChars);
    } else {
      return std::nullopt;
    }
    record.tag = tag;
    record.file_path = file_.path;
    if (id) record.html_id = std::string(*id);
    if (!open_.empty()) record.parent = open_.back().qualified_name;
    record.line_number = start.row + 1;
    record.end_line = ts_node_end_point(element).row + 1;
    return record;
  }

  static bool is_heading(std::string_view tag) {
    // The length is tested first so that both indexes are valid; "hr" has the right length but
    // fails on its second character.
    return tag.size() == 2 && (tag[0] == 'h' || tag[0] == 'H') && tag[1] >= '1' && tag[1] <= '6';
  }

  void take_link(const std::vector<HtmlAttribute>& attributes) {
    const std::optional<std::string_view> rel = find_attribute(attributes, "rel");
    const std::optional<std::string_view> href = find_attribute(attributes, "href");
    if (rel && equals_ignoring_ascii_case(*rel, "stylesheet") && href && !href->empty()) {
      file_.imports.emplace_back(*href);
    }
  }

  void take_script(TSNode script) {
    const TSNode start_tag = first_child_of(script, k_.start_tag);
    if (ts_node_is_null(start_tag)) return;
    const std::vector<HtmlAttribute> attributes = html_attributes(k_, start_tag, source_);
    // The mere presence of src decides: with an empty src nothing is imported, and the element's
    // inline text is still ignored.
    if (const std::optional<std::string_view> src = find_attribute(attributes, "src")) {
      if (!src->empty()) file_.imports.emplace_back(*src);
      return;
    }
    const TSNode raw = first_child_of(script, k_.raw_text);
    if (ts_node_is_null(raw)) return;
    const std::string_view text = node_text(raw, source_);
    if (trim_unicode_space(text).empty()) return;
    // Counted only after the blank check, so numbering starts at 1 and skips blank and external
    // scripts: an external, a blank and a filled script in that order give the filled one number
    // 1.
    ++scripts_;
    take_inline_script(text, file_.path, scripts_, ts_node_start_point(script).row, result_);
  }

  const HtmlSymbols& k_;
  std::string_view source_;
  ParseResult& result_;
  ParsedFile& file_;
  // The recorded elements around the node being walked, outermost first; markup may nest to any depth, so the
  // walk keeps this stack rather than recursing.
  std::vector<OpenRecord> open_;
  std::uint32_t scripts_ = 0;  // non-blank inline scripts met so far
};

}  // namespace

void walk_html_document(TSNode document, std::string_view source, ParseResult& result, ParsedFile& file) {
  DocumentWalk walk(source, result, file);
  walk_subtree(
      document, [&](TSNode node) { return walk.enter(node); }, [&](TSNode node) { walk.leave(node); });
}

}  // namespace vantrel::ingest::html

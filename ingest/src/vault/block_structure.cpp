#include "vault/block_structure.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm-extension_api.h>

#include "parsers/shared/utf8.hpp"

namespace vantrel::ingest::vault {
namespace {

// Byte offsets of the starts of the body's lines, so that the reader's (line, column) positions become offsets.
class LineTable {
 public:
  explicit LineTable(std::string_view body) : size_(body.size()), body_(body) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < body.size(); ++i) {
      if (body[i] == '\n') starts_.push_back(i + 1);
    }
  }

  std::size_t start_of(int line, int column) const {
    if (line < 1) return 0;
    const std::size_t base = starts_[std::min<std::size_t>(static_cast<std::size_t>(line - 1), starts_.size() - 1)];
    return std::min(size_, base + static_cast<std::size_t>(std::max(column, 1) - 1));
  }

  // The end of a line's text, before its line feed (and a carriage return before that).
  std::size_t line_end(int line) const {
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(std::max(line, 1) - 1), starts_.size() - 1);
    std::size_t end = index + 1 < starts_.size() ? starts_[index + 1] : size_;
    if (end > starts_[index] && body_[end - 1] == '\n') --end;
    if (end > starts_[index] && body_[end - 1] == '\r') --end;
    return end;
  }

  // The reader's end column is inclusive; column 0 means "before this line", which ends the previous one.
  std::size_t end_of(int line, int column) const {
    if (line < 1) return 0;
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(line - 1), starts_.size() - 1);
    const std::size_t base = starts_[index];
    if (column <= 0) {
      std::size_t end = base;
      if (end > 0 && body_[end - 1] == '\n') --end;
      if (end > 0 && body_[end - 1] == '\r') --end;
      return end;
    }
    const std::size_t line_end = index + 1 < starts_.size() ? starts_[index + 1] : size_;
    return std::min(line_end, base + static_cast<std::size_t>(column));
  }

 private:
  std::size_t size_;
  std::string_view body_;
  std::vector<std::size_t> starts_;
};

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The title and text of a heading from its source span.
void heading_texts(std::string_view source, NoteHeading& heading) {
  std::string_view text = trim_unicode_space(source);
  if (!text.starts_with('#')) {
    heading.text = heading.title = std::string(trim_unicode_space(first_line(text)));
    return;
  }
  text.remove_prefix(std::min(text.find_first_not_of('#'), text.size()));
  text = trim_unicode_space(text);
  heading.text = std::string(text);
  const std::size_t last = text.find_last_not_of('#');
  if (last == text.size() - 1 || text.empty()) {
    heading.title = std::string(text);
  } else if (last == std::string_view::npos) {
    heading.title.clear();
  } else if (is_ascii_space(text[last]) || unicode_space_length(text, last) > 0) {
    heading.title = std::string(trim_unicode_space(text.substr(0, last + 1)));
  } else {
    heading.title = std::string(text);  // "C#": the '#' belongs to the word
  }
}

std::optional<std::string> fence_language(std::string_view block_source) {
  std::string_view line = first_line(block_source);
  while (!line.empty() && is_ascii_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && (line.front() == '`' || line.front() == '~')) line.remove_prefix(1);
  std::string rest(trim_ascii(line));
  std::erase(rest, '\r');
  const std::string_view view = trim_ascii(rest);
  if (view.empty()) return std::nullopt;
  std::size_t end = 0;
  while (end < view.size() && !is_ascii_space(view[end])) ++end;
  return std::string(view.substr(0, end));
}

struct OpenList {
  ListData data;
  bool is_block = false;
  std::optional<ListItem> item;
  bool item_text_closed = true;
};

class Walker {
 public:
  Walker(std::string_view body, const VaultPatterns& patterns) : body_(body), lines_(body), patterns_(patterns) {}

  BlockStructure run(cmark_node* document) {
    std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document), cmark_iter_free);
    for (cmark_event_type event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
      cmark_node* node = cmark_iter_get_node(iter.get());
      if (event == CMARK_EVENT_ENTER) {
        enter(node);
      } else if (event == CMARK_EVENT_EXIT) {
        leave(node);
      }
    }
    return std::move(out_);
  }

 private:
  Span span_of(cmark_node* node) const {
    if (cut_ && node == cut_->node) return cut_->span;
    Span span;
    if (cut_) {
      span = {cut_->offset_of(cmark_node_get_start_line(node), cmark_node_get_start_column(node), body_.size()),
              cut_->offset_of(cmark_node_get_end_line(node), cmark_node_get_end_column(node) + 1, body_.size())};
    } else {
      span = {lines_.start_of(cmark_node_get_start_line(node), cmark_node_get_start_column(node)),
              lines_.end_of(cmark_node_get_end_line(node), cmark_node_get_end_column(node))};
    }
    if (span.end < span.start) span.end = span.start;
    return span;
  }

  // A table may begin right below a paragraph's lines. The reader then cuts the lines above the header row off
  // into a paragraph of their own that it gives no position, and the table keeps the paragraph's first line and
  // column; the cut paragraph's inline nodes are placed by their line within its text and their byte within
  // that line. The places of its lines are found from the table, each past the container marks before it.
  struct CutParagraph {
    cmark_node* node = nullptr;
    std::vector<std::size_t> line_starts;  // where each line of its text starts in the body
    Span span;
    std::size_t table_start = 0;  // the header row's start

    std::size_t offset_of(int line, int column, std::size_t size) const {
      const auto index = static_cast<std::size_t>(std::clamp(line, 0, static_cast<int>(line_starts.size()) - 1));
      return std::min(size, line_starts[index] + static_cast<std::size_t>(std::max(column, 0)));
    }
  };

  // Where a paragraph line's text starts in its body line: past the container marks before it, which the
  // reader took off. The text ends the line, less the spaces the reader strips from a paragraph's end; a text
  // that is not the line's end (the reader replaced a NUL byte) starts after the marks and indentation.
  std::size_t text_start_in_line(std::size_t line_start, std::size_t line_end, std::string_view piece) const {
    std::string_view line = body_.substr(line_start, line_end > line_start ? line_end - line_start : 0);
    for (int pass = 0; pass < 2; ++pass) {
      if (line.ends_with(piece)) return line_start + line.size() - piece.size();
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    }
    const std::size_t marks = line.find_first_not_of(" \t>");
    return line_start + (marks == std::string_view::npos ? line.size() : marks);
  }

  std::optional<CutParagraph> cut_paragraph(cmark_node* paragraph) const {
    if (cmark_node_get_start_line(paragraph) >= 1) return std::nullopt;
    cmark_node* table = cmark_node_next(paragraph);
    const char* content = cmark_node_get_string_content(paragraph);
    if (table == nullptr || std::strcmp(cmark_node_get_type_string(table), "table") != 0 || content == nullptr ||
        *content == '\0') {
      return std::nullopt;
    }
    const int first = cmark_node_get_start_line(table);
    const int column = cmark_node_get_start_column(table);
    if (first < 1) return std::nullopt;
    CutParagraph cut;
    cut.node = paragraph;
    std::string_view text(content);
    if (text.ends_with('\n')) text.remove_suffix(1);
    int line = first;
    std::size_t last_length = 0;
    for (std::size_t from = 0; from <= text.size(); ++line) {
      std::size_t feed = text.find('\n', from);
      if (feed == std::string_view::npos) feed = text.size();
      const std::string_view piece = text.substr(from, feed - from);
      std::size_t start = lines_.start_of(line, line == first ? column : 1);
      if (line != first) start = text_start_in_line(start, lines_.line_end(line), piece);
      cut.line_starts.push_back(start);
      last_length = piece.size();
      from = feed + 1;
    }
    cut.span = {cut.line_starts.front(), std::min(body_.size(), cut.line_starts.back() + last_length)};
    if (cut.span.end < cut.span.start) cut.span.end = cut.span.start;
    cut.table_start = lines_.start_of(line, column);
    return cut;
  }

  // The reader keeps a paragraph's text after the link reference definitions it opened with, and so does a
  // setext heading, whose text is such a paragraph above its underline; as definitions end at a line's end, the
  // text left starts as many lines before the block's last text line as it holds. The definitions are recorded;
  // the answer is where the text starts (the span's start when nothing was taken off).
  std::size_t record_definitions(cmark_node* block, Span span, int underline_lines) {
    const char* content = cmark_node_get_string_content(block);
    if (content == nullptr) return span.start;
    const std::string_view text(content);
    const auto lines = static_cast<int>(std::ranges::count(text, '\n') + (!text.empty() && !text.ends_with('\n')));
    const int last_line = cmark_node_get_end_line(block) - underline_lines;
    const int first_line = last_line - lines + 1;
    const int start_line = cmark_node_get_start_line(block);
    if (start_line < 1 || first_line <= start_line || first_line > last_line) return span.start;
    const std::size_t text_start = std::max(span.start, lines_.start_of(first_line, 1));
    out_.definitions.push_back({span.start, text_start});
    return text_start;
  }

  void close_item_text() {
    if (lists_.empty() || skipped_lists_ > 0) return;
    lists_.back().item_text_closed = true;
  }

  void grow_item_text(Span span) {
    if (lists_.empty() || skipped_lists_ > 0) return;
    OpenList& list = lists_.back();
    if (!list.item || list.item_text_closed) return;
    if (!list.item->text) {
      list.item->text = span;
    } else {
      list.item->text->end = std::max(list.item->text->end, span.end);
    }
  }

  void push_block(Span span) {
    NoteBlock block;
    block.start = span.start;
    block.end = span.end;
    if (!heading_stack_.empty()) block.heading = heading_stack_.back().second;
    if (!open_blocks_.empty()) block.parent = open_blocks_.back();
    open_blocks_.push_back(out_.blocks.size());
    out_.blocks.push_back(std::move(block));
  }

  NoteBlock& close_block() {
    const std::size_t index = open_blocks_.back();
    open_blocks_.pop_back();
    return out_.blocks[index];
  }

  void enter(cmark_node* node) {
    if (cmark_node_get_type(node) == CMARK_NODE_PARAGRAPH) cut_ = cut_paragraph(node);
    Span span = span_of(node);
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        record_definitions(node, span, 0);
        if (!lists_.empty() && skipped_lists_ == 0 && lists_.back().item && !lists_.back().item_text_closed) {
          lists_.back().item->text = span;
          lists_.back().item_text_closed = true;
        }
        push_block(span);
        return;
      case CMARK_NODE_HEADING: {
        close_item_text();
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        while (!heading_stack_.empty() && heading_stack_.back().first >= level) {
          out_.headings[heading_stack_.back().second].section_end = span.start;
          heading_stack_.pop_back();
        }
        NoteHeading heading;
        Span line = span;
        if (body_.substr(span.start, 1) == "#") {
          // The reader ends an ATX heading at its text; the closing run of '#' belongs to the heading's line.
          std::size_t end = body_.find('\n', span.start);
          if (end == std::string_view::npos) end = body_.size();
          if (end > span.start && body_[end - 1] == '\r') --end;
          line.end = std::max(span.end, end);
        } else {
          // A setext heading begins at its text: definitions above it, in its span, are no part of it.
          line.start = record_definitions(node, span, 1);
        }
        heading_texts(body_.substr(line.start, line.end - line.start), heading);
        for (const auto& [open_level, index] : heading_stack_) heading.path.push_back(out_.headings[index].title);
        heading.path.push_back(heading.title);
        heading.start = line.start;
        heading.line_end = heading.content_start = line.end;
        heading.section_end = body_.size();
        heading.level = level;
        heading_stack_.emplace_back(level, out_.headings.size());
        out_.headings.push_back(std::move(heading));
        in_heading_ = true;
        return;
      }
      case CMARK_NODE_BLOCK_QUOTE:
        close_item_text();
        push_block(span);
        return;
      case CMARK_NODE_HTML_BLOCK:
      case CMARK_NODE_CODE_BLOCK:
        // Leaf blocks: the reader's walk gives them no end event, so their kind is settled here.
        close_item_text();
        push_block(span);
        settle_leaf(node);
        return;
      case CMARK_NODE_THEMATIC_BREAK:
        close_item_text();
        return;
      case CMARK_NODE_LIST: {
        close_item_text();
        if (skipped_lists_ > 0 || lists_.size() >= kMaxListNesting) {
          if (skipped_lists_++ == 0) {
            out_.warnings.push_back("lists nested deeper than " + std::to_string(kMaxListNesting) +
                                    " levels are read as prose");
          }
          return;
        }
        OpenList list;
        list.is_block = lists_.empty();
        list.data.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
        if (list.data.ordered) list.data.start_number = static_cast<unsigned>(std::max(cmark_node_get_list_start(node), 0));
        if (list.is_block) push_block(span);
        lists_.push_back(std::move(list));
        return;
      }
      case CMARK_NODE_ITEM:
        if (skipped_lists_ > 0 || lists_.empty()) return;
        lists_.back().item = ListItem{span.start, span.end, std::nullopt, {}};
        lists_.back().item_text_closed = false;
        return;
      case CMARK_NODE_CODE: {
        Span code = span;
        // The reader places a code span at its content; the span of record covers the backquotes around it.
        std::size_t start = code.start;
        while (start > 0 && body_[start - 1] == ' ') --start;
        if (start > 0 && body_[start - 1] == '`') {
          while (start > 0 && body_[start - 1] == '`') --start;
          code.start = start;
        }
        std::size_t end = code.end;
        while (end < body_.size() && body_[end] == ' ') ++end;
        if (end < body_.size() && body_[end] == '`') {
          while (end < body_.size() && body_[end] == '`') ++end;
          code.end = end;
        }
        out_.code_spans.push_back(code);
        grow_item_text(code);
        return;
      }
      default:
        break;
    }
    const char* type = cmark_node_get_type_string(node);
    if (std::strcmp(type, "table") == 0) {
      if (table_start_) span.start = std::min(std::max(span.start, *table_start_), span.end);
      table_start_.reset();
      close_item_text();
      table_ = TableData{};
      push_block(span);
    } else if (std::strcmp(type, "table_header") == 0 || std::strcmp(type, "table_row") == 0) {
      row_.clear();
    } else if (std::strcmp(type, "table_cell") == 0) {
      std::string_view cell = body_.substr(span.start, span.end - span.start);
      std::size_t lead = 0;
      while (lead < cell.size() && is_ascii_space(cell[lead])) ++lead;
      const std::string_view text = trim_ascii(cell);
      row_.push_back(TableCell{std::string(text), span.start + lead, span.start + lead + text.size()});
    } else if (cmark_node_get_type(node) != CMARK_NODE_DOCUMENT) {
      grow_item_text(span);
    }
  }

  void leave(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_PARAGRAPH:
        close_block().kind = BlockKind::Paragraph;
        if (cut_) table_start_ = cut_->table_start;
        cut_.reset();
        return;
      case CMARK_NODE_HEADING:
        in_heading_ = false;
        return;
      case CMARK_NODE_BLOCK_QUOTE: {
        NoteBlock& block = close_block();
        const std::string_view source = body_.substr(block.start, block.end - block.start);
        const std::string_view line = first_line(source);
        re2::StringPiece kind, fold, title;
        if (RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), patterns_.callout(), &kind, &fold, &title)) {
          CalloutData callout;
          callout.callout_kind = std::string(kind);
          for (char& c : callout.callout_kind) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
          if (!fold.empty()) callout.fold = fold[0];
          const std::string_view trimmed = trim_unicode_space(std::string_view(title.data(), title.size()));
          if (!trimmed.empty()) callout.title = std::string(trimmed);
          const std::size_t feed = source.find('\n');
          callout.body_start = feed == std::string_view::npos ? block.end : block.start + feed + 1;
          callout.body_end = block.end;
          block.kind = BlockKind::Callout;
          block.data = std::move(callout);
        } else {
          block.kind = BlockKind::Quotation;
        }
        return;
      }
      case CMARK_NODE_LIST: {
        if (skipped_lists_ > 0) {
          --skipped_lists_;
          return;
        }
        if (lists_.empty()) return;
        OpenList list = std::move(lists_.back());
        lists_.pop_back();
        if (list.is_block) {
          NoteBlock& block = close_block();
          block.kind = BlockKind::List;
          block.data = std::move(list.data);
        } else if (!lists_.empty() && lists_.back().item) {
          lists_.back().item->sublists.push_back(std::move(list.data));
        }
        return;
      }
      case CMARK_NODE_ITEM:
        if (skipped_lists_ > 0 || lists_.empty() || !lists_.back().item) return;
        lists_.back().data.items.push_back(std::move(*lists_.back().item));
        lists_.back().item.reset();
        lists_.back().item_text_closed = true;
        return;
      default:
        break;
    }
    const char* type = cmark_node_get_type_string(node);
    if (std::strcmp(type, "table_header") == 0) {
      table_.header = std::move(row_);
      row_.clear();
    } else if (std::strcmp(type, "table_row") == 0) {
      table_.rows.push_back(std::move(row_));
      row_.clear();
    } else if (std::strcmp(type, "table") == 0) {
      NoteBlock& block = close_block();
      block.kind = BlockKind::Table;
      block.data = std::move(table_);
      table_ = TableData{};
    }
  }

  void settle_leaf(cmark_node* node) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_HTML_BLOCK: {
        NoteBlock& block = close_block();
        block.kind = BlockKind::HtmlBlock;
        // The reader gives an HTML block no end position; its literal has one line per source line.
        const char* literal = cmark_node_get_literal(node);
        const std::string_view text = literal != nullptr ? std::string_view(literal) : std::string_view();
        const auto feeds = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        const int last_line = cmark_node_get_start_line(node) + std::max(feeds - (text.ends_with('\n') ? 1 : 0), 0);
        block.end = std::max(block.start, lines_.line_end(last_line));
        return;
      }
      case CMARK_NODE_CODE_BLOCK: {
        NoteBlock& block = close_block();
        int fence_length = 0;
        int fence_offset = 0;
        char fence_char = 0;
        if (cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence_char) != 0) {
          const std::string_view source = body_.substr(block.start, block.end - block.start);
          FencedCodeData code;
          code.lang = fence_language(source);
          code.code_start = code.code_end = block.end;
          const char* literal = cmark_node_get_literal(node);
          const std::size_t feed = source.find('\n');
          if (literal != nullptr && *literal != '\0' && feed != std::string_view::npos) {
            code.code_start = block.start + feed + 1;
            // The body runs to the closing fence line, or to the block's end when the fence is never closed. The
            // reader's literal cannot give the length: it has the fence's indentation taken off every line.
            std::string_view rest = source.substr(feed + 1);
            while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.remove_suffix(1);
            const std::size_t last_feed = rest.rfind('\n');
            const std::size_t last_start = last_feed == std::string_view::npos ? 0 : last_feed + 1;
            const std::string_view last = trim_ascii(rest.substr(last_start));
            const bool closing = last.size() >= static_cast<std::size_t>(fence_length) &&
                                 last.find_first_not_of(fence_char) == std::string_view::npos;
            code.code_end = closing ? code.code_start + last_start : block.end;
            code.code_end = std::max(code.code_end, code.code_start);
            if (code.code_end > code.code_start && body_[code.code_end - 1] == '\n') --code.code_end;
          }
          block.kind = BlockKind::FencedCode;
          block.data = std::move(code);
        } else {
          block.kind = BlockKind::IndentedCode;
        }
        return;
      }
      default:
        return;
    }
  }

  std::string_view body_;
  LineTable lines_;
  const VaultPatterns& patterns_;
  BlockStructure out_;
  std::vector<std::pair<int, std::size_t>> heading_stack_;  // (level, heading index)
  std::vector<std::size_t> open_blocks_;
  std::vector<OpenList> lists_;
  std::size_t skipped_lists_ = 0;
  TableData table_;
  std::vector<TableCell> row_;
  bool in_heading_ = false;
  std::optional<CutParagraph> cut_;         // the cut paragraph being walked
  std::optional<std::size_t> table_start_;  // the header row of the table right after a cut paragraph
};

}  // namespace

BlockStructure parse_note_blocks(std::string_view body, const VaultPatterns& patterns) {
  // Registration fills the reader's own table of extensions; it is idempotent and guarded by the library.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_SOURCEPOS),
                                                                      cmark_parser_free);
  if (cmark_syntax_extension* table = cmark_find_syntax_extension("table")) {
    cmark_parser_attach_syntax_extension(parser.get(), table);
  }
  cmark_parser_feed(parser.get(), body.data(), body.size());
  std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(cmark_parser_finish(parser.get()), cmark_node_free);
  if (!document) return {};
  return Walker(body, patterns).run(document.get());
}

void assign_sections(BlockStructure& structure, std::size_t body_length) {
  auto& headings = structure.headings;
  std::ranges::stable_sort(headings, {}, &NoteHeading::start);
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < headings.size(); ++i) {
    while (!open.empty() && headings[open.back()].level >= headings[i].level) {
      headings[open.back()].section_end = headings[i].start;
      open.pop_back();
    }
    headings[i].path.clear();
    for (std::size_t index : open) headings[i].path.push_back(headings[index].title);
    headings[i].path.push_back(headings[i].title);
    headings[i].section_end = body_length;
    open.push_back(i);
  }
  for (NoteBlock& block : structure.blocks) {
    block.heading.reset();
    const auto after = std::ranges::upper_bound(headings, block.start, {}, &NoteHeading::start);
    if (after != headings.begin()) block.heading = static_cast<std::size_t>(after - headings.begin() - 1);
  }
}

void list_item_bounds(const ListData& list, std::vector<std::size_t>& offsets) {
  // Iterative: the nesting is bounded, but an explicit stack keeps the walk's depth off the call stack.
  std::vector<const ListData*> pending{&list};
  while (!pending.empty()) {
    const ListData* current = pending.back();
    pending.pop_back();
    for (const ListItem& item : current->items) {
      offsets.push_back(item.start);
      offsets.push_back(item.end);
      for (const ListData& sub : item.sublists) pending.push_back(&sub);
    }
  }
}

std::string label_for_target(const std::map<std::string, std::string>& labels, const std::string& name) {
  const auto found = labels.find(name);
  return found == labels.end() ? std::string("Concept") : found->second;
}

std::pair<std::string, bool> unique_key_with_tilde(std::map<std::string, std::size_t>& counts, const std::string& key) {
  const std::size_t uses = ++counts[key];
  if (uses == 1) return {key, false};
  return {key + "~" + std::to_string(uses), true};
}

}  // namespace vantrel::ingest::vault

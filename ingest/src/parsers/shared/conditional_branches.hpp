#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest {

// Reading C, C++ and C# sources one preprocessor branch at a time. The grammars take `#if` ... `#endif` as
// written, both branches at once; where the branches only make sense apart (an `#else` that repeats a function
// head, a conditional that opens a brace in each branch) the grammar gives up on the rest of the region. A
// branch copy keeps one branch of every conditional and blanks the directive lines and every other branch: each
// byte but a line break turns into a space, so offsets and line numbers stay those of the source and names can
// be read from the source itself. `#region` and every other directive stay as written.
struct BranchCopy {
  std::string text;
  // Indexed by 0-based line: whether the copy blanked that line (a directive or a branch it did not keep).
  std::vector<bool> blanked_lines;
  // Indexed likewise: whether that line lies in a branch the copy does not keep. A directive of a conditional
  // inside kept branches is blanked but not dropped: the copy reads the text it stands in.
  std::vector<bool> dropped_lines;

  bool blanked(std::size_t line_index) const {
    return line_index < blanked_lines.size() && blanked_lines[line_index];
  }
  bool dropped(std::size_t line_index) const {
    return line_index < dropped_lines.size() && dropped_lines[line_index];
  }
};

// The most branches one conditional of `text` has (`#if` ... `#endif` has one), or 0 when the text has no
// conditional. Copy `n` for n below that keeps every conditional's branch n, or its last branch when it has no
// more than n, so these copies between them read every branch. (An `#if` without `#else` is read in every copy:
// the text it holds is what the grammar reads best, and reading it without costs nothing but lost definitions.)
std::size_t conditional_branch_count(std::string_view text);

// The same for the copies that keep one branch only of the conditionals whose lines, from the `#if` to the
// `#endif`, meet or border one of the spans of `near` (1-based lines), and leave every other conditional as
// written: the copies a reading needs for those lines, which change the text only around them.
std::size_t conditional_branch_count(std::string_view text, const std::vector<LineSpan>& near);

// One conditional of a text, closed by its `#endif`, as byte ranges [start, end) of the text: each of its
// directives, from the `#` to the end of its last line, and each branch's text between them (from the line
// break ending one directive to the `#` of the next). Nested conditionals lie inside their branch's text.
struct ConditionalText {
  std::string_view opening;  // the opening directive's text
  bool has_else = false;
  std::vector<std::pair<std::size_t, std::size_t>> directives;
  std::vector<std::pair<std::size_t, std::size_t>> branches;
};

// The closed conditionals of `text`, in the order they close.
std::vector<ConditionalText> closed_conditionals(std::string_view text);

// The 1-based lines of `text` that hold a conditional directive (`#if` ... `#endif` and the lines they continue
// on), in order.
std::vector<std::uint32_t> conditional_directive_lines(std::string_view text);

// The copy of `text` that keeps branch `branch` of every conditional (see above), nested ones inside a kept
// branch likewise; none when the text has no conditional. An `#endif` without its `#if` is blanked alone; a
// conditional left open runs to the end of the text.
std::optional<BranchCopy> keep_branch(std::string_view text, std::size_t branch);

// The copy that keeps branch `branch` of the conditionals that meet or border `near` (see above); none when no
// conditional does.
std::optional<BranchCopy> keep_branch(std::string_view text, std::size_t branch, const std::vector<LineSpan>& near);

// The copies for `near` above, its conditionals found once for every copy made: a reading that makes several
// copies of a large text reads its lines for the conditionals once, not once a copy.
class BranchCopies {
 public:
  BranchCopies(std::string_view text, const std::vector<LineSpan>& near);
  ~BranchCopies();
  BranchCopies(const BranchCopies&) = delete;
  BranchCopies& operator=(const BranchCopies&) = delete;

  std::size_t branch_count() const;  // conditional_branch_count(text, near)
  std::optional<BranchCopy> keep(std::size_t branch) const;  // keep_branch(text, branch, near)

  struct Found;  // the conditionals found, known to the source file only

 private:
  std::string_view text_;
  std::unique_ptr<Found> found_;
};

}  // namespace vantrel::ingest

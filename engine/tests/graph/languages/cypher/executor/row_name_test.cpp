// A row's names: copying, moving and assigning keep each name's text and how it is held, and a copied name
// never shares its text with the name it was copied from.
#include "graph/languages/cypher/executor/row_name.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessel::graph::languages::cypher::executor {
namespace {

enum class Held { Borrowed, ShortCopy, LongCopy };

struct Kind {
  const char* label;
  Held held;
  std::string text;
};

// One of each way a name is held; the long text does not fit inside the name.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"borrowed", Held::Borrowed, "person"},
      {"empty copy", Held::ShortCopy, ""},
      {"short copy", Held::ShortCopy, "n"},
      {"copy at the inline limit", Held::ShortCopy, std::string(RowName::kInlineCapacity, 'i')},
      {"long copy", Held::LongCopy, std::string(RowName::kInlineCapacity + 1, 'l')},
      {"long copy of a column", Held::LongCopy, "count(DISTINCT friend.name) AS friends"},
  };
  return all;
}

// The table a borrowed name points at: it outlives every name made in a test.
struct Kept {
  std::vector<std::unique_ptr<std::string>> texts;
  RowName make(const Kind& kind) {
    if (kind.held != Held::Borrowed) return RowName(kind.text);
    texts.push_back(std::make_unique<std::string>(kind.text));
    return RowName::borrowed(*texts.back());
  }
};

void expect_holds(const RowName& name, const Kind& kind, const char* step) {
  EXPECT_EQ(name.view(), kind.text) << kind.label << ": " << step;
  EXPECT_EQ(name.borrowed(), kind.held == Held::Borrowed) << kind.label << ": " << step;
  EXPECT_EQ(name.heap_bytes(), kind.held == Held::LongCopy ? kind.text.size() : 0) << kind.label << ": " << step;
}

// A copied text is the copy's own; a borrowed one is the same kept text.
void expect_not_sharing_copied_text(const RowName& copy, const RowName& source, const Kind& kind) {
  if (kind.held == Held::Borrowed) {
    EXPECT_EQ(copy.view().data(), source.view().data()) << kind.label;
  } else if (!kind.text.empty()) {
    EXPECT_NE(copy.view().data(), source.view().data()) << kind.label;
  }
}

TEST(RowName, CopiesAndMovesKeepTextAndHolding) {
  for (const Kind& kind : kinds()) {
    Kept kept;
    RowName source = kept.make(kind);
    expect_holds(source, kind, "made");

    RowName copy(source);
    expect_holds(copy, kind, "copy constructed");
    expect_holds(source, kind, "copied from");
    expect_not_sharing_copied_text(copy, source, kind);

    RowName moved(std::move(copy));
    expect_holds(moved, kind, "move constructed");
    copy = RowName("again");  // a moved-from name takes a new text
    EXPECT_EQ(copy.view(), "again") << kind.label;
  }
}

TEST(RowName, AssignsAcrossEveryPairOfKinds) {
  for (const Kind& from : kinds()) {
    for (const Kind& onto : kinds()) {
      Kept kept;
      const RowName source = kept.make(from);

      RowName copied_onto = kept.make(onto);
      copied_onto = source;
      expect_holds(copied_onto, from, onto.label);
      expect_holds(source, from, "assigned from");
      expect_not_sharing_copied_text(copied_onto, source, from);

      RowName moved_source = kept.make(from);
      RowName moved_onto = kept.make(onto);
      moved_onto = std::move(moved_source);
      expect_holds(moved_onto, from, onto.label);
    }
  }
}

TEST(RowName, SelfAssignmentKeepsTheName) {
  for (const Kind& kind : kinds()) {
    Kept kept;
    RowName name = kept.make(kind);
    const RowName& same = name;
    name = same;
    expect_holds(name, kind, "copy assigned to itself");
    RowName& also = name;
    name = std::move(also);
    expect_holds(name, kind, "move assigned to itself");
  }
}

// A row copied out of a row that is then dropped (the source's own texts freed and their memory reused)
// still reads its names.
TEST(RowName, CopyOutlivesItsSourceRow) {
  for (const Kind& kind : kinds()) {
    Kept kept;
    std::optional<std::vector<RowName>> row(std::in_place);
    for (int i = 0; i < 3; ++i) row->push_back(kept.make(kind));
    const std::vector<RowName> copy = *row;
    row.reset();
    const std::vector<std::string> reuse(8, std::string(kind.text.size() + 1, '#'));
    for (const RowName& name : copy) expect_holds(name, kind, "after its source row was dropped");
  }
}

TEST(RowName, ComparesByTextHoweverHeld) {
  const std::string kept = "a much longer name than fits inline";
  const RowName borrowed = RowName::borrowed(kept);
  const RowName copied(kept);
  EXPECT_EQ(borrowed, copied);
  EXPECT_EQ(copied, std::string_view(kept));
  EXPECT_LT(RowName::borrowed("a"), RowName("b"));
  EXPECT_NE(RowName("ab"), RowName::borrowed("abc"));
}

}  // namespace
}  // namespace tessel::graph::languages::cypher::executor

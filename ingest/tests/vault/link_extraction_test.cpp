/*
 * Tests how extract_links turns a stretch of note text into links, attachments and warnings, along
 * with the name, decoding and path helpers around it. A test sets up a VaultConfig and a
 * LinkContext that points to it, then lets extract_links fill a LinkOutput. describe flattens that
 * output into lines that are compared as a whole, so a surplus record fails a test just as a
 * missing one does. The lines are grouped by kind, links first and type warnings last, and not by
 * position in the text.
 */
#include "vault/link_extraction.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/param_names.hpp"
#include "vault/vault_test_support.hpp"

namespace vantrel::ingest::vault {
namespace {

using test_support::shared_patterns;

// One line per record, so that a case states everything a stretch yields.
std::vector<std::string> describe(const LinkOutput& out) {
  std::vector<std::string> lines;
  for (const NoteLink& link : out.links.items) {
    std::string line = "link " + link.target + " " + link.rel_type;
    for (const auto& [key, value] : link.properties) line += " " + key + "=" + value;
    if (link.external) line += " external";
    lines.push_back(line);
  }
  // A dash marks an absent text, which keeps it apart from an empty one.
  for (const AttachmentRef& ref : out.attachments) lines.push_back("attachment " + ref.target + " text=" + ref.text.value_or("-"));
  for (const std::string& warning : out.path_warnings.items) lines.push_back("path " + warning);
  for (const std::string& warning : out.type_warnings.items) lines.push_back("type " + warning);
  return lines;
}

struct LinkCase {
  const char* text;
  const char* dialect;  // "okf", "loose", "obsidian", or "structure" (obsidian with a structure declaration)
  // Folder of the note, against which relative Markdown targets are resolved; empty means the
  // vault root.
  const char* folder;
  std::vector<std::string> expected;
};
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.dialect; }

class ExtractLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ExtractLinks, YieldsTheRecordsOfTheStretch) {
  const std::string dialect = GetParam().dialect;
  // "structure" is not a dialect name, so it is handled before the lookup. The lookup result is
  // dereferenced unchecked, which means a case may use only names that the lookup knows.
  VaultConfig config = vault_build_options(
      dialect == "structure" ? VaultDialect::obsidian : *vault_dialect_from_name(dialect));
  // Even an empty structure section changes the output: [[Other.md.md#Sec|Shown]] then gains
  // label=Shown.
  if (dialect == "structure") config.structure = StructureSection{};
  LinkContext context;
  context.folder = GetParam().folder;
  // The context keeps a pointer, so config has to live until extract_links returns.
  context.config = &config;
  LinkOutput out;
  const std::string text = GetParam().text;
  // Scan text and source are the same here because nothing is blanked out.
  extract_links(context, shared_patterns(), text, text, out);
  EXPECT_EQ(describe(out), GetParam().expected);
}

// Shared ending of the type warnings. It opens with the backtick that closes the quoted link, and
// the escaped bytes are an em dash in UTF-8.
const std::string kWarnTail =
    "`: a link type holds no whitespace and must normalise to a name that does not start with a digit \xE2\x80\x94 the "
    "brace is left as prose";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractLinks,
    ::testing::Values(
        LinkCase{"[[Note]] [x](Note.md)", "okf", "d", {"link d/Note LINKS_TO"}},
        LinkCase{"[[Note]]", "loose", "", {"link Note LINKS_TO"}},
        LinkCase{"[x](sub/../Other.md)", "loose", "a/b", {"link a/b/Other LINKS_TO"}},
        LinkCase{"[x](../../../Other.md)", "loose", "a", {"link Other LINKS_TO"}},
        LinkCase{"[x](/x/y.md)", "loose", "a/b", {"link x/y LINKS_TO"}},
        LinkCase{"[x](Note.MD)", "obsidian", "", {}},
        LinkCase{"[x](#intro) [[#intro]]", "obsidian", "", {}},
        LinkCase{"[x](https://e.org/a#b)", "obsidian", "", {"link https://e.org/a#b LINKS_TO anchor=b external"}},
        LinkCase{"[x](My%20Note.md)", "loose", "f", {"link f/My Note LINKS_TO"}},
        LinkCase{"[x](plan.pdf \"Plan\")", "obsidian", "", {"attachment plan.pdf text=x"}},
        LinkCase{"![](img/a.png)", "obsidian", "", {"attachment img/a.png text=-"}},
        LinkCase{"[![logo](logo.png)](Home.md)", "obsidian", "", {"link Home LINKS_TO", "attachment logo.png text=logo"}},
        LinkCase{"[x](Other.md \"DEPENDS_ON\")", "loose", "", {"link Other DEPENDS_ON"}},
        LinkCase{"[x](Other.md \"Depends on\")", "loose", "", {"link Other LINKS_TO"}},
        LinkCase{"[[Other.md.md#Sec|Shown]]", "structure", "", {"link Other LINKS_TO anchor=Sec label=Shown"}},
        LinkCase{"[[Other.md.md#Sec|Shown]]", "obsidian", "", {"link Other LINKS_TO anchor=Sec"}},
        LinkCase{"[[A]]{depends on}", "obsidian", "", {"link A LINKS_TO", "type `[[A]]{depends on}" + kWarnTail}},
        LinkCase{"[[A]]{depends-on}", "obsidian", "", {"link A DEPENDS_ON"}},
        LinkCase{"[[A]]{2nd}", "obsidian", "", {"link A LINKS_TO", "type `[[A]]{2nd}" + kWarnTail}},
        LinkCase{"[[A]]{x\n}", "obsidian", "", {"link A LINKS_TO"}},
        LinkCase{"[[A]]{über}", "obsidian", "", {"link A ÜBER"}},
        LinkCase{"![[Other]] ![[pic.png|Caption]] [[pic.png]]", "obsidian", "",
                 {"link Other EMBEDS", "link pic.png LINKS_TO", "attachment pic.png text=Caption"}},
        LinkCase{"[[Same]] and [[Same]] ![a](p.png) ![a](p.png)", "obsidian", "",
                 {"link Same LINKS_TO", "attachment p.png text=a", "attachment p.png text=a"}},
        LinkCase{"[[C:/x]]", "obsidian", "", {"link C:/x LINKS_TO", "path `C:/x` is an absolute filesystem path"}},
        LinkCase{"[x](../../y.png)", "obsidian", "a",
                 {"attachment ../../y.png text=x", "path `../../y.png` escapes the vault root"}},
        LinkCase{"[[../../../etc/passwd]]", "obsidian", "a",
                 {"link ../../../etc/passwd LINKS_TO", "path `../../../etc/passwd` escapes the vault root"}},
        LinkCase{"[x](mailto:a@b.org) [y](ftp://h/f.md)", "obsidian", "", {}}),
    [](const auto& info) { return tessel::test_support::gtest_name("c" + std::to_string(info.index) + "_" + info.param.dialect + "_" + info.param.text); });

TEST(ExtractLinks, MatchesAreReadInScanTextAndCapturedFromTheSource) {
  // A code span blanked in the scan text hides its link; the link beside it keeps its source spelling.
  const std::string source = "`[[Hidden]]` [[Shown]]";
  // The copy keeps the length of the source, so an offset found in scan points at the same byte in
  // source.
  std::string scan = source;
  // The first 12 bytes are the code span: two backticks, four brackets and the six letters of
  // Hidden. Brackets are replaced one for one, since removing them would shift the offsets after
  // them.
  for (std::size_t i = 0; i < 12; ++i) {
    if (scan[i] == '[' || scan[i] == ']') scan[i] = '\0';
  }
  VaultConfig config = vault_build_options(VaultDialect::loose);
  LinkContext context;
  context.config = &config;
  // Takes the place of LINKS_TO for a link that names no type itself.
  context.rel_type = "REFERENCES";
  LinkOutput out;
  extract_links(context, shared_patterns(), scan, source, out);
  EXPECT_EQ(describe(out), (std::vector<std::string>{"link Shown REFERENCES"}));
}

TEST(ExtractLinks, AHostileLineOfBracketsIsScannedOnce) {
  // Nested brackets without a closing ")" make a backtracking engine explore every split of the line.
  std::string line;
  // Six bytes repeated 200000 times make 1.2 million. Work that grows with the square of the
  // length would need over a million million steps, so a slow scan shows up as a test that does
  // not finish. No time is measured.
  for (int i = 0; i < 200000; ++i) line += "[![a](";
  line += "[[x]]";
  VaultConfig config = vault_build_options(VaultDialect::obsidian);
  LinkContext context;
  context.config = &config;
  LinkOutput out;
  extract_links(context, shared_patterns(), line, line, out);
  // The link after the long run must still be found, so giving up on the line would fail too.
  EXPECT_EQ(describe(out), (std::vector<std::string>{"link x LINKS_TO"}));
}

struct HelperCase {
  const char* input;
  const char* expected;
};
void PrintTo(const HelperCase& c, std::ostream* os) { *os << c.input; }

class UpperSnake : public ::testing::TestWithParam<HelperCase> {};
TEST_P(UpperSnake, KeepsLettersAndDigitsJoinedByOneUnderscore) {
  EXPECT_EQ(upper_snake_name(GetParam().input), GetParam().expected);
}
// The run " -- " becomes one underscore, and separators at either end vanish, so "---" leaves an
// empty name. The sharp s becomes two letters when uppercased. The index in the test name keeps
// names distinct even where inputs consist of punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, UpperSnake,
                         ::testing::Values(HelperCase{"see_also", "SEE_ALSO"}, HelperCase{"  depends -- on  ", "DEPENDS_ON"},
                                           HelperCase{"straße", "STRASSE"}, HelperCase{"---", ""},
                                           HelperCase{"v2 api", "V2_API"}),
                         [](const auto& info) { return tessel::test_support::gtest_name("c" + std::to_string(info.index) + "_" + info.param.input); });

class PercentDecode : public ::testing::TestWithParam<HelperCase> {};
TEST_P(PercentDecode, DecodesOnlyWhatGivesValidText) {
  EXPECT_EQ(percent_decode_link(GetParam().input), GetParam().expected);
}
// %C3%BC decodes to the two UTF-8 bytes of ü. %FF stays as written because that byte cannot occur
// in UTF-8, and so do escapes that are cut short or not hexadecimal.
INSTANTIATE_TEST_SUITE_P(Cases, PercentDecode,
                         ::testing::Values(HelperCase{"My%20Note.md", "My Note.md"}, HelperCase{"a%2", "a%2"},
                                           HelperCase{"%C3%BC", "\xC3\xBC"}, HelperCase{"%FF", "%FF"},
                                           HelperCase{"%zz", "%zz"}, HelperCase{"100%", "100%"}),
                         [](const auto& info) { return tessel::test_support::gtest_name("c" + std::to_string(info.index) + "_" + info.param.input); });

TEST(LinkPaths, AbsoluteFormsAndEscapes) {
  // A drive letter needs a slash or backslash after it and a tilde must stand alone or before a
  // slash, so C: and ~x are relative. The file scheme matches in any case.
  for (const char* absolute : {"C:/x", "c:\\x", "\\share", "~", "~/notes", "FILE:///etc"}) {
    EXPECT_TRUE(is_absolute_link_path(absolute)) << absolute;
  }
  for (const char* relative : {"C:", "~x", "notes/a", "/rooted", "fil"}) EXPECT_FALSE(is_absolute_link_path(relative)) << relative;
  UniqueTexts warnings;
  // One step up from folder a reaches the vault root without leaving it, so no warning is added.
  check_link_path(warnings, "../x", "a");
  // A leading slash starts at the root whatever the folder, so the first .. already escapes. The
  // repeated call adds nothing because UniqueTexts keeps a text once.
  check_link_path(warnings, "/../x", "a/b");
  check_link_path(warnings, "/../x", "a/b");
  // Backslashes separate steps too: two steps up from a folder one level deep leave the vault. The
  // warning quotes the path as written.
  check_link_path(warnings, "..\\..\\x", "a");
  EXPECT_EQ(warnings.items, (std::vector<std::string>{"`/../x` escapes the vault root", "`..\\..\\x` escapes the vault root"}));
}

}  // namespace
}  // namespace vantrel::ingest::vault

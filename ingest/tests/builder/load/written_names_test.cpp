#include "builder/load/written_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::ingest::load {
namespace {

ParsedFunction writer(std::string qualified_name, std::string name, std::vector<std::string> calls) {
  ParsedFunction f;
  f.qualified_name = std::move(qualified_name);
  f.name = std::move(name);
  for (std::string& call : calls) f.calls.emplace_back(std::move(call), 1);
  return f;
}

// Functions far apart in the list, so that a small range puts the sites writing one name into different
// ranges: whether a name is written for a function must not depend on how the list is cut.
struct Case {
  const char* what;
  std::size_t function;
  bool written;
};

class WrittenNamesCut : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WrittenNamesCut, AnswersDoNotDependOnTheRanges) {
  std::vector<ParsedFunction> functions{
      writer("m.a", "a", {"a", "x.b"}),       // calls itself, and b
      writer("m.c", "k", {"k"}),              // calls itself; e and f write its name as well
      writer("n.c", "d", {}),                 // no call site; a reference below
      writer("m.b", "b", {"b"}),              // only itself here, but a writes b too
      writer("m.e", "e", {"y.d", "k"}),       // writes d once
      writer("m.f", "f", {"f", "pkg::f", "k"}),  // writes itself twice
      writer("m.a", "a", {"a"}),              // a second record of m.a writing a again: still only m.a
      writer("m.x", "c", {}),                 // code outside every function writes c
      writer("m.g", "g", {"f"}),              // a second writer of f, in a later range
  };
  functions[2].function_refs.push_back(FunctionRef{"e", 2});  // a reference counts as a site
  std::vector<ParsedFile> files(1);
  files[0].names_outside_functions = {"c"};

  const WrittenNames names(functions, files, 4, GetParam());
  const Case cases[] = {
      {"a: only its own records write it", 0, false},
      {"k: e and f write it beside its own call", 1, true},
      {"d: e writes it", 2, true},
      {"b: a writes it besides b itself", 3, true},
      {"e: d's reference writes it", 4, true},
      {"f: g in another range writes it too", 5, true},
      {"c: code outside every function writes it", 7, true},
      {"g: nobody writes it", 8, false},
  };
  for (const Case& c : cases) EXPECT_EQ(names.written_for(functions[c.function]), c.written) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Ranges, WrittenNamesCut, ::testing::Values(1, 2, 3, 8192));

}  // namespace
}  // namespace vantrel::ingest::load

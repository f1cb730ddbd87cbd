#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli_entry.hpp"
#include "dispatch/run_command.hpp"
#include "support/param_names.hpp"

namespace vantrel::cli {
namespace {

struct EntryCase {
  const char* name;
  std::function<Invocation()> run;
  int status;
  const char* errors;
};
void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

// What the guard wrote to its error stream.
std::string written(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  for (int c = std::fgetc(stream); c != EOF; c = std::fgetc(stream)) text.push_back(static_cast<char>(c));
  return text;
}

class ProgramEntry : public ::testing::TestWithParam<EntryCase> {};

// Whatever leaves the command, the program ends with a message and a status, never with a signal.
TEST_P(ProgramEntry, EndsWithAMessageAndAStatus) {
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(guarded_exit_status(GetParam().run, errors), GetParam().status);
  EXPECT_EQ(written(errors), GetParam().errors);
  std::fclose(errors);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramEntry,
    ::testing::Values(
        EntryCase{"success", [] { return Invocation{std::nullopt, {}}; }, 0, ""},
        EntryCase{"parser_stop", [] { return Invocation{2, {}}; }, 2, ""},
        EntryCase{"failed_command",
                  [] { return Invocation{std::nullopt, std::unexpected(CliError("could not", CliError("cause")))}; }, 1,
                  "error: could not: cause\n"},
        EntryCase{"stale_refusal",
                  [] { return Invocation{std::nullopt, std::unexpected(CliError::stale_graph("g.tsl", "old"))}; }, 3,
                  "error: --require-fresh: refusing to query g.tsl \u2014 old\n"},
        EntryCase{"exhausted_allocation", []() -> Invocation { throw std::bad_alloc(); }, 1, "error: out of memory\n"},
        EntryCase{"exception", []() -> Invocation { throw std::runtime_error("stack broke"); }, 1,
                  "error: internal error: stack broke\n"},
        EntryCase{"internal_fault", []() -> Invocation { throw std::logic_error("internal error: slot 3 is free"); },
                  1, "error: internal error: slot 3 is free\n"},
        EntryCase{"not_an_exception", []() -> Invocation { throw 7; }, 1, "error: internal error: unknown fault\n"}),
    tessel::test_support::CaseName{});

}  // namespace
}  // namespace vantrel::cli

namespace vantrel::cli {
namespace {

// A build gets an arena for each parser thread (one a processor) and one for the calling thread, never fewer
// than eight; every other command four, however many processors there are.
TEST(MallocArenas, ABuildHasAnArenaPerParserThread) {
  struct Case {
    std::vector<std::string> arguments;
    unsigned parallelism;
    int arenas;
  };
  const Case cases[] = {{{"vantrel", "build", "."}, 1, 8},     {{"vantrel", "build", "."}, 7, 8},
                        {{"vantrel", "build", "."}, 15, 16},   {{"vantrel", "build"}, 64, 65},
                        {{"vantrel", "query", "x.tsl"}, 15, 4}, {{"vantrel"}, 64, 4},
                        {{}, 15, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(malloc_arena_limit(c.arguments, c.parallelism), c.arenas)
        << (c.arguments.size() > 1 ? c.arguments[1] : "-") << " on " << c.parallelism;
  }
}

}  // namespace
}  // namespace vantrel::cli

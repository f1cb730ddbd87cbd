#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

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

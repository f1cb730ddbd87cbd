/*
 * Checks what is collected from the body of a Python function: the calls it makes and the bare
 * names it passes as arguments, each with its line. Both tables put a body under `def f():`, parse
 * the text and compare the lists of the first function recorded, which is `f`. The comparison
 * covers order as well as content, so a missing, extra or moved entry fails the case.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "python_test_support.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::python {
namespace {

using testing::parse_python;

std::vector<std::pair<std::string, std::uint32_t>> calls_of(const ParsedFunction& f) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  for (const CallSite& c : f.calls) out.emplace_back(c.target, c.line);
  return out;
}

// The body also becomes the test's name through gtest_name, and GoogleTest needs the names within
// a suite to be distinct.
struct CallCase {
  const char* body;  // the body of `def f():`, starting on line 2
  std::vector<std::pair<std::string, std::uint32_t>> calls;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.body); }

class PythonCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(PythonCallTest, ReducesTargets) {
  const ParseResult result = parse_python(std::string("def f():\n") + GetParam().body);
  // Stops the test here, since reading functions[0] from an empty list would be undefined
  // behaviour.
  ASSERT_FALSE(result.functions.empty());
  EXPECT_EQ(calls_of(result.functions[0]), GetParam().calls) << GetParam().body;
}

// A dotted chain of plain names is kept whole, as in `os.path.join`, but `self.repo.find` is cut
// to `find`, and so is a call on a subscript or on another call's result. A callee with no name,
// such as `handlers[key](event)`, gives nothing. Enclosing calls precede their arguments, and the
// last call of a chain precedes the one it starts from: `super().__init__()` lists `__init__`,
// then `super`.
INSTANTIATE_TEST_SUITE_P(
    Targets, PythonCallTest,
    ::testing::Values(
        CallCase{"    fetch(x)\n", {{"fetch", 2}}}, CallCase{"    self.save()\n", {{"self.save", 2}}},
        CallCase{"    cls.create(data)\n", {{"cls.create", 2}}}, CallCase{"    os.getcwd()\n", {{"os.getcwd", 2}}},
        CallCase{"    os.path.join(a, b)\n", {{"os.path.join", 2}}}, CallCase{"    self.repo.find(k)\n", {{"find", 2}}},
        CallCase{"    super().__init__()\n", {{"__init__", 2}, {"super", 2}}},
        CallCase{"    items[0].strip()\n", {{"strip", 2}}}, CallCase{"    handlers[key](event)\n", {}},
        CallCase{"    (lambda: 1)()\n", {}}, CallCase{"    len(items)\n", {{"len", 2}}},
        CallCase{"    pass\n", {}},
        CallCase{"    f(g(x))\n    outer(inner())\n", {{"f", 2}, {"g", 2}, {"outer", 3}, {"inner", 3}}},
        // a call spanning lines has the line where it starts; a chain started on one line shares it
        CallCase{"    result = build(\n        make(1),\n        2,\n    ).finish()\n",
                 {{"finish", 2}, {"build", 2}, {"make", 3}}},
        // calls in lambdas, comprehensions and class bodies belong to the function
        CallCase{"    g = lambda: h()\n    xs = [k(y) for y in z()]\n",
                 {{"h", 2}, {"k", 3}, {"z", 3}}},
        CallCase{"    class Local:\n        attr = compute()\n        def method(self):\n            hidden()\n",
                 {{"compute", 3}}},
        // nested definitions, decorated or not, are passed over whole, their decorators included
        CallCase{"    def inner():\n        hidden()\n    @wrap(arg())\n    def deco():\n        hidden()\n"
                 "    @register\n    class K:\n        x = hidden()\n    after()\n",
                 {{"after", 10}}},
        CallCase{"    sorted(xs, key=make())\n", {{"sorted", 2}, {"make", 2}}},
        CallCase{"    obj.run()\n    a.b.run()\n", {{"obj.run", 2}, {"a.b.run", 3}}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.body); });

struct RefCase {
  const char* body;
  std::vector<std::pair<std::string, std::uint32_t>> refs;
};

void PrintTo(const RefCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.body); }

class PythonFunctionRefTest : public ::testing::TestWithParam<RefCase> {};

TEST_P(PythonFunctionRefTest, CollectsArgumentNames) {
  const ParseResult result = parse_python(std::string("def f():\n") + GetParam().body);
  ASSERT_FALSE(result.functions.empty());
  std::vector<std::pair<std::string, std::uint32_t>> refs;
  for (const FunctionRef& r : result.functions[0].function_refs) refs.emplace_back(r.name, r.line);
  EXPECT_EQ(refs, GetParam().refs) << GetParam().body;
}

// Only bare names count, given by position or by keyword: `str.lower`, `make()`, `*args` and
// `**opts` add nothing. A name passed twice in one call is listed once. The order is not that of
// the arguments, as `map(transform, rows)` lists `rows` first. `f(x)` gives no reference, while
// the two-letter `xs` and `cb` are kept.
INSTANTIATE_TEST_SUITE_P(
    References, PythonFunctionRefTest,
    ::testing::Values(RefCase{"    map(transform, rows)\n", {{"rows", 2}, {"transform", 2}}},
                      RefCase{"    Thread(target=worker)\n", {{"worker", 2}}},
                      RefCase{"    sorted(xs, key=str.lower)\n", {{"xs", 2}}}, RefCase{"    f(x)\n", {}},
                      RefCase{"    sorted(xs, key=make())\n", {{"xs", 2}}},
                      RefCase{"    run(cb, cb)\n", {{"cb", 2}}},
                      RefCase{"    run(\n        *args,\n        handler,\n        **opts)\n", {{"handler", 4}}},
                      RefCase{"    def inner():\n        run(hidden)\n    go(shown)\n", {{"shown", 4}}},
                      RefCase{"    outer(inner(cb))\n", {{"cb", 2}}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.body); });

}  // namespace
}  // namespace vantrel::ingest::python

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>

#include "python_test_support.hpp"
#include "support/param_names.hpp"

namespace vantrel::ingest::python {
namespace {

using ::testing::ElementsAre;
using testing::parse_python;

// What the facts of a call are read against: an imported class, an imported module, a class of the file.
constexpr const char* kFunctionPreamble =
    "from shapes import Circle\n"
    "import helpers, os\n"
    "class Model:\n"
    "    pass\n"
    "def f(p, q: Model, r: 'Optional[Circle]', s: int | None = None):\n";

constexpr const char* kMethodPreamble =
    "class Base:\n"
    "    pass\n"
    "class K(Base):\n"
    "    def m(self, items):\n";

struct FactCase {
  const char* preamble;
  const char* body;    // indented for the preamble's last definition
  const char* target;  // the call site whose facts are checked, by its reduced target
  CallBinding binding;
  const char* receiver_type;
};

void PrintTo(const FactCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.body); }

class PythonCallFactTest : public ::testing::TestWithParam<FactCase> {};

TEST_P(PythonCallFactTest, DescribesTheSite) {
  const FactCase& c = GetParam();
  const ParseResult result = parse_python(std::string(c.preamble) + c.body);
  const ParsedFunction* caller = nullptr;
  for (const ParsedFunction& function : result.functions) {
    if (function.name == "f" || function.name == "m") caller = &function;
  }
  ASSERT_NE(caller, nullptr);
  const CallSite* site = nullptr;
  for (const CallSite& call : caller->calls) {
    if (call.target == c.target) site = &call;
  }
  ASSERT_NE(site, nullptr) << c.target;
  EXPECT_EQ(site->binding, c.binding);
  EXPECT_EQ(site->receiver_type, c.receiver_type);
}

constexpr CallBinding kUnknown = CallBinding::unknown;
constexpr CallBinding kModule = CallBinding::module_scope;
constexpr CallBinding kLocal = CallBinding::local_value;
constexpr CallBinding kClass = CallBinding::class_name;

INSTANTIATE_TEST_SUITE_P(
    Sites, PythonCallFactTest,
    ::testing::Values(
        // names bound in the function's own scope are values, whatever else carries the name
        FactCase{kFunctionPreamble, "    p(1)\n", "p", kLocal, ""},
        FactCase{kFunctionPreamble, "    x = make()\n    x(1)\n", "x", kLocal, ""},
        FactCase{kFunctionPreamble, "    a, (b, c) = t\n    c()\n", "c", kLocal, ""},
        FactCase{kFunctionPreamble, "    for k in p:\n        k()\n", "k", kLocal, ""},
        FactCase{kFunctionPreamble, "    with open(p) as fh:\n        fh.read()\n", "fh.read", kLocal, ""},
        FactCase{kFunctionPreamble, "    try:\n        pass\n    except E as err:\n        err.log()\n", "err.log",
                 kLocal, ""},
        FactCase{kFunctionPreamble, "    if (w := p):\n        w()\n", "w", kLocal, ""},
        FactCase{kFunctionPreamble, "    [g() for g in p]\n", "g", kLocal, ""},
        FactCase{kFunctionPreamble, "    h = lambda v: v()\n", "v", kLocal, ""},
        // an import in a function binds like the file's own imports, unless the name is bound at the top level
        FactCase{kFunctionPreamble, "    from tools import tool\n    tool()\n", "tool", kModule, ""},
        FactCase{"tool = None\ndef f():\n", "    from tools import tool\n    tool(1)\n", "tool", kLocal, ""},
        // a comprehension's variable is its own: the same name called outside it is not a local
        FactCase{"def g():\n    pass\ndef f(p):\n", "    [g for g in p]\n    g()\n", "g", kModule, ""},
        // names the function does not bind: globals, nested functions, imports of the file
        FactCase{kFunctionPreamble, "    global G\n    G = 1\n    G()\n", "G", kLocal, ""},
        FactCase{kFunctionPreamble, "    def inner():\n        pass\n    inner()\n", "inner", kModule, ""},
        // a name nothing in the file binds is a built-in, unless a star import may bind it
        FactCase{kFunctionPreamble, "    solve(1)\n", "solve", kLocal, ""},
        FactCase{"from numbers import *\ndef f():\n", "    solve(2)\n", "solve", kModule, ""},
        FactCase{"def f():\n", "    solve(3)\nif X:\n    def solve():\n        pass\n", "solve", kModule, ""},
        // names of the functions around a nested one are its closure
        FactCase{"def outer(p):\n    def helper():\n        pass\n    def f():\n", "        helper()\n        p()\n",
                 "helper", kModule, ""},
        FactCase{"def outer(p):\n    box = make()\n    def f():\n", "        box.put(1)\n", "box.put", kLocal, ""},
        FactCase{"def outer(p):\n    box = make()\n    def middle():\n        def f():\n", "            box.put(2)\n",
                 "box.put", kLocal, ""},
        FactCase{"def outer(p):\n    box = make()\n    class K:\n        def m(self):\n", "            box.put(3)\n",
                 "box.put", kLocal, ""},
        // the whole scope counts for every call, a name bound after the call too
        FactCase{kFunctionPreamble, "    helpers.run()\n    helpers = make()\n", "helpers.run", kLocal, ""},
        FactCase{kFunctionPreamble, "    @wrap(helpers := make())\n    def inner():\n        pass\n    helpers.run()\n",
                 "helpers.run", kLocal, ""},
        // a lambda's parameters and a class body's names are not the function's
        FactCase{kFunctionPreamble, "    h = lambda helpers: [helpers.run() for _ in p]\n", "helpers.run", kLocal, ""},
        FactCase{kFunctionPreamble, "    h = lambda helpers: helpers\n    helpers.run()\n", "helpers.run", kUnknown, ""},
        FactCase{kFunctionPreamble, "    class Local:\n        helpers = 1\n    helpers.run()\n", "helpers.run", kUnknown,
                 ""},
        FactCase{kFunctionPreamble, "    helpers.run()\n", "helpers.run", kUnknown, ""},
        FactCase{kFunctionPreamble, "    os.path.join(p)\n", "os.path.join", kUnknown, ""},
        // classes: a class of the file or of the body is constructed; its methods have it as receiver
        FactCase{kFunctionPreamble, "    Model()\n", "Model", kClass, ""},
        FactCase{kFunctionPreamble, "    class Local:\n        pass\n    Local()\n", "Local", kClass, ""},
        FactCase{kFunctionPreamble, "    Model.create()\n", "Model.create", kUnknown, "Model"},
        FactCase{kFunctionPreamble, "    Circle()\n", "Circle", kModule, ""},
        FactCase{kFunctionPreamble, "    dict.fromkeys(p)\n", "dict.fromkeys", kUnknown, "dict"},
        FactCase{kFunctionPreamble, "    Model = other()\n    Model()\n", "Model", kLocal, ""},
        // receivers whose type the source states
        FactCase{kFunctionPreamble, "    q.run()\n", "q.run", kUnknown, "Model"},
        FactCase{kFunctionPreamble, "    r.area()\n", "r.area", kUnknown, "Circle"},
        FactCase{kFunctionPreamble, "    s.bit_length()\n", "s.bit_length", kUnknown, "int"},
        FactCase{kFunctionPreamble, "    m = Model()\n    m.fit()\n", "m.fit", kUnknown, "Model"},
        FactCase{kFunctionPreamble, "    c = Circle(1)\n    c.area()\n", "c.area", kUnknown, "proj.shapes.Circle"},
        FactCase{kFunctionPreamble, "    m = Model()\n    m = other()\n    m.fit()\n", "m.fit", kLocal, ""},
        FactCase{kFunctionPreamble, "    q = Model()\n    q.fit()\n", "q.fit", kLocal, ""},
        FactCase{kFunctionPreamble, "    '-'.join(p)\n", "str.join", kUnknown, "str"},
        FactCase{kFunctionPreamble, "    f'{p}'.strip()\n", "str.strip", kUnknown, "str"},
        FactCase{kFunctionPreamble, "    b'x'.decode()\n", "bytes.decode", kUnknown, "bytes"},
        FactCase{kFunctionPreamble, "    [1].append(2)\n", "list.append", kUnknown, "list"},
        FactCase{kFunctionPreamble, "    {}.get(1)\n", "dict.get", kUnknown, "dict"},
        FactCase{kFunctionPreamble, "    Model().fit()\n", "Model.fit", kUnknown, "Model"},
        FactCase{kFunctionPreamble, "    Circle(1).area()\n", "Circle.area", kUnknown, "proj.shapes.Circle"},
        FactCase{kFunctionPreamble, "    make().area()\n", "area", kLocal, ""},
        // an attribute or item of a local value has a type the source does not state
        FactCase{kFunctionPreamble, "    p[0].strip()\n", "strip", kLocal, ""},
        FactCase{kFunctionPreamble, "    p.items.add(1)\n", "add", kLocal, ""},
        // methods: self and cls stand for the class, super() for its first base
        FactCase{kMethodPreamble, "        self.save()\n", "self.save", kUnknown, "K"},
        FactCase{kMethodPreamble, "        cls.make()\n", "cls.make", kUnknown, "K"},
        FactCase{kMethodPreamble, "        self, other = coerce(self)\n        self.save()\n", "self.save", kUnknown, "K"},
        FactCase{kMethodPreamble, "        super().__init__()\n", "Base.__init__", kUnknown, "Base"},
        FactCase{kMethodPreamble, "        self.parts.add(1)\n", "add", kLocal, ""},
        FactCase{kMethodPreamble, "        items.add(1)\n", "items.add", kLocal, ""},
        // outside a method, `self` and `super()` stand for values of unknown type
        FactCase{kFunctionPreamble, "    self.save(p)\n", "self.save", kLocal, ""},
        FactCase{kFunctionPreamble, "    super().save()\n", "save", kLocal, ""},
        // a name bound at the module's top level by an assignment alone is a value
        FactCase{"cache = {}\nimport json\nfor row in rows:\n    pass\ndef f():\n", "    cache.get(1)\n", "cache.get",
                 kLocal, ""},
        FactCase{"cache = {}\nimport json\nfor row in rows:\n    pass\ndef f():\n", "    row()\n", "row", kLocal, ""},
        FactCase{"json = None\nimport json\ndef f():\n", "    json.loads(1)\n", "json.loads", kUnknown, ""}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.body); });

struct BindingCase {
  const char* path;  // under the root /w/proj
  const char* source;
  std::vector<NameBinding> bindings;
};

void PrintTo(const BindingCase& c, std::ostream* os) { *os << tessel::test_support::quoted(c.source); }

class PythonImportBindingTest : public ::testing::TestWithParam<BindingCase> {};

TEST_P(PythonImportBindingTest, BindsInProjectNames) {
  const ParseResult result = parse_python(GetParam().source, GetParam().path);
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].bindings, GetParam().bindings);
}

INSTANTIATE_TEST_SUITE_P(
    Imports, PythonImportBindingTest,
    ::testing::Values(
        // module "proj.pkg.m": absolute imports are placed under the root, or under the package that
        // carries their first name; a star import binds the module under the mark of everything it exports
        BindingCase{"/w/proj/pkg/m.py",
                    "import os.path\nimport a.b as ab\nfrom pkg.mod import solve, run as go\nfrom star import *\n"
                    "from .near import *\n",
                    {{"os", "proj.os"}, {"ab", "proj.a.b"}, {"solve", "proj.pkg.mod.solve"}, {"go", "proj.pkg.mod.run"},
                     {"*proj.star", "proj.star"}, {"*proj.pkg.near", "proj.pkg.near"}}},
        BindingCase{"/w/proj/pkg/m.py", "from .sib import helper as h\nfrom . import sibling\nfrom ..up import far\n",
                    {{"h", "proj.pkg.sib.helper"}, {"sibling", "proj.pkg.sibling"}, {"far", "proj.up.far"}}},
        // a package's __init__ is the package itself
        BindingCase{"/w/proj/pkg/__init__.py", "from .core import solve\nfrom .. import top\n",
                    {{"solve", "proj.pkg.core.solve"}, {"top", "proj.top"}}},
        // a relative import above the root binds nothing
        BindingCase{"/w/proj/m.py", "from ... import lost\n", {}},
        // module-level blocks bind for the module; a class body binds attributes of the class; imports in
        // functions follow, for the names nothing else binds and on which they agree
        BindingCase{"/w/proj/m.py",
                    "try:\n    from _fast import scan\nexcept ImportError:\n    from slow import scan\n"
                    "def f():\n    import inner\n    from slow import scan\n    from a import x\n"
                    "def g():\n    import inner\n    from b import x\nclass K:\n    import member\n",
                    {{"scan", "proj._fast.scan"}, {"scan", "proj.slow.scan"}, {"inner", "proj.inner"}}}),
    [](const auto& info) { return tessel::test_support::gtest_name(info.param.source); });

// A root whose name holds a dot ("python3.11") is one piece of every module under it.
TEST(PythonImportBindingTest, RootNameWithADotIsOnePiece) {
  const ParseResult result = parse_python("import inspect\nfrom asyncio import events\nfrom json import decoder\n",
                                          "/usr/lib/python3.11/asyncio/tasks.py", "/usr/lib/python3.11");
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].module, "python3.11.asyncio.tasks");
  EXPECT_THAT(result.files[0].bindings,
              ElementsAre(NameBinding{"inspect", "python3.11.inspect"}, NameBinding{"events", "python3.11.asyncio.events"},
                          NameBinding{"decoder", "python3.11.json.decoder"}));
}

TEST(PythonOverloadTest, StubsAreSignaturesAndTheImplementationIsNot) {
  const ParseResult result = parse_python(
      "import typing\nfrom typing import overload\n"
      "@overload\ndef area(x: int) -> int: ...\n"
      "@typing.overload\ndef area(x: float) -> float: ...\n"
      "def area(x):\n    return x\n"
      "class Shape:\n    @overload\n    def scale(self, k: int) -> int: ...\n    def scale(self, k):\n        return k\n");
  std::vector<std::pair<std::uint32_t, bool>> flags;
  for (const ParsedFunction& function : result.functions) flags.emplace_back(function.line_number, function.is_overload_signature);
  EXPECT_THAT(flags, ElementsAre(std::pair{4u, true}, std::pair{6u, true}, std::pair{7u, false}, std::pair{11u, true},
                                 std::pair{12u, false}));
}

TEST(PythonBlockDefinitionTest, DefinitionsUnderModuleAndClassBlocksAreRecordedEachVariant) {
  const ParseResult result = parse_python(
      "if FAST:\n    def pick():\n        return 1\nelse:\n    def pick():\n        return 2\n"
      "try:\n    from _c import scan\nexcept ImportError:\n    class Scanner:\n        def scan(self):\n            pass\n"
      "class Popen:\n    if WINDOWS:\n        def kill(self):\n            pass\n    else:\n        def kill(self):\n"
      "            pass\n");
  std::vector<std::tuple<std::string, std::uint32_t, bool>> functions;
  for (const ParsedFunction& function : result.functions) {
    functions.emplace_back(function.qualified_name, function.line_number, function.is_method);
  }
  EXPECT_THAT(functions, ElementsAre(std::tuple{std::string("proj.m.pick"), 2u, false},
                                     std::tuple{std::string("proj.m.pick"), 5u, false},
                                     std::tuple{std::string("proj.m.Scanner.scan"), 11u, true},
                                     std::tuple{std::string("proj.m.Popen.kill"), 15u, true},
                                     std::tuple{std::string("proj.m.Popen.kill"), 18u, true}));
  EXPECT_THAT(testing::qualified_names(result.classes), ElementsAre("proj.m.Scanner", "proj.m.Popen"));
}

}  // namespace
}  // namespace vantrel::ingest::python

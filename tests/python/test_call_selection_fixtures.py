"""Calls that name several functions but select one, through `vantrel-cli build` and `query`.

Each small tree under tests/fixtures/calls reproduces a way a name-based link goes wrong outside Python: a C
call linked to the header's prototype beside the definition, a C++ constructor or method call linked to every
overload instead of the one its argument count or its arguments' kinds select, a C++ call on a method that a
base class or a macro in the class body (`MOCK_METHOD`) declares left out, a C++ call on the value another call
returns or an operator written on a class's value left out, a class lost after a macro before a constructor's
name, a call's value passed where one overload takes an array reference, a C++ call through the pointer
another call returns or a bare call in a method of a name the library uses (`size()`) left out, a
definition whose head a conditional writes twice lost with the rest of its file, a C++ call on a data
member of a value (`pipe.write_end.close()`) left out, a C++ call that only a default the header's
prototype writes lets reach the definition left unresolved, a call in a trailing return type or a default argument left out, a C++ call captured by a function of the caller's file that cannot take its arguments, a C++ assignment to a
pointer member taken for a call of its class's `operator=` or linked to a deleted one, a C++ object made by
a declaration that reads like a function's (`file in(path, file::RDONLY);`) left out, a Java or JavaScript call on a library collection
(`Map`, `List`, `Set`) or on a library type (`Math.max`) captured by a project method of the same name, a Rust
call linked to a crate its crate does not depend on, a Java call on a receiver of unknown type guessed among the
same-named methods of many classes, a Java construction of a class of the caller's package that another package
also declares left out, a C++ call linked to every overload where an `auto` variable or a
`const char*` parameter states the kinds that tell them apart, or of a template whose head admits
only some kinds of number (`is_integral<T>`), a C# call on `base` linked to the caller's own type's method
of its name, a C# call linked to an interface's declaration beside the method that defines it, a C# static call on a library type (`Expression.Convert`) captured by a
project method of its name, a C# call in a type whose base is generic (`Map<string>`) linked to the plain
type of its name's methods, a C# construction linked to a same-named type of another class or namespace than
the caller's own or to the plain type of a generic one's name, a C# call with type arguments left out or linked to a generic method whose type
arguments it neither writes nor passes, a C# initializer `new T { }` linked to every constructor, a C# call on the value
another call returns (a builder chain) linked to every type's method of its name, a C# call on a value of unknown
type guessed among extension methods for different types, a C# static call on a generic library type linked to a
project method of its name, a C# call on a field a base class declares guessed among every type's methods, a C# call on a local, a parameter or a field linked to
another type's method of its name or a value's overload not chosen by the interface its type implements, a C# construction linked to every
constructor its arguments could fit, a C# call on a library collection (`List<T>`) linked to the non-generic
overload beside the generic one, a C# call on a type's static property guessed among every type's
methods of its name, a C# lambda, method group or plain value linked to the overload taking the other of a delegate and a value, a C# `TimeSpan` its static member or factory states (`TimeSpan.FromSeconds(1)`) linked to the overload taking an interface, one C# value for a `params T[]` parameter linked to the overload taking a collection, a C# call taken by a method of the caller's own type that cannot take its arguments or a call to the one function of its
name that cannot take its arguments, a C# call on a value of an interface several types implement linked to
every implementation, a C# method private to another type linked to a call outside it, a C# value of a type parameter or an
array in a `params` place that selects no overload, a C# call on a property of a typed value linked to another type's method
or to a function of an imported namespace, a C# value of a generic class's type parameter, a lambda of some number of
parameters or a collection expression linked to an overload that cannot take it, a C# construction of a plain type linked
to the constructor of the generic type it derives from, a C# call on `typeof(T)` linked to another type's method, a C# extension method for a generic type linked to a call
on a value of the plain type of its name, a C# call on a value of unknown type guessed among several types' methods, a C# argument of a stated type linked to the
overload taking an interface beside the one taking its type, a C# construction linked to a constructor that cannot take its
arguments, a C# `this` argument that selects no overload, a C# call on a property of an inherited member linked to another type's
method of its name, a Swift
call on a type's name (`Price.parse`) or on a value linked to every same-named function, a Swift call on a
generic parameter linked to a type of the tree of the parameter's name, a Swift call on a
library collection, a range or a text captured by a project method of its name or a subscript taken for a
call, a Swift `self.init`, `super.init` or `.init` linked to an initialiser cut off from its type, an implicit
member or a call of a parameter linked to another type's or a free function of its name, a Swift call linked to a
function whose argument labels it does not write, a Swift call on a stored property of a library type
captured by a project method of its name, on a library value left without the method an extension of one
of its protocols adds, or linked to a package target its file does not import, a JavaScript call
through a constant that holds a function another function made left without a callee, a JavaScript call on
a parameter that only the definition's JSDoc block types left out, a function bound by a top-level `var`
left without a node, a JavaScript call through a computed key (`this[kReset]()`) left out, a JavaScript call
on the value a method or function returns, typed only by its `@return` tag or stated return type, left out or
linked to the caller's own class's method of that name, a function a CommonJS module defines by assigning it
(`exports.f = function`, `module.exports = {...}`, `app.set = function`) or to a prototype
(`View.prototype.render = function`) left without a node, a name imported through `export *` of several modules linked to whichever defines it first in a hash map's
order, a Julia call linked
to methods that cannot take its argument count (a `do` block's function counted first) or whose declared types
the kinds of its arguments rule out (a tuple, a range, a type, a matrix view, a `Val`, a construction), to a
method another shadows for a literal, or to every method where an argument is the value of a call of
the tree's own function whose result type its text tells (`f(x)::T`, a construction), or to a parametric type's own constructor, a Dart call of a `_` name linked to another library's private
function or a bare Dart call in a top-level function linked to a method, a Dart call on a value linked to a
free function of its name, a Dart call on a value whose type the function writes (a parameter, a loop variable over a typed
collection, a local's initial value) guessed among or left out or, on a library type or a type's name, linked to a
project class's method of its name, or one on a field taken by the caller's own type's method, a Dart call through an import's prefix linked to functions of other libraries or of
a package outside the tree, or left out where the package's name differs from its folder's, or linked to a name
the library's export hides or does not show, a bare Dart call linked to a function of a library its file does
not import or to a top-level function a local function of its name shadows, a Julia call on a value of a library
type captured by a method the tree adds to Base's function of that name or to a function a module imports by
name (`import Statistics: mean`) in a file it includes, a PHP call on a parameter declared with a class or on a
class's name linked to other classes' methods of its name, a PHP `parent::` call left out, a PHP call on a typed, documented or promoted
property of `$this`, of a typed parameter or on a local its `@var` block documents linked to other classes' methods of its name, a PHP call on a
value of unknown type guessed among the same-named methods of unrelated types, one on a test double of a named
class (`createMock(X::class)`) linked to other classes' methods or one on a property a base class declares left to
such a guess, a PHP call on a value of a union type (`Disk|Cloud $x`) left out or linked to an interface's
declaration beside the base class's method that implements it, an R call through a parameter's name linked to the tree's function of
that name, an R call linked to another package's function of a name its own package defines, an R call of a name with dots (`read.fwf`, `.clean`) left out or linked to the function named by its
last part, a Python function's call of itself left out where another module defines its name, a TypeScript call on a
library collection of unknown type (`this.values_.get(key)`) guessed among the project's methods of its name, a
TypeScript call on a constructor's parameter property (`this.spare.start()`) left out or linked to another
language's class of its type's name, a
Java call in an anonymous class's method or an enum constant's body left without a caller, a Rust call linked to
another crate's private or `pub(crate)` function, a C++ call through `std::` linked to the tree's function of its
name, a Rust call on a constant of a library type (`GREETING.as_bytes()`) captured by a project method of its
name, a C# call linked to the `params` overload beside the plain one that takes its arguments, a Go bare call or a call on a value of a type named without its package linked to another package's function or type of its name, a Java call left out among overloads of its arity that its arguments' stated types tell apart, a Java construction written with its class's package linked to the class of the simple name the file imports, a C++ call on a data member of the caller's class in a method defined outside its class left out, a C++ call on a value of another scope's type linked to a nested class of its simple name, a Swift call on `super` linked to the caller's own override, a Dart call on a local that a library type's method set linked to a project method of its name, a Dart call on the
value a library type's static method or constructor gives linked to a project method of its name, a Dart call on a local
made through an import prefix or on its property linked to another library's method of its name, a Java call on `super` or on an outer class's `this` taken for a call of the caller's own method, a Java call on a value of a nested class linked to another class of its simple name, or a bare call in a nested class's method linked to another outer class's nested class of its simple name, a C++ call in a method written in its header's class linked to the
declaration beside it rather than the definition a source file of another folder holds, a C++ call of a free
function linked to its header's prototype rather than that definition, a C++ `c_str()` on a value of unknown
type linked to the one project class's method of that name, a C++ construction of a class the caller's
namespace declares linked to the constructor of another namespace's class of its name, a bare C++ call linked to
a free function of a namespace that does not hold the caller beside one of a namespace that does, or a bare C++ call in a free
function left out where a class's method shares the name of the free function it calls, a C++ call qualified
with a namespace (`core::print`) linked to another namespace's function its arguments fit better, a C++ call
of a name a class's `using Base::name;` brings in linked to the class's own overload, a mock's expectation
(`EXPECT_CALL(runner, Run(_))`) linked to another class's method of the name, a C++ call on the value of a
method's const and non-const overloads or a bare call of them left out, a C++ call through a standard smart
pointer linked to the caller's own class's method of its name, a C++ header's call linked to a definition only another
source file holds, a C++ operator on a value whose class owns none of its name left out where a free operator or
a friend takes both operands or linked to another class's of the simple name, a C++ `->` on a class's value left
without its `operator->` and the member the alias's argument names, a C++ argument that is a call's value
selecting no overload by the class it returns, and a C++ copy of a call's value of its own class taken for a
constructor's call. The test states the whole set of CALLS edges each tree's graph must hold, as (caller, callee, callee line,
call lines), digests left out.
"""

import pytest

from conftest import REPO_ROOT, fixture_graphs, query_graph
from test_python_call_fixtures import EDGES, without_digest

FIXTURES = REPO_ROOT / "tests" / "fixtures" / "calls"

CASES = {
    # a call reaches the definition, never the prototype its header declares
    "c_prototypes": {
        ("report/report", "geometry/area", 3, "4"),
        ("report/report", "geometry/perimeter", 7, "4"),
        ("viewer::show", "geometry/area", 3, "6"),
    },
    # a constructor or method call reaches the overload that takes its arguments, a declaration that constructs
    # (`Point p(3)`) included; recursion is an edge
    "cpp_overloads": {
        ("point::make", "point::Point::Point", 5, "11"),
        ("point::make", "point::Point::Point", 4, "12"),
        ("point::make", "point::Point::scaled", 7, "13"),
        ("point::factorial", "point::factorial", 16, "17"),
    },
    # a definition outside its class belongs to it (`writer::render`); `text::render` in a namespace that a macro
    # opens reaches the free function, not the method of the same name; a call on a value reaches methods only:
    # on a parameter the type it is declared with (`out.flush()`, `to.flush()`), and on a value of unknown type
    # (`shared.flush()`) it is not guessed between two classes' `flush`; a template's call names it without its
    # arguments
    "cpp_scopes": {
        ("write::writer::render", "write::render", 4, "7"),
        ("write::drain", "write::writer::flush", 9, "16"),
        ("write::drain", "write::sink::flush", 11, "17"),
        ("write::drain", "write::writer::render", 7, "18"),
        ("write::drain", "write::widen", 13, "18"),
        # overloads apart only in their parameters' types are selected by the arguments' kinds: narrow or wide
        # text (a literal or a declared variable), integer or floating literals, `new T`; a call whose
        # arguments state nothing that tells them apart (`show(label(), 5)`) is not guessed
        ("kinds::written", "kinds::show", 9, "19,22"),
        ("kinds::written", "kinds::show", 10, "20,21"),
        ("kinds::written", "kinds::label", 15, "23"),
        ("kinds::written", "kinds::scale", 11, "24"),
        ("kinds::written", "kinds::scale", 12, "25"),
        ("kinds::written", "kinds::adopt", 14, "26"),
        # calls written as a macro's arguments belong to the function that holds them, a TEST body included
        # (named by the macro call as written); the call the macro's own body makes is no edge
        ("kinds::TEST(kinds, in_macros)", "kinds::scale", 11, "30"),
        ("kinds::TEST(kinds, in_macros)", "kinds::label", 15, "31"),
        ("kinds::TEST(kinds, in_macros)", "kinds::show", 9, "33"),
        # a call on a variable the function declares reaches its type's method (`pen.draw`, `brush->draw`), and
        # none on a library type (`name.length()` on a `std::string` is not the one project `length`)
        ("kinds::paint", "kinds::Pen::draw", 37, "46"),
        ("kinds::paint", "kinds::Brush::draw", 41, "47"),
        # a literal's kind rules out a parameter of another built-in kind or of a lower-case class
        # (`locale_ref`); a template parameter may take it, but fits no better
        ("kinds::report", "kinds::emit", 53, "58"),
        # where no overload fits better, one whose parameter cannot take the literal (a `std::wstring` for a
        # narrow text) goes, and the other is the call's
        ("matchers::check", "matchers::HasSubstr", 3, "6"),
        # a method a class inherits from a generic base (`detail::buffer<T>`) is reached through the derived
        # class, never the same-named method of an unrelated one, and is no library method of its name
        ("buffers::used", "buffers::detail::buffer::size", 4, "15,16"),
        # a value typed by an alias (`using string_view = basic_string_view<char>`) reaches the methods of the
        # class it names; a template method's call (`where.get<int>()`) names it without its arguments
        ("views::measure", "views::basic_string_view::size", 3, "14"),
        ("views::measure", "views::locale_ref::get", 9, "13"),
    },
    # a method a macro declares in a class body (`MOCK_METHOD1(Forward, void(int))`, `MOCK_METHOD(int, Heading,
    # (), (...))`) is named by the argument that names it, so a call on the class reaches it
    "cpp_mocks": {
        ("mock::drive", "mock::MockTurtle::Forward", 8, "14"),
        ("mock::drive", "mock::MockTurtle::Heading", 9, "15"),
        # the parameters a mock's signature argument writes (`int(int width)`, `(int height, bool fast)`) are
        # its own, so that a call selects among overloads by its argument count
        ("painter::painter::sketch", "painter::painter::MockPen::Lift", 7, "12"),
        ("painter::painter::sketch", "painter::painter::MockPen::Draw", 5, "13"),
        ("painter::painter::sketch", "painter::painter::MockPen::Draw", 6, "14"),
    },
    # a value's class is known from what states it: the function or method a call of it returns (`failure()`,
    # `auto table = make_table()`, `builder.table()`, an `auto` set from `Table{}`), or the class a construction
    # names (`Message()`); a call on it reaches that class's method (`made.size()` is not `Shelf::size` nor the
    # free `size`), and an operator written on it (`msg << x`, `kept = ...`, `table[0]`) the class's own
    # operator; one written on a library value (`os << a`) links nothing
    "cpp_values": {
        ("results::check::compare", "results::check::success", 20, "46"),
        ("results::check::compare", "results::check::make_table", 28, "43"),
        ("results::check::compare", "results::check::failure", 19, "51"),
        ("results::check::compare", "results::check::Table::size", 25, "48,50"),
        ("results::check::compare", "results::check::Table::operator[]", 24, "48"),
        ("results::check::compare", "results::check::Result::passed", 16, "51"),
        ("results::check::compare", "results::check::Result::operator=", 15, "46"),
        ("results::check::compare", "results::check::Result::operator<<", 14, "51"),
        ("results::check::compare", "results::check::Message::text", 9, "47"),
        ("results::check::compare", "results::check::Message::operator<<", 8, "41"),
        ("results::check::compare", "results::check::Builder::table", 36, "50"),
        # the value a construction gives, called, calls its class's `operator()`
        ("results::check::close_to", "results::check::Near::Near", 60, "64"),
        ("results::check::close_to", "results::check::Near::operator()", 61, "64"),
        # a method written in its class body reaches the class of a data member it calls on (`digits_`), unless a
        # parameter of the same name hides the member
        ("members::members::Number::width", "members::members::Digits::size", 4, "12"),
        ("members::members::Number::height", "members::members::Letters::size", 7, "13"),
        # an operator written on `*this` is the class's own
        ("members::members::Counter::reset", "members::members::Counter::operator=", 26, "27"),
        ("members::members::Counter::bump", "members::members::Counter::operator+=", 25, "28"),
        # of two methods apart only in `const`, a constant value (a `const` parameter, a member in a const
        # method) calls the const one and any other value the other
        ("constness::constness::text::raw", "constness::constness::buffer::data", 6, "12"),
        ("constness::constness::text::raw", "constness::constness::buffer::data", 5, "13"),
        ("constness::constness::first", "constness::constness::buffer::data", 5, "20"),
        ("constness::constness::first", "constness::constness::buffer::data", 6, "21"),
        # a value of an alias of a class, or of a class derived from it, fits a parameter of that class
        ("aliases::aliases::show", "aliases::aliases::render", 8, "14,15"),
        # of an operator's overloads, one declared with the operand's type wins (`bool`); else one whose
        # parameter is its own template parameter, taking the operand as it is: `const T&` for a literal,
        # `T* const&` for a pointer; never the one taking a manipulator
        ("streams::streams::log", "streams::streams::Stream::operator<<", 8, "16"),
        ("streams::streams::log", "streams::streams::Stream::operator<<", 9, "17"),
        ("streams::streams::log", "streams::streams::Stream::operator<<", 11, "18"),
        # a specifier macro before a constructor's name (`LIB_CONSTEXPR typed_node(...)`) keeps the class, its
        # other methods and the classes after it where they are written
        ("stores::stores::fill", "stores::stores::arg_list::push", 11, "25"),
        ("stores::stores::fill", "stores::stores::arg_store::push_back", 16, "27"),
        ("stores::stores::fill", "stores::stores::arg_store::count", 17, "28"),
        # a call's value is no array, so it selects the overload taking any output over the one taking a
        # reference to an array (`char (&out)[4]`)
        ("outputs::outputs::emit", "outputs::outputs::write_to", 7, "13"),
        # a call through the pointer another call returns (`GetInstance()->current()->result()->Passed()`)
        # reaches the method of the class that pointer is declared to point at, a const one included, and a
        # bare call in a method (`size()`) the method of its own class, though the name is a library method's
        ("pointers::pointers::passed", "pointers::pointers::Registry::GetInstance", 30, "45"),
        ("pointers::pointers::passed", "pointers::pointers::Registry::current", 22, "45"),
        ("pointers::pointers::passed", "pointers::pointers::Info::result", 13, "45"),
        ("pointers::pointers::passed", "pointers::pointers::Result::Passed", 5, "45"),
        ("pointers::pointers::Registry::count", "pointers::pointers::Registry::size", 23, "24"),
        # a definition whose head a conditional writes twice (`#if defined(...)` one head `#else` another)
        # keeps its body and the definitions after it, under the head an unconfigured compilation reads
        ("heads::heads::run", "heads::heads::measure", 3, "10"),
        ("heads::heads::after", "heads::heads::measure", 3, "13"),
        # a call on a data member of a value (`ends.read_end.close()`) reaches the class the member is declared
        # with, not the same-named method of another class
        ("pipes::pipes::drain", "pipes::pipes::file::close", 5, "22"),
        ("pipes::pipes::drain", "pipes::pipes::file::descriptor", 6, "23"),
        # a call a trailing return type writes (`-> decltype(ctx.out())`) is the function's, on its parameter
        ("contexts::contexts::render", "contexts::contexts::context::out", 5, "13"),
        # a default argument's calls are the function's: `= {}` makes the parameter's class with no arguments,
        # reaching its default constructor, and `= pad(1)` calls `pad`
        ("specs::specs::write", "specs::specs::format_specs::format_specs", 4, "11"),
        ("specs::specs::write", "specs::specs::pad", 9, "11"),
    },
    # a default argument written on the header's prototype (`pick(name, alternative = nullptr)`) lets a call
    # of one argument reach the definition, which writes none, rather than a constructor of a class `pick`
    "cpp_defaults": {
        ("choose::choose", "locales::pick", 3, "5"),
    },
    # `p->node_ = new Node(1)` assigns a pointer member (built in), and a deleted operator is never called
    "cpp_assignments": {
        ("holder::Holder::Reset", "holder::Node::Node", 3, "22"),
        ("holder::Holder::Reset", "holder::Buffer::operator=", 14, "23"),
    },
    # a call through `std::` is the standard library's, not the tree's function of its name (nor the caller)
    "cpp_library_namespace": {
        ("numbers::report", "numbers::detail::system_error", 3, "8"),
    },
    # a C++ function of the caller's file that cannot take the call's arguments is another overload: a call
    # with none reaches the definition the header's default lets take it, one with a descriptor the file's own
    "cpp_file_overloads": {
        ("use::fresh", "util::open_file", 3, "6"),
        ("use::reopened", "use::open_file", 4, "8"),
    },
    # methods of locals typed `Map` or `List` are no project methods; an overload is selected by arity
    "java_receivers": {
        ("shop.Cart.total", "shop.Catalog.price", 6, "17"),
        ("shop.Cart.order", "shop.Catalog.register", 24, "24"),
        ("shop.Catalog.register", "shop.Catalog.putIfAbsent", 17, "21"),
        ("shop.Catalog.register", "shop.Catalog.putIfAbsent", 17, "25"),
    },
    # a call on a receiver of unknown type is not guessed among the classes that define `run` (three) or `stop`
    # (two); the one class that defines `spin` is linked
    "java_guesses": {
        ("shop.Runner.start", "shop.Runner.pick", 10, "5,6,7"),
        ("shop.Runner.start", "shop.Fan.spin", 7, "7"),
    },
    # a static call on a library type (`Math.max`) reaches no project method of its name, one on a project
    # type reaches that type's; a construction with type arguments (`new Box<>(x)`) reaches the constructor, and
    # `this(...)` and `super(...)` the constructor of the class and of a project superclass they select
    "java_types": {
        ("shop.Box.of", "shop.Box.Box", 8, "18"),
        ("shop.Crate.Crate", "shop.Crate.Crate", 8, "5"),
        ("shop.Crate.Crate", "shop.Box.Box", 8, "9"),
        ("shop.Scale.widest", "shop.Box.max", 12, "6"),
        ("shop.Scale.wrap", "shop.Box.Box", 8, "10"),
    },
    # a construction of a class with several constructors reaches the one that takes its argument count, a
    # `...` parameter taking the fixed count or more; where two still take it (`new Range(1, f(2, 3))`,
    # `new Pair(1, 2)`) the one declared with the types its literals state; `Range` is the caller's package's
    # class, not package other's
    "java_constructors": {
        ("shop.Shop.build", "shop.Range.Range", 4, "5"),
        ("shop.Shop.build", "shop.Range.Range", 7, "6"),
        ("shop.Shop.build", "shop.Range.Range", 10, "7"),
        ("shop.Shop.build", "shop.Range.Range", 13, "8"),
        ("shop.Shop.build", "shop.Pair.Pair", 4, "9"),
        ("shop.Shop.build", "shop.Pair.Pair", 10, "10"),
        ("shop.Shop.build", "shop.Shop.f", 13, "7"),
    },
    # a template whose head tests its parameter by the traits of numbers (`is_integral<T>`, negated, joined by
    # `&&`) is the overload for an argument of the kind it admits: an integer literal or a `long` variable, a
    # floating literal, a value of a class the tree declares or a text; a disjunction decides nothing, so
    # `scale(3)` is not guessed between its two overloads
    "cpp_constraints": {
        ("numbers::show", "numbers::to_text", 9, "24,30"),
        ("numbers::show", "numbers::to_text", 12, "25"),
        ("numbers::show", "numbers::to_text", 15, "27,28"),
    },
    # an `auto` variable passes the class of the value it is set from (`make_buffer()`, `table()`), which
    # selects the overload taking that class; a `const char*` parameter takes a narrow text literal and a
    # `const wchar_t*` one a wide literal, not a single character; `stderr` is a `FILE*`, not a stream
    # `file in(path, file::RDONLY);` makes a `file` from a variable of the function, although it reads like the
    # declaration of a function `in`; `file open_file(int, int);`, whose parameters are all types, declares one
    "cpp_declared_constructions": {
        ("files::files::use", "files::files::name", 13, "16"),
        ("files::files::use", "files::files::file::file", 6, "17"),
    },
    "cpp_argument_values": {
        ("values::use", "values::make_buffer", 13, "24"),
        ("values::use", "values::text_of", 15, "25"),
        ("values::use", "values::text_of", 16, "27"),
        ("values::use", "values::name_of", 19, "28"),
        ("values::use", "values::name_of", 21, "29"),
        ("values::report", "values::emit", 35, "38"),
    },
    # a call on the caller's base (`base.Emit(value)` in the override of `Emit`) reaches the base type's
    # method, never the caller's own nor another overload of its type, and nothing when the base is a library
    # type; a bare call in the same method still reaches the type's own method
    "csharp_bases": {
        ("Shop.Buffered.Emit", "Shop.Sink.Emit", 5, "13"),
        ("Shop.Buffered.Emit", "Shop.Buffered.Drain", 17, "14"),
        ("Shop.Buffered.Drain", "Shop.Sink.Drain", 6, "17"),
    },
    # a base written with type arguments (`Map<string>`) is the generic type (``Map`1``), not the plain one of
    # its name: `Field("id")` reaches the generic base's one-argument `Field`, and the plain base's two
    # `Field`s, neither of which takes one argument, are no callee of it; `Field()` still reaches the plain
    # base, which the generic one extends
    "csharp_generic_bases": {
        ("Maps.FooMap.FooMap", "Maps.Map`1.Field", 11, "18"),
        ("Maps.FooMap.FooMap", "Maps.Map.Field", 6, "19"),
    },
    # a construction names the type of its name that the caller's enclosing types or namespaces declare,
    # innermost first: a test class's own nested `Item` (which declares no constructor) and not another test
    # class's, and the `Widget` of the caller's namespace, not the other namespace's; `new Box<int>()` makes
    # the generic `Box<T>`, not the plain `Box`
    "csharp_nested_types": {
        ("Shop.Tests.BetaTests.Run", "Shop.Tests.BetaTests.Item.Item", 13, "7"),
        ("Shop.Main.Maker.Make", "Shop.Main.Widget.Widget", 5, "12"),
        ("Shop.Main.Packer.Pack", "Shop.Main.Box`1.Box", 10, "17"),
    },
    # a method an interface declares without a body is reached only where no candidate defines it: the call
    # goes to the class's `Render`, and to the one declaration of `Load` the tree holds
    "csharp_interfaces": {
        ("Shop.Report.Save", "Shop.FileWriter.Render", 15, "22"),
        ("Shop.Report.Save", "Shop.IStore.Load", 10, "23"),
    },
    # a call on a name the method binds (a parameter, a local typed by its declaration or by the construction it
    # is set from, a `foreach` variable) or on a field of its type reaches that type's method, not a same-named
    # method of another type; a value of a type passed as an argument selects the overload taking an interface it
    # implements; on a type that owns no method of the name (`string`) the call reaches the extension method
    # whose `this` parameter takes it, not another type's method; a generic method called with type arguments
    # (`Fetch<int>(..)`) is the generic method of its name, one written without them the method that needs none
    # or whose type parameters its arguments give (a lambda without parameter types gives one only through its
    # result: `Map(m => m.ToString())` is `Map<TMember>(Func<TClass, TMember>)`, not `Map<T>(Func<T, object>)`);
    # `new Options { }` calls the constructor taking no argument; a call on the value another call returns
    # (`mapper.Column("a").Name("x")`, chains of them too) reaches a method of the type that call's callee
    # is declared to return, and one on a property of that value (`.Next.Name(..)`) a method of the property's
    # type, not every type's method of its name; of extension methods of one name for
    # different types (`Describe(this Column)`, `Describe(this Slot)`) a call on a value of unknown type reaches
    # none, one on a `Slot` the `Slot` one; a static call on a generic library type (`Pool<string>.Create`)
    # reaches no project method of its name; a call on a field the caller's base class declares (`column`)
    # reaches a method of the field's type
    "csharp_local_types": {
        ("Shop.Runner.Run", "Shop.Options.Options", 9, "11"),
        ("Shop.Runner.Run", "Shop.Options.Options", 13, "22"),
        ("Shop.Runner.Run", "Shop.Options.Validate", 17, "12,18"),
        ("Shop.Runner.Run", "Shop.Reader.Reader", 9, "13"),
        ("Shop.Runner.Run", "Shop.Reader.TryGet", 13, "14,17"),
        ("Shop.Runner.Run", "Shop.Reader.Fetch", 18, "15"),
        ("Shop.Runner.Run", "Shop.Reader.Fetch", 23, "16"),
        ("Shop.Runner.Run", "Shop.TextExtensions.Shout", 31, "21"),
        ("Shop.Runner.Pick", "Shop.Mapper`1.Map", 7, "27"),
        ("Shop.Runner.Pick", "Shop.Mapper`1.Column", 17, "28,30"),
        ("Shop.Runner.Pick", "Shop.Column.Name", 32, "28"),
        ("Shop.Runner.Pick", "Shop.Mapper`1.Slot", 22, "29"),
        ("Shop.Runner.Pick", "Shop.Slot.Name", 40, "29,30"),
        ("Shop.Runner.Show", "Shop.Mapper`1.Slot", 22, "39"),
        ("Shop.Runner.Show", "Shop.Describing.Describe", 10, "39"),
        ("Shop.Runner.Each", "Shop.TextExtensions.Shout", 31, "47"),
        ("Shop.IndexPage.Render", "Shop.Column.Name", 32, "12"),
    },
    # a library collection (`List<int>`, `Dictionary<int, string>`) binds the generic interface it implements
    # before the non-generic one, a non-generic `IEnumerable` only the overload taking it; a generic type's value
    # binds its base's overload, not another type's
    "csharp_library_collections": {
        ("Shop.Runner.Run", "Shop.Writer.WriteAll", 9, "12,15"),
        ("Shop.Runner.Run", "Shop.Writer.WriteAll", 8, "14"),
        ("Shop.Runner.Run", "Shop.Writer.Register", 10, "17"),
    },
    # a call on a value of unknown type (a local a tuple deconstruction binds) is no call of the caller's own
    # type's or file's method that cannot take its arguments (`map.Put(type, name, reuse)` in a `Map<T>.Put` of
    # two parameters is the base's of three)
    "csharp_deconstructed_locals": {
        ("Shop.Map`1.Put", "Shop.Map`1.Find", 16, "12"),
        ("Shop.Map`1.Put", "Shop.Map.Put", 5, "13"),
    },
    # a call on a static property written on its type's name (`Resolver.Current.Resolve`) is a call on a value
    # of the type the property is declared with: an interface's implementation, not a test class's method
    "csharp_static_members": {
        ("Shop.Making.Maker.Make", "Shop.Resolver.Resolve", 13, "7"),
    },
    # a static call on a library type (`Expression.Convert`) reaches no project method of its name, one on a
    # project type that type's; a call on a property written like a type (`Configuration`) is a call on a
    # value; a construction reaches the one constructor of its type that takes its arguments, their number and
    # the types their literals state; `label.Trim()` is no call of the one project `Trim`, which takes three
    "csharp_types": {
        ("Shop.Box.Convert", "Shop.Box.Box", 5, "8"),
        ("Shop.Packer.Pack", "Shop.Box.Box", 7, "13"),
        ("Shop.Packer.Pack", "Shop.Box.Box", 6, "14"),
        ("Shop.Packer.Pack", "Shop.Box.Convert", 8, "15"),
        ("Shop.Packer.Pack", "Shop.Settings.Validate", 21, "12"),
    },
    # a call on a value of an interface that several types implement runs whichever the value holds: it reaches
    # the interface's declaration, not every implementation; an interface one type implements still reaches
    # that type's method
    "csharp_implementations": {
        ("Shop.Panel.Hold", "Shop.IBreaker.Isolate", 5, "32"),
        ("Shop.Panel.Hold", "Shop.FileStore.Load", 25, "33"),
    },
    # a private method (a member written without an access modifier is one) is callable only inside its type
    # and the types nested in it: an extension method private to another class and two classes' private
    # `Wait` are no callee of a call on a value of unknown type elsewhere
    "csharp_private_methods": {
        ("Shop.TimeoutEngine.Run", "Shop.TimeoutEngine.AsTask", 10, "7"),
        ("Shop.Pipeline.Start", "Shop.Pipeline.Wait", 40, "32"),
        ("Shop.Pipeline.Stop", "Shop.Pipeline.Wait", 40, "37"),
        ("Shop.Pipeline.Watch.Tick", "Shop.Pipeline.Wait", 40, "46"),
    },
    # a value declared with one of the caller's type parameters (`TResult result`) is no `Exception`: it selects
    # the constructor whose parameter is the generic class's own type parameter
    "csharp_type_parameter_arguments": {
        ("Shop.Engine.Handle", "Shop.Outcome`1.Outcome", 5, "17,18"),
        ("Shop.Engine.Handle", "Shop.Outcome`1.Outcome", 7, "19"),
    },
    # an array passed in the place of a `params` parameter is the array itself, of the type its declaration or
    # an implicitly typed `new[] { .. }` of typed elements states: a `Policy[]` is `Wrap(params IPolicy[])`,
    # neither the generic `Wrap<T>(params IPolicy<T>[])` nor the instance method a call on the type's name
    # cannot reach
    "csharp_array_arguments": {
        ("Shop.Specs.Single", "Shop.Policy.Wrap", 9, "25,27"),
    },
    # a call on a property of a value or of a member (`Data.Names.AddRange(..)`, `reader.Configuration.Build(..)`)
    # reaches a method of the type the property is declared with, and nothing where that type has no such
    # method (`Build` is a property holding a delegate), never a function of an imported namespace or another
    # type of its name
    "csharp_member_properties": {
        ("Shop.ParameterMap.Name", "Shop.NameCollection.AddRange", 7, "28"),
    },
    # a value of a stated type (an enum member) fits a parameter declared with its generic class's type parameter,
    # never a delegate; a lambda fits the delegate
    "csharp_generic_class_parameters": {
        ("Shop.Specs.Add", "Shop.Policy`1.HandleResult", 11, "18"),
        ("Shop.Specs.Add", "Shop.Policy`1.HandleResult", 9, "19"),
    },
    # a lambda written without parameter types fits only a delegate that takes as many parameters as it writes:
    # `_ => ..` a `Func<Context, TimeSpan>`, `() => ..` a `Func<TimeSpan>`, `(c, n) => { }` an `Action<Context, int>`
    "csharp_lambda_arity": {
        ("Shop.Timeouts.Make", "Shop.Timeouts.Timeout", 9, "15"),
        ("Shop.Timeouts.Make", "Shop.Timeouts.Timeout", 7, "16"),
        ("Shop.Timeouts.Make", "Shop.Timeouts.Timeout", 11, "17"),
    },
    # a collection expression (`[]`) converts to a class that is a collection, not to the interface
    # `IDictionary<K, V>`
    "csharp_collection_expressions": {
        ("Shop.Policy.Run", "Shop.Policy.Execute", 11, "15"),
    },
    # a construction of a type written without type arguments makes that type, never the generic type of its
    # name it derives from: `new BreakerOptions { }` calls no constructor the tree writes
    "csharp_plain_constructions": {
        ("Shop.Docs.Usage.Run", "Shop.Core.BreakerOptions`1.BreakerOptions", 5, "25"),
        ("Shop.Docs.Usage.Run", "Shop.Core.RetryOptions.RetryOptions", 12, "26"),
    },
    # a call on `typeof(T)` is a call on a `System.Type`: a library method, or an extension method for `Type`, never
    # another type's static method of its name
    "csharp_typeof_receivers": {
        ("Shop.Manager.Make", "Shop.TypeExtensions.MostParameters", 12, "20"),
    },
    # an extension method for a generic type (`this Builder<TResult>`) extends that type, not the plain type of
    # its name: each receiver reaches its own type's `Fallback`
    "csharp_generic_extensions": {
        ("Shop.Specs.Run", "Shop.FallbackSyntax.Fallback", 9, "18"),
        ("Shop.Specs.Run", "Shop.FallbackSyntax.Fallback", 11, "19"),
    },
    # a call on a value of unknown type (`dynamic`) is not guessed among several types' methods of its name; the one
    # method of a name is still its callee
    "csharp_unknown_receivers": {
        ("Shop.Runner.Run", "Shop.Cache.Drain", 7, "20"),
    },
    # an argument of a stated type selects the overload declared with that type before one declared with an
    # interface it implements (`new Context(..)` is `Execute(Context, bool)`, not `Execute(IDictionary<..>, bool)`)
    "csharp_exact_argument_types": {
        ("Shop.Policy.Run", "Shop.Context.Context", 7, "18"),
        ("Shop.Policy.Run", "Shop.Policy.Execute", 14, "18"),
        ("Shop.Policy.Run", "Shop.Policy.Execute", 12, "19"),
    },
    # a construction that no constructor the tree writes can take (two arguments for the primary constructor of
    # `Result(Code, string?)`) calls none of them
    "csharp_primary_constructors": {
        ("Shop.Specs.Make", "Shop.Result.Result", 7, "17"),
    },
    # `this` passed as an argument is a value of the caller's own type and selects the overload taking it
    "csharp_this_arguments": {
        ("Shop.Context.Map", "Shop.ClassMap.AutoMap", 9, "16"),
    },
    # a property of a member the caller's type inherits (`Reader.Configuration`, `Reader` a base class's property
    # of type `CsvReader`) is of the type that property is declared with: `Build` is a delegate property of it, no
    # call of another type's static `Build`, and `Validate` its method
    "csharp_inherited_member_properties": {
        ("Shop.ObjectCreator.Make", "Shop.Settings.Validate", 9, "27"),
    },
    # a call on a type's name reaches that type's method (`Price.parse`, not `Weight.parse`) and none when no
    # project type has that name; a call on a value reaches a method, never the free function of its name; a
    # call on a generic parameter (`Element.label(for:)` in `make<Element: Labeled>`) reaches no type of the
    # tree that bears the parameter's name (`Spec.Element`), which `Spec.Element.label(for:)` does
    "swift_receivers": {
        ("Shop.Reader.Reader.read", "Shop.Prices.Price.parse", 2, "5"),
        ("Shop.Reader.Reader.read", "total", 10, "7"),
        ("Shop.Reader.Reader.read", "Shop.Prices.Price.total", 3, "8"),
        ("Shop.Generic.Maker.plain", "Shop.Generic.Spec.Element.label", 11, "21"),
    },
    # a call on a value whose type the function states (a parameter's, a local's annotation or initial value:
    # `Set<Int>`, `[String]`, `["a"]`, a range `(1...9)`) reaches that type's methods, so a library type's
    # `insert` or `contains` is no project method of the name, while an extension of `Array` is the array's; a
    # subscript (`stack.levels[0]`) calls no method of the property's name
    "swift_library_receivers": {
        ("gather", "Shop.Origin.Origin.insert", 2, "7"),
        ("gather", "Shop.Origin.Array.appending", 13, "9"),
        ("gather", "Shop.Origin.Stack.names", 8, "10"),
    },
    # a value of a library type (`String`, `[Int]`) reaches the methods an extension of a protocol it conforms to
    # adds (`extension StringProtocol`, `extension Sequence`), not a type of the tree named like one of them
    # (`struct Collection`), and a `Set` none of `StringProtocol`'s
    "swift_library_protocols": {
        ("use", "Shop.Text.StringProtocol.shouted", 2, "14"),
        ("use", "Shop.Text.Sequence.counted", 6, "15"),
    },
    # a call reaches the caller's own package target and the ones its file imports: `box.fetch` in a target
    # that imports `Core` is `Store.fetch`, in one that does not no call of it
    "swift_targets": {
        ("App.Main.Main.run", "Core.Store.Store.fetch", 3, "6"),
    },
    # a call on a stored property of the caller's type (`names.insert`, `self.names.insert`) reaches the type its
    # declaration states, so a library `Set`'s `insert` is no project method of the name; a parameter of the same
    # name hides the property
    "swift_stored_properties": {
        ("Shop.Registry.Registry.add", "Shop.Registry.Origin.insert", 18, "9"),
        ("Shop.Registry.Registry.shadowed", "Shop.Registry.Origin.insert", 18, "13"),
    },
    # an initialiser is called through its type: `self.init(x: 0)` reaches the caller's own type's that its
    # labels select, `super.init` a base type's, and an implicit member (`.init(x:)`, `self = .parsed(text)`)
    # the caller's own type's, never another type's of the name (`.fast(1)` is no `Engine.fast`), so none of
    # them reaches the `init` a conditional block in its struct's body cut off from its type; a local set from a
    # sequence's `map` is an array, whose `insert` is no project method of the name; a call of a parameter
    # (`transform(1)`) calls the closure handed in, not the free function; a call whose argument labels a
    # function's parameters do not take is no call of it (`first(where:)` is no `first(matching:in:)`), but
    # labels that leave one of several types' methods on a value of unknown type (`sink.append(1)`) do not make
    # the guess among the types; overloads apart only in a parameter's type are selected by a literal argument
    # (a text fills no `[String]`)
    "swift_initializers": {
        ("check", "execute", 94, "99"),
        ("check", "execute", 96, "100"),
        ("fill", "makeRegistry", 73, "90"),
        ("Shop.Point.Point.init", "Shop.Point.Point.init", 2, "5"),
        ("Shop.Point.Point.moved", "Shop.Point.Point.init", 2, "9"),
        ("pick", "makeRegistry", 73, "76"),
        ("pick", "Shop.Point.Registry.first", 70, "77"),
        ("label", "Shop.Point.Array.appending", 28, "34"),
        ("Shop.Point.Step.init", "Shop.Point.Step.parsed", 40, "43"),
        ("Shop.Point.Walker.init", "Shop.Point.Walker.make", 60, "57"),
    },
    # fields a constructor sets to a `Set` or a `Map` reach none of the class's own methods
    "js_fields": set(),
    # calls in an arrow function assigned to a variable or written as an operand, which has no record of its
    # own, belong to the function that holds it
    "js_assigned_arrows": {
        ("lookup.lookupWith", "lookup.entry", 1, "6,8"),
    },
    # a default export guarded down to a named function (`supported && function adapter() {}`) is that
    # function, reached through a default import; a function bound to a name inside a function value that has
    # no record (`own`) is a local of the function holding it, not the project's other `own`
    "js_default_adapter": {
        ("adapter.adapter", "adapter.run", 12, "6"),
        ("adapter.adapter", "helpers.normalize", 1, "8"),
        ("send.send", "adapter.adapter", 5, "4"),
    },
    # a constant bound to a function that a function hands back is called through: the one an immediately
    # called arrow returns (`own`) is a function of its own, and one a factory of the file makes
    # (`isText = typeTest(...)`) reaches that factory, also through a renamed member of the default export
    # (`hasOwnProp: own`) and a name destructured from it; a factory that may return something else
    # (`kindTest`) makes `isDate` no call; a bare call of the file's own `forEach` is not the array method
    "js_made_functions": {
        ("app.label", "checks.own", 3, "6"),
        ("app.label", "checks.typeTest", 7, "7"),
        ("checks.visit", "checks.forEach", 17, "22"),
        ("checks.visit", "checks.own", 3, "22"),
        ("checks.visit", "checks.typeTest", 7, "23"),
    },
    # a JavaScript parameter typed by its definition's JSDoc block (`@param {Argument} arg`, bracketed or
    # nullable, before a function, a method or the constant bound to a function) reaches that class's method
    # and not the other class's of the name; a tag that names no single class (a template parameter, a union
    # of two classes, `{Object}`, `{*}`, a property of a parameter) states nothing
    "js_documented_params": {
        ("use.describe", "parts.Argument.name", 2, "10"),
        ("use.describe", "parts.Option.name", 6, "10"),
        ("use.viaConstant", "parts.Option.name", 6, "27"),
        ("use.Printer.print", "parts.Argument.name", 2, "35"),
    },
    # a top-level `var` bound to a function is that function, also one written as the fallback of a helper a
    # compiler emits (`var h = (this && this.h) || function ...`); a call on an undocumented parameter
    # (`command.label()`) stays no call of the class's method
    "js_var_helpers": {
        ("command.Command.label", "command.__readField", 1, "14"),
        ("command.Command.label", "command.format", 4, "14"),
        ("command.run", "command.format", 4, "19"),
    },
    # a method keyed by a name (`[kReset]() {}`) is named by its key in brackets, and a call through that key
    # on `this` reaches the class's own method, not another class's of the key; one on a value of unknown type
    # (`instance[kReset]()`) is not guessed, nor a key of another form (`[Symbol.iterator]`)
    "js_computed_keys": {
        ("instance.Instance.constructor", "instance.Instance.[kReset]", 8, "6"),
        ("instance.Instance.[kReset]", "instance.Instance.[kTrack]", 12, "10"),
    },
    # a call on the value a method of the class (`this.createCommand()`) or a top-level function returns reaches
    # the class its `@return` tag or stated return type names, a chained call (`this.createHelp().format()`)
    # included; a return of two types (`{Command|Help}`) or `this` inside a function expression states none
    "js_returned_types": {
        ("command.Command.command", "command.Help.format", 2, "33"),
        ("command.Command.command", "command.Command.format", 26, "32"),
        ("command.Command.command", "command.Command.either", 22, "34"),
        ("command.Command.command", "command.Command.createHelp", 17, "33"),
        ("command.Command.command", "command.Command.createCommand", 12, "31"),
        ("command.Command.later", "command.Command.createCommand", 12, "41"),
        ("command.run", "command.makeHelp", 48, "53"),
        ("command.run", "command.Help.format", 2, "54"),
        ("stated.show", "stated.makeSheet", 13, "18"),
        ("stated.show", "stated.Sheet.render", 2, "19"),
    },
    # a function a CommonJS module exports by assignment (`exports.f = function`, `module.exports.f = ...`, the
    # members of `module.exports = {...}`) is the module's function of that name, reached through `require`; a
    # function assigned to a member of a top-level object the file builds (`var app = exports = module.exports
    # = {}`, then `app.set = function`) is named under that object, as its literal's member would be; one
    # assigned onto a required module (`path.helper = ...`) gets no node
    "js_commonjs": {
        ("app.app.init", "parse.parse", 6, "8"),
        ("app.app.init", "app.app.set", 11, "8"),
        ("app.app.set", "utils.normalize", 5, "12"),
        ("parse.parse", "parse.split", 1, "7"),
        ("parse.format", "parse.split", 1, "10"),
        ("utils.normalize", "utils.trim", 1, "6"),
        ("utils.compile", "utils.trim", 1, "10"),
    },
    # a function assigned to a member of the prototype of a function the file declares (`View.prototype.render
    # = function`) is a method of that type: `this.lookup()` in one and `view.render()` on a `new View` reach
    # it, and `this.resolve()` the method, not the file's free function of its name; one assigned onto the
    # prototype of a required module (`path.prototype.render`) gets no node
    "js_prototypes": {
        ("view.View.lookup", "view.View.resolve", 10, "7"),
        ("view.View.render", "view.View.lookup", 6, "15"),
        ("app.show", "view.View.render", 14, "8"),
    },
    # a name imported from a module that re-exports everything of several (`export * from`) is the one the
    # module exporting it defines, not a same-named function another of them keeps to itself, whatever order
    # the build meets them in; a name two of them export is exported by neither (`both`)
    "js_star_exports": {
        ("finalize.finalize", "finalize.isIndex", 5, "2"),
        ("proxy.get", "common.isIndex", 1, "4"),
        ("proxy.get", "finalize.finalize", 1, "4"),
    },
    # a Dart name that begins with `_` is private to its library, the file and its `part` files: `_table()`
    # reaches the part file's function from the library, nothing from another file, and `_escape` in a method
    # reaches the class's own method, not the other library's function of that name; a bare call in a
    # top-level function has no `this` and reaches no method (`reply('x')`), a call on a value does
    "dart_private": {
        ("encode", "_table", 3, "4"),
        ("encode", "_escape", 7, "4"),
        ("dart_private.lib.server.Server.reply", "encode", 3, "7"),
        ("dart_private.lib.server.Server.reply", "dart_private.lib.server.Server._escape", 4, "7"),
        ("render", "dart_private.lib.server.Server.reply", 6, "17"),
    },
    # a Dart call on a value (`app.get()`, `router.get()`) reaches methods only, never the free function of
    # its name; one through an import's prefix reaches only the functions of that library, its `part` files
    # included (`fetch.post()`), and of the libraries it exports (`fetch.retry()`), whether the URI is relative,
    # of the root's package or of a package folder in the tree (`store.get()`); one through the prefix of a
    # package outside the tree (`http.get()`) reaches nothing
    "dart_value_calls": {
        ("dart_value_calls.lib.router.Router.get", "dart_value_calls.lib.router.Router.add", 3, "2"),
        ("main", "dart_value_calls.lib.router.Router.get", 2, "9"),
        ("main", "get", 4, "10"),
        ("main", "get", 3, "12"),
        ("main", "get", 1, "13"),
        ("main", "post", 3, "14"),
        ("main", "retry", 1, "15"),
        ("get", "hit", 1, "3"),
        ("serve", "dart_value_calls.lib.router.Router.get", 2, "19"),
    },
    # a Dart call on a parameter, or on a loop variable over a collection whose element type the function
    # writes (`List<Shape>`, `Iterable<Tile>`), reaches that type's method, the abstract declaration included
    # (`Shape.area`, not the overrides); an extension's method is still reached on a library type (`String`);
    # a name declared twice with different types (`s` in the loop and in the closure) states none, and its
    # several candidates are not guessed among; a call on a field (`_routes.add`) is not decided by the caller's
    # own type, as one on `this` is; a local of no written type is of the type its initial value states (a set
    # literal, a construction), and a call on a type's name (`Socket.connect`) is on that type: a library type
    # reaches the methods extensions add and no project class's of the name (`seen.addAll`, `sw.stop`,
    # `Socket.connect` are no `Pool` methods; `word.shout()` is the extension's); a bare call of a local
    # (`send(n)` after `final send = _inner!`) calls the function it holds, not the method of its name; a call on
    # a value of no stated type (`open('a').create()`) reaches no static method, called through its type only,
    # and no override of a method every object has: `host.length.toString()` is int's, `stamp.toString()` the
    # Stamp it is
    "dart_typed_receivers": {
        ("run", "dart_typed_receivers.lib.shapes.Loud.shout", 19, "23"),
        ("run", "dart_typed_receivers.lib.library_types.Pool.stop", 6, "19"),
        ("run", "dart_typed_receivers.lib.library_types.Pool.connect", 7, "21"),
        ("run", "open", 11, "24"),
        ("run", "dart_typed_receivers.lib.library_types.Stamp.toString", 40, "27"),
        ("dart_typed_receivers.lib.router.Router.get", "dart_typed_receivers.lib.router.Router.add", 3, "5"),
        ("total", "dart_typed_receivers.lib.shapes.Shape.area", 2, "6"),
        ("enlarge", "dart_typed_receivers.lib.shapes.Circle.grow", 7, "12"),
        ("enlarge", "dart_typed_receivers.lib.shapes.Tile.grow", 15, "14"),
        ("enlarge", "dart_typed_receivers.lib.shapes.Loud.shout", 19, "16"),
    },
    # a `package:` URI names a package by the name its pubspec.yaml states, not by its folder's (the tree's
    # root is `dart_packages`, its package `courier`; `pkgs/net_core` is `wire`); a call through the prefix of a
    # library reaches what its exports pass on, whatever its URI's form: only the names a `show` lists (`send`,
    # not `helper`), and none a `hide` lists (`secret`)
    "dart_packages": {
        ("main", "send", 1, "7,15"),
        ("main", "open", 1, "10"),
        ("main", "dial", 1, "11"),
    },
    # a bare call reaches a top-level function or a class's constructor of the caller's own library or of one
    # it imports without a prefix, as far as the import and the library's exports pass the name on: not another
    # test file's `get`, which a function declared in `main` shadows anyway, nor a name an export hides
    # (`hidden`), nor anything from a file that imports nothing (`plain_test`)
    "dart_imports": {
        ("main", "get", 1, "4"),
        ("main", "fetch", 1, "6"),
        ("main", "dart_imports.lib.fetch.Client.Client", 5, "8"),
    },
    # a Julia call reaches the methods that take as many positional arguments (keywords after `;` are not
    # counted); a splatted argument list may fit either
    "julia_arity": {
        ("julia_arity.stats.Stats.report", "julia_arity.stats.Stats.total", 3, "7,9,10"),
        ("julia_arity.stats.Stats.report", "julia_arity.stats.Stats.total", 4, "8,10"),
    },
    # a Julia call reaches the methods its arguments' kinds may run: `1:k` is a range, not an Integer or a
    # Weights; `(2, 3)` a tuple of integers, not of ranges; `Int` a type; `view(Z, :, 1)` a vector and
    # `view(Z, :, 2:3)` a matrix; `Val(:fast)` selects `::Val{:fast}`; a `do` block is the first argument;
    # `k::Integer` shadows `n::Real` for a literal `1`; `Point(1)` is the outer constructor, never `Point{T}(x)`
    "julia_argument_kinds": {
        ("julia_argument_kinds.tally.Tally.counts", "julia_argument_kinds.tally.Tally.counts", 14, "13"),
        ("julia_argument_kinds.tally.Tally.counts", "julia_argument_kinds.tally.Tally.counts", 17, "16"),
        ("julia_argument_kinds.tally.Tally.part", "julia_argument_kinds.tally.Tally.part", 25, "26"),
        ("julia_argument_kinds.tally.Tally.table", "julia_argument_kinds.tally.Tally.table", 22, "23"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.counts", 13, "35"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.counts", 16, "36"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.pick", 19, "37"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.table", 23, "38"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.part", 26, "40"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.each", 28, "41"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.mode", 31, "44"),
        ("julia_argument_kinds.tally.Tally.report", "julia_argument_kinds.tally.Tally.Point", 11, "45"),
    },
    # a Julia call's value passed as an argument selects the method as a literal does, by the kind every method
    # of the called function gives: its declared return type (`levels(n)::Levels`, `span(n)::UnitRange{Int}`),
    # a construction (`Weights(v)`), the kind each `return` and the last expression agree on, through a local
    # or another such call (`wrapped(v) = weights(v)`), a block's last expression (`(..; a:b)`), each element
    # of a tuple of one function's values (`(span(1), span(2))` is a tuple of ranges); a function
    # whose methods give different kinds (`either`), or one the tree adds a method to (`Base.float`), selects
    # nothing
    "julia_returned_kinds": {
        ("julia_returned_kinds.score.Score.wrapped", "julia_returned_kinds.score.Score.weights", 11, "23"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.weights", 11, "34,38"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.levels", 12, "35"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.span", 13, "36,44"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.counted", 16, "37"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.wrapped", 23, "40"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.spread", 24, "42"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.either", 25, "41"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.tally", 28, "34,39,40,41,43"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.tally", 29, "35,41,43"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.tally", 30, "36,41,42,43"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.tally", 31, "37,41,43"),
        ("julia_returned_kinds.score.Score.report", "julia_returned_kinds.score.Score.pair", 50, "44"),
    },
    # a Julia parameter after the `;` is a keyword: no positional argument fills it, so `pick!(1:n, wv, x;
    # ordered=true)` takes the three-parameter method, `moment(x, 2; corrected=false)` the one whose third is
    # a keyword, and `spread(x, 1)` the two-parameter method (a keyword splat takes no positional argument)
    "julia_keywords": {
        ("julia_keywords.draw.Draw.run", "julia_keywords.draw.Draw.pick!", 7, "18"),
        ("julia_keywords.draw.Draw.run", "julia_keywords.draw.Draw.pick!", 3, "19"),
        ("julia_keywords.draw.Draw.run", "julia_keywords.draw.Draw.moment", 11, "20"),
        ("julia_keywords.draw.Draw.run", "julia_keywords.draw.Draw.moment", 12, "21"),
        ("julia_keywords.draw.Draw.run", "julia_keywords.draw.Draw.spread", 15, "22"),
    },
    # a method the tree adds to Base's function (`Base.sum(w::AbstractWeights)`) is reached by a call whose
    # argument the caller's parameter states to be of its type or a subtype (`sum(w)` with `w::Weights`),
    # never by a call on a value of another or unknown type (`sum(xs)`, `sum(w.values)`, `show(io, xs)`)
    "julia_added_methods": {
        ("julia_added_methods.weights.Weighting.show", "julia_added_methods.weights.Weighting.sum", 9, "12"),
        ("julia_added_methods.weights.Weighting.describe", "julia_added_methods.weights.Weighting.show", 11, "17"),
    },
    # `import Statistics: mean, var` makes the tree's `mean(A, w::AbstractWeights)`, in a file the module
    # includes, a method of Statistics' function: reached through an argument stated to be a Weights
    # (`mean(A, w)`), not by `mean` of a value of unknown type; a library type the tree only names as a
    # supertype (`AbstractVector`) selects none of them (`var(x, y)`); `import Base: float` in one included
    # file holds in its sibling (`float(length(xs))` is Base's); a name no import names is reached as before
    "julia_imported_methods": {
        ("julia_imported_methods.src.weights.average", "julia_imported_methods.src.weights.scaled", 13, "15"),
        ("julia_imported_methods.src.weights.weighted", "julia_imported_methods.src.weights.mean", 9, "17"),
        ("julia_imported_methods.src.extra.describe", "julia_imported_methods.src.weights.float", 21, "3"),
    },
    # a PHP call on a parameter declared with a class (`Circle $c`, `use` resolved) reaches that class's method
    # or, where it owns none, its base's, never another class's of the name; `Cell::make()` is Cell's; a
    # parameter assigned again or shadowed by a closure's parameter states nothing, and the guess by name between
    # the unrelated `Shape` and `Cell` is refused; `parent::area()` reaches the base's method
    "php_receivers": {
        (r"App\Report\Printer\show", r"App\Shapes\Shape\describe", 5, "9"),
        (r"App\Report\Printer\show", r"App\Shapes\Circle\area", 5, "8"),
        (r"App\Report\Printer\show", r"App\Report\Cell\make", 7, "10"),
        (r"App\Report\Printer\redo", r"App\Report\Cell\make", 7, "14"),
        (r"App\Shapes\Circle\area", r"App\Shapes\Shape\area", 6, "5"),
    },
    # a PHP call on a property of `$this` reaches the class the property is declared with: typed (`?Disk`), by
    # its doc comment (`@var Cloud`) or promoted by the constructor, in the method's closures too; a union
    # (`@var Disk|Cloud`) reaches each member's method; the `$this` of an anonymous class states nothing, and the
    # unrelated classes are no guess
    "php_properties": {
        (r"App\Store\keep", r"App\Disk\save", 5, "22,25,26"),
        (r"App\Store\keep", r"App\Cloud\save", 9, "23,24,25"),
    },
    # a `/** @var Engine $engine */` block on the line before an assignment, or after it on its line, states the
    # local's class for the calls on it that follow, up to its next assignment; a union (`Engine|Task`) reaches
    # each member's method; a call before the block states nothing (and the unrelated `Engine` and `Task` are
    # no guess)
    "php_documented_locals": {
        (r"App\Runner\go", r"App\Jobs\make", 13, "19,21,24"),
        (r"App\Runner\go", r"App\Engine\run", 5, "20,25"),
        (r"App\Runner\go", r"App\Task\run", 9, "22,25"),
        (r"App\Runner\early", r"App\Jobs\make", 13, "29,32,34"),
        (r"App\Runner\early", r"App\Task\run", 9, "33"),
    },
    # a PHP call on a property of a parameter declared with a class or of a local its `@var` block documents, that
    # class declaring the property in another file (typed, by its doc comment or promoted), reaches the
    # property's class's method; a property the class does not declare, one of an untyped value, or one in a
    # closure that binds the name afresh states nothing (and the unrelated `Name` and `Identifier` are no guess)
    "php_value_properties": {
        (r"App\Evaluator\run", r"App\Node\Name\lower", 5, "8,10"),
        (r"App\Evaluator\run", r"App\Node\Identifier\lower", 9, "9,15"),
    },
    # a PHP value of a union type (`Disk|Cloud $x`, `@var Disk|Cloud`, a property typed `Tape|Cloud|null`) is of
    # one of its member classes: a call on it reaches each member's method of the name, its own or the one it
    # inherits (`Tape` from `Disk`), never another class's (`Other`); a built-in or library member adds none
    "php_union_receivers": {
        (r"App\Shop\keep", r"App\Disk\save", 9, "30,32,33,34"),
        (r"App\Shop\keep", r"App\Cloud\save", 13, "30,33,34,37"),
        (r"App\Shop\keep", r"App\Cloud\sync", 14, "31"),
    },
    # a PHP call on a value of unknown type is guessed among the same-named methods of one family of types (an
    # interface and its implementations, classes of one base), never across types no declaration relates: the
    # unrelated `Reader` and `Socket` both declare `close`
    "php_unrelated_types": {
        ("finish", r"App\Io\Reader\open", 6, "6"),
        ("finish", r"App\Io\FileReader\open", 11, "6"),
        ("finish", r"App\Shapes\Shape\area", 5, "7"),
        ("finish", r"App\Shapes\Circle\area", 9, "7"),
        ("finish", r"App\Shapes\Square\area", 14, "7"),
        ("finish", r"App\Shapes\Circle\grow", 10, "8"),
        ("finish", r"App\Shapes\Square\grow", 15, "8"),
    },
    # a test double (`$this->createMock(X::class)`, `createStub`, `getMockBuilder(X::class)->getMock()`) is of
    # the class it names: one of a standard interface (`\IteratorAggregate`) reaches no project method of the
    # name, one of a project class that class's; a class the call does not name states nothing
    "php_test_doubles": {
        (r"App\Tests\CounterTest\testCount", r"App\Counter\reset", 6, "12,14"),
    },
    # a PHP call on a property that a base class declares (typed or by its doc comment), of `$this` or of a
    # typed parameter, reaches the property's class's method; an untyped property states nothing
    "php_inherited_properties": {
        (r"App\Store\keep", r"App\Drives\Disk\save", 5, "8,10"),
        (r"App\Store\keep", r"App\Drives\Cloud\save", 9, "9"),
    },
    # an R call through a parameter's name (`f(a)` in `function(f, a)`) calls the function the caller was
    # handed, not the tree's `f`; a call of `f` elsewhere is the tree's
    "r_parameter_calls": {
        ("r_parameter_calls.calls.use", "r_parameter_calls.calls.f", 1, "8"),
        ("r_parameter_calls.other.run", "r_parameter_calls.other.integrate", 1, "7"),
    },
    # an R call reaches its own package's function of a name two packages define (`file_test` of checks, from
    # checks' code and tests, never helpers'), and another package's where its own defines none (`quote_all`)
    "r_packages": {
        ("r_packages.checks.R.run.run_checks", "r_packages.checks.R.files.file_test", 1, "2"),
        ("r_packages.checks.R.run.run_checks", "r_packages.helpers.R.util.quote_all", 5, "3"),
        ("r_packages.checks.tests.testthat.test-run.check_one", "r_packages.checks.R.files.file_test", 1, "2"),
        ("r_packages.helpers.R.util.describe", "r_packages.helpers.R.util.file_test", 1, "10"),
    },
    # an R name's dots are part of it: `format.item(x)` calls `format.item`, never the tree's `item`, and
    # `.clean(x)` reaches `.clean`; a function passed by name (`vapply(lines, format.item, "")`) is no call
    "r_dotted_names": {
        ("r_dotted_names.tables.format.item", "r_dotted_names.tables..clean", 1, "5"),
        ("r_dotted_names.report.report", "r_dotted_names.tables.read.cells", 7, "2"),
        ("r_dotted_names.report.report", "r_dotted_names.tables.format.item", 5, "3"),
        ("r_dotted_names.report.report", "r_dotted_names.tables..clean", 1, "4"),
    },
    # a bare call of the caller's own name is the module's function, itself, beside another module's of the name
    "python_recursion": {
        ("python_recursion.flat.total", "python_recursion.flat.walk", 1, "6"),
        ("python_recursion.tree.walk", "python_recursion.tree.walk", 1, "3"),
    },
    # a call on a constructor's parameter property (`private spare: Engine`, `readonly pump: Pump`) reaches the
    # method of the class it is declared with, never another class's of the name
    "ts_parameter_properties": {
        ("car.Car.drive", "car.Pump.start", 6, "13"),
        ("car.Car.drive", "car.Engine.start", 2, "14,15"),
    },
    # a value of a stated type is of a class of the caller's language: a Python class of the type's name is
    # another class
    "ts_other_language_types": {
        ("shop.weighParcel", "shop.Parcel.weight", 2, "6"),
    },
    # a call on a library collection held by a constructor's parameter property is no guess among project methods
    "ts_library_objects": {
        ("store.fill", "store.Box.get", 15, "28"),
        ("store.fill", "store.Box.add", 16, "26"),
    },
    # a call in an anonymous class's method or in an enum constant's body has that method as its caller
    "java_anonymous": {
        ("geo.Point.Point", "geo.Point.Point", 9, "7"),
        ("geo.Point.Point", "geo.Point.Point", 9, "8"),
        ("geo.Point.origin", "geo.Point.Point", 7, "11"),
        ("geo.Point.onAxis", "geo.Point.Point", 8, "12"),
        ("geo.Point.of", "geo.Point.Point", 9, "13"),
        ("geo.Point$1.run", "geo.Point.origin", 11, "17"),
        ("geo.Shape.CIRCLE.area", "geo.Point.of", 13, "5"),
    },
    # another crate's private or `pub(crate)` function is out of reach; its `pub` one and its own crate's are not
    "rust_private": {
        ("crate::crates::app::src::render", "crate::crates::text::src::shout", 1, "4"),
        ("crate::crates::text::src::shout", "crate::crates::text::src::escape", 5, "2"),
    },
    # a call on a constant of a library type (`&str`) is the library's; one on a constant of a tree type is not
    "rust_constants": {
        ("crate::src::send", "crate::src::Packet::as_bytes", 8, "17"),
    },
    # an overload that takes the arguments as declared is chosen before one that gathers them into `params`
    "csharp_params": {
        ("App.Job.Run", "App.Logger.Log", 5, "13"),
        ("App.Job.Run", "App.Logger.Log", 6, "14"),
    },
    # a lambda or a method group (`KeyMakers.Instance.Key`) is passed to the overload taking a delegate, a plain
    # value to the one taking a value (a type parameter takes any)
    "csharp_delegate_arguments": {
        ("Shop.Use.Run", "Shop.Rules.Handle", 19, "29"),
        ("Shop.Use.Run", "Shop.Rules.Handle", 20, "30"),
        ("Shop.Use.Run", "Shop.Rules.Cache", 22, "31,33"),
        ("Shop.Use.Run", "Shop.Rules.Cache", 21, "32"),
    },
    # one value passed where a `params T[]` parameter begins is an element of it, which that overload takes
    # before one taking a collection the value is not; a collection goes to the collection's overload
    "csharp_params_elements": {
        ("Shop.Use.Run", "Shop.Raising.Raise", 9, "17"),
        ("Shop.Use.Run", "Shop.Raising.Raise", 10, "18"),
    },
    # a `TimeSpan` is stated by a local set from its static members or factories (`TimeSpan.MaxValue`,
    # `TimeSpan.FromMinutes(5)`), by such a call passed directly, or by a parameter, and selects the overload
    # taking a TimeSpan over the one taking an interface
    "csharp_time_arguments": {
        ("Shop.Use.Run", "Shop.Caching.Cache", 9, "19,20,21,22"),
        ("Shop.Use.Run", "Shop.Caching.Cache", 10, "23"),
    },
    # a Java call's overloads of one arity are told apart by the types its arguments state: a literal's, a
    # local's or a parameter's declared type (its type arguments aside), a construction's class; an argument
    # no overload declares with its own type (`b.put(n)` with an `int`, which `long` takes by widening) chooses
    # nothing
    "java_argument_types": {
        ("shop.Box.make", "shop.Box.Box", 6, "20"),
        ("shop.Box.make", "shop.Box.Box", 7, "15,16"),
        ("shop.Box.make", "shop.Box.Box", 8, "17,18"),
        ("shop.Box.make", "shop.Box.Box", 9, "19"),
        ("shop.Box.make", "shop.Box.put", 11, "21"),
        ("shop.Box.make", "shop.Box.put", 12, "22"),
    },
    # a construction that writes its class's package (`new other.Range()`) makes that package's class, not
    # the class of the simple name the file imports
    "java_qualified_names": {
        ("app.Main.run", "other.Range.Range", 4, "7"),
        ("app.Main.run", "shop.Range.Range", 4, "8"),
    },
    # a C++ call on a data member of the caller's own class in a method defined outside the class body
    # (`member_.Valid()`, `field_->Ref()`) reaches the class the member is declared with, never the caller's own
    # method of the name nor another class's; one on an element of a member (`items_[1].Seek(2)`) is not guessed
    "cpp_member_receivers": {
        ("db::db::Cursor::Valid", "db::db::Iter::Valid", 3, "12"),
        ("db::db::Cursor::Step", "db::db::Iter::Ref", 5, "14"),
        ("db::db::Cursor::Step", "db::db::Cursor::Cursor", 11, "16"),
        ("db::db::Cursor::Step", "db::db::Cursor::Cursor", 10, "17"),
    },
    # a C++ class nested in another (`List::iterator`) is what a value of its simple name has inside the class
    # that holds it; elsewhere that name is another scope's (`Table::iterator`, a typedef of a library
    # iterator), whose operators and methods are no call of the nested class's
    "cpp_nested_classes": {
        ("list::box::List::first", "list::box::List::iterator::value", 4, "8"),
        ("list::box::List::first", "list::box::List::begin", 5, "7"),
    },
    # a C++ call in a method written in its class body reaches the definition of the member its class declares,
    # wherever that is defined (a source file beside the header's folder), with the overload its arguments
    # select and the default the declaration writes
    "cpp_member_definitions": {
        ("include/spec/spec::testing::Expectation::IsSatisfied", "src/spec::testing::Expectation::CheckCount", 3,
         "6"),
        ("include/spec/spec::testing::Expectation::IsSatisfied", "src/spec::testing::Expectation::CheckCount", 4,
         "7"),
        ("include/spec/spec::testing::Expectation::IsSatisfied", "src/spec::testing::Expectation::Count", 5, "8"),
    },
    # a C++ call of a free function its header declares reaches the definition a source file of another folder
    # holds, never the prototype; a `static` function of another file is no definition of it
    "cpp_free_definitions": {
        ("include/fmt/base::fmt::detail::check", "src/format::fmt::detail::report_error", 4, "6"),
        ("include/fmt/base::fmt::detail::check", "include/fmt/base::fmt::detail::log_line", 4, "7"),
    },
    # `c_str()` on a value of unknown type (an element of a library container) is the library text's, not the
    # one project class's of that name, which a value declared with that class reaches
    "cpp_library_members": {
        ("print::testing::Print", "print::testing::Write", 10, "13,14,15"),
        ("print::testing::Print", "print::testing::Location", 11, "15"),
        ("print::testing::Print", "print::testing::FilePath::c_str", 6, "13"),
    },
    # a C++ class named by its simple name is the one the nearest namespace around the caller declares:
    # `MockFunction<int()>` in `testing` makes a `testing::MockFunction`, which writes no constructor, never
    # the `testing::internal::MockFunction` whose constructor a caller in `testing::internal` reaches; a call
    # on the value reaches what its base defines
    "cpp_visible_classes": {
        ("use_test::testing::Run", "spec::testing::internal::MockFunction::Call", 10, "5"),
        ("use_test::testing::internal::Direct", "spec::testing::internal::MockFunction::MockFunction", 9, "9"),
    },
    # a bare C++ call reaches a free function of a namespace around the caller (`testing::AllOf` from
    # `testing::matchers_test`), never one of a namespace nested beside it (`adl_test::AllOf`), which only a
    # caller inside that namespace reaches
    "cpp_namespace_lookup": {
        ("arithmetic_test::testing::matchers_test::Combined", "matchers::testing::AllOf", 4, "4"),
        ("arithmetic_test::testing::matchers_test::adl_test::Local",
         "arithmetic_test::testing::matchers_test::adl_test::AllOf", 7, "8"),
    },
    # a bare C++ call in a free function (`Invoke(helper)` under `using namespace testing`) reaches the free
    # function of its name, never a class's method of that name, which a call on a value of the class reaches
    "cpp_free_callers": {
        ("use_test::Run", "actions::testing::Invoke", 4, "5"),
        ("use_test::Run", "actions::testing::ActionBase::Invoke", 7, "7"),
    },
    # a C++ constructor's member initializers are its calls (`: key_(CreateKey())`), in its class body, outside
    # it and before a function-try-block alike; one of a base (`: Store(1, 2)`) or of the class itself
    # (`: Counter()`) calls that class's constructor its arguments select
    "cpp_initializer_lists": {
        ("keys::keys::Counter::Counter", "keys::keys::Store::Store", 9, "12"),
        ("keys::keys::Counter::Counter", "keys::keys::CreateKey", 3, "12"),
        ("keys::keys::Counter::Counter", "keys::keys::Counter::Counter", 12, "13"),
        ("keys::keys::Store::Store", "keys::keys::CreateKey", 3, "7"),
        ("keys::keys::Store::Store", "keys::keys::Scale", 4, "7"),
        ("keys::keys::Store::Store", "keys::keys::Scale", 4, "9"),
        ("keys::keys::Store::Store", "keys::keys::CreateKey", 3, "6"),
        ("keys::keys::Store::Store", "keys::keys::Scale", 4, "7,8"),
    },
    # a C++ call qualified with a namespace (`core::print(stderr, "done")`) reaches that namespace's functions,
    # never a free function of another namespace (`detail::print`) whose parameters its arguments fit better; a
    # namespace a macro opens is not read, so a function outside any namespace may be one of that namespace's
    "cpp_qualified_namespaces": {
        ("report::report", "core::print", 30, "4,5"),
        ("report::report", "core-inl::detail::print", 5, "6"),
    },
    # `using Base::draw;` in a C++ class puts the base's overloads beside the class's own: a bare call in its
    # method and a call on a value of the class reach the one the arguments select, the base's included; a
    # class without it hides the base's overloads behind its own
    "cpp_using_members": {
        ("shapes::shapes::Derived::render", "shapes::shapes::Base::draw", 4, "13"),
        ("shapes::shapes::Derived::render", "shapes::shapes::Base::draw", 5, "14"),
        ("shapes::shapes::Derived::render", "shapes::shapes::Derived::draw", 11, "15"),
        ("shapes::shapes::Hidden::render", "shapes::shapes::Hidden::draw", 21, "22"),
        ("shapes::shapes::paint", "shapes::shapes::Base::draw", 4, "26"),
        ("shapes::shapes::paint", "shapes::shapes::Derived::draw", 11, "27"),
    },
    # a mock's expectation (`EXPECT_CALL(runner, Run(...))`, `ON_CALL(*other, Stop())`) names the method of the
    # value it is set on, never another class's method of the name; the matchers it passes are calls
    "cpp_expectations": {
        ("expect::link::expect", "expect::link::MockRunner::Run", 11, "19,21"),
        ("expect::link::expect", "expect::link::MockRunner::Stop", 12, "20"),
        ("expect::link::expect", "expect::link::Matches", 15, "19"),
    },
    # a C++ method's const and non-const overloads (`impl()` giving `Impl*` and `const Impl*`) give a value of one
    # class, whose method a call on it reaches; a bare call of them in a method is the one as constant as the caller
    "cpp_const_overloads": {
        ("unit::Unit::count", "unit::internal::UnitImpl::count", 4, "19"),
        ("unit::Unit::count", "unit::Unit::impl", 13, "19"),
        ("unit::Unit::reset", "unit::internal::UnitImpl::count", 4, "20"),
        ("unit::Unit::reset", "unit::Unit::impl", 12, "20"),
    },
    # a C++ call through a standard smart pointer (`impl_->Bound()` on a `std::shared_ptr<const Interface>` member,
    # `local->Bound()` on a `std::unique_ptr<Interface>` local) reaches the pointee's class's method, never the
    # caller's own class's of the name
    "cpp_smart_pointers": {
        ("holder::Holder::Bound", "holder::Interface::Bound", 5, "11"),
        ("holder::Holder::Describe", "holder::Interface::Describe", 6, "12"),
        ("holder::Holder::Both", "holder::Interface::Describe", 6, "14"),
        ("holder::Holder::Both", "holder::Interface::Bound", 5, "16"),
    },
    # a C++ value of a standard library class (`std::stack<int> pending`, `auto q = std::queue<int>()`,
    # `new std::stack<int>()`) is made by no project constructor and its calls reach no project method of
    # their name, not even the one of a project class of its simple name (`args::stack`), nor where two blocks
    # declare the name with two library classes
    "cpp_library_receivers": {
        ("args::args::run", "args::args::Parser::push", 6, "16"),
        ("args::args::run", "args::args::stack::stack", 10, "21"),
        ("args::args::run", "args::args::stack::pop", 11, "22"),
    },
    # a C++ definition in a source file that no other file declares belongs to that file: a header's call
    # (`describe(it)` in scan.h) does not reach it, while a file that includes the source file (`all.cc`
    # including parts.cc) and one that calls through a header's prototype reach their definitions; an operator
    # on a value of an alias (`buffer_iterator`, naming `buffer::iterator`) does not reach the operator of a
    # class of that simple name the source file keeps to itself
    "cpp_source_visibility": {
        ("all::whole", "parts::piece::covers", 2, "4"),
        ("all::run", "writer::emit", 4, "5"),
        ("ranges-test::check", "scan::at_end", 6, "10"),
        ("ranges-test::check", "ranges-test::counter::operator==", 6, "10"),
        ("ranges-test::walk", "scan::report", 7, "13"),
        ("ranges-test::walk", "ranges-test::describe", 12, "13"),
        ("writer::emit", "writer::writer::flush", 3, "4"),
        # a declaration in a header only one source file includes (mock.h) is that file's: another file's bare
        # call of the name (`shut(fd)` in use-test.cc) reaches neither it nor its definition
        ("mock-test::closing", "mock-test::mock::shut", 3, "4"),
    },
    # a C++ operator written on a value whose class owns none of its name reaches the free operator that takes
    # the class first: a friend the class body defines (through an alias of the class, `buffer_iterator`, in
    # the header and in a source file) or a namespace's operator; none where the other operand is of another
    # class than the operator's second parameter (`a != b` of two iterators), where the operator's file is
    # not one the caller includes (chrono.h's `iterator`, a library pointer sharing the class's simple name),
    # or on built-in values (`a != b` of `int`s); a member operator of another class of the simple name
    # (`range::iterator`, beside the caller) that cannot take the other operand is not the one called
    "cpp_free_operators": {
        ("scan-test::ends", "scan::io::buffer::operator==", 10, "3"),
        ("scan::io::skip", "scan::io::buffer::operator==", 10, "26"),
        ("scan::io::skip", "scan::io::buffer::operator!=", 11, "27"),
        ("scan::io::skip", "scan::io::buffer::iterator::operator*", 9, "29"),
        ("scan::io::moved", "scan::io::operator!=", 23, "31"),
    },
    # a C++ `->` on a value of a class, not a pointer (the value an alias template's function returns, in
    # place or kept in an `auto` local), calls the class's `operator->`, and the member is the class's that
    # the alias writes in the place of the parameter the operator points at (`expected<data>` for
    # `const T*`); `scan::read` is the namespace's function though a class's method shares its name, and a
    # function declared `auto lookup() -> entry*` gives a pointer to its class
    "cpp_arrow_operators": {
        ("result-test::first", "result::scan::read", 27, "3"),
        ("result-test::first", "result::scan::expected::operator->", 7, "3"),
        ("result-test::first", "result::scan::data::value", 15, "3"),
        ("result-test::kept", "result::scan::read", 27, "5"),
        ("result-test::kept", "result::scan::expected::operator->", 7, "6"),
        ("result-test::kept", "result::scan::data::value", 15, "6"),
        ("result-test::pointed", "result::scan::lookup", 30, "8"),
        ("result-test::pointed", "result::scan::entry::value", 20, "8"),
        ("result-test::held", "result::scan::entry::value", 20, "9"),
    },
    # a C++ argument that is a call's value states the class the callee returns (`fmt::arg(...)` gives a
    # `named_arg`), which selects the overload taking that class; a parameter a member template writes with its
    # own parameter (`std::reference_wrapper<T>`, `const named_arg<T, char>&`) takes no value of another class
    # (`custom c`), which the overload taking any `const T&` takes, nor a number
    "cpp_deduced_parameters": {
        ("args-test::fill", "args::fmt::arg_store::push_back", 17, "11"),
        ("args-test::fill", "args::fmt::arg_store::push_back", 15, "10,12"),
        ("args-test::fill", "args::fmt::arg", 11, "11"),
    },
    # a C++ object declared from a call's value of its own class (`const FilePath up(path.Parent())`) is that
    # value: no constructor runs, not even the copy constructor the argument's class would select
    "cpp_elided_copies": {
        ("path::walk", "path::FilePath::Parent", 8, "4"),
        ("path::walk", "path::FilePath::FilePath", 7, "6"),
    },
    # a Swift call on `super` is no call of the caller's own override of the name nor of another class's: the
    # base here is a library class (`UIViewController`); a bare call of the name is the caller's own
    "swift_super_calls": {
        ("App.Screens.Screen.viewDidLoad", "App.Screens.Screen.viewDidLoad", 4, "6"),
    },
    # a Dart local set from a method of a value of a library type (`s.listen(f)` on a `Stream<int>`) holds a
    # library value, whose `resume()` is no call of the project's `resume`; one set from a method of a project
    # type (`registry.find()`) is of a type the call does not state, guessed as before
    # a Dart call on the value a library type's static method or constructor gives (`MediaType.parse(x).change(..)`,
    # `MediaType(..).change(..)`) is the library's; on a tree type's (`Headers.parse(x).copy()`) it stays a guess by name
    "dart_library_chains": {
        ("adjust", "dart_library_chains.lib.message.Headers.parse", 8, "16"),
        ("adjust", "dart_library_chains.lib.message.Headers.copy", 10, "16"),
    },
    # a Dart local made through an import prefix (`http.Request(..)`) is of that library's type: a call on it or on
    # its property (`request.headers.addAll(..)`) reaches that library's methods only, none where the library lies
    # outside the tree (package:http), the library's where it is the tree's (`maps.Request()`)
    "dart_prefixed_values": {
        ("post", "dart_prefixed_values.lib.maps.Request.send", 4, "9"),
    },
    "dart_library_values": {
        ("run", "dart_library_values.lib.player.Registry.find", 8, "14"),
        ("run", "dart_library_values.lib.player.Player.resume", 4, "15,16"),
    },
    # a Java call on `super` reaches the base class's method, never the caller's own override, and nothing
    # where the base is a library class (`Object.toString`); one on `Child.this` reaches the outer class's
    "java_super_calls": {
        ("shop.Child.area", "shop.Base.area", 4, "5"),
        ("shop.Child.Inner.area", "shop.Child.area", 4, "14"),
    },
    # a Java value declared with a class written with its outer class (`Calendar.Date`) reaches that nested
    # class's method, one declared with the simple name (`Date`) the class of that name, not the nested one, and
    # one of a library's nested class (`Outside.Date`) no method of the tree
    "java_nested_types": {
        ("shop.Use.run", "shop.Calendar.Date.getYear", 5, "7"),
        ("shop.Use.run", "shop.Date.getYear", 4, "8"),
    },
    # a bare Java call in a method of a nested class (`Vector.ListItr`) reaches that class's or its bases'
    # methods, never those of another class's nested class of the same simple name (`LinkedList.ListItr`)
    "java_nested_callers": {
        ("shop.Vector.ListItr.step", "shop.Vector.Itr.check", 5, "11"),
    },
    # a Go name written without a package is the caller's package's: a bare call in a method reaches its
    # package's function (`clean`), never another package's of the name nor one only another package defines
    # (`helper`); a call on a field of a predeclared type (`w.err.Error()`) or of the package's own type that
    # lacks the method (`w.p.Write`) is no call of another package's same-named type's method, and one on a
    # value of unknown type (`os.Stdout.Close()`) is not guessed among the packages' types' methods of its name
    "go_package_scope": {
        ("other/other.Run", "other/other.helper", 13, "15"),
        ("text/text.Pad", "text/text.clean", 3, "6"),
        ("text/text.Writer.Flush", "text/text.clean", 3, "19"),
    },
    # printer depends on grep-searcher only: `Matcher::new()` does not reach the `new` of crate other
    "rust_workspace": {
        ("crate::crates::printer::src::run", "crate::crates::searcher::src::Searcher::new", 7, "8"),
    },
}


@pytest.fixture(scope="module")
def built(tmp_path_factory):
    return fixture_graphs(tmp_path_factory, FIXTURES)


@pytest.mark.parametrize("name", sorted(CASES))
def test_calls_are_exactly_the_selected_edges(built, name):
    rows = query_graph(built(name), EDGES)
    edges = {(without_digest(a), without_digest(b), line, lines) for a, b, line, lines in rows}
    assert edges == CASES[name]


def test_an_impl_of_a_workspace_crates_trait_points_at_that_trait(built):
    rows = query_graph(
        built("rust_workspace"),
        "MATCH (a)-[:IMPLEMENTS]->(b) RETURN a.qualified_name, b.qualified_name, b.file_path",
    )
    sink = ["crate::crates::searcher::src::sink::Sink", "crates/searcher/src/sink.rs"]
    assert rows == [["crate::crates::printer::src::Standard", *sink]]

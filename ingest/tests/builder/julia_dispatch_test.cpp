#include "builder/call_edges/julia_dispatch.hpp"

#include <gtest/gtest.h>

#include "parsers/shared/small_stack.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel::ingest::call_edges {
namespace {

// A small tree's types: `Weights <: AbstractWeights <: AbstractVector`, `Plain` with no supertype, and
// `Model <: StatisticalModel`, a supertype of another package.
CallIndexes tree_types() {
  CallIndexes idx;
  idx.tree_type_names = {"Weights", "AbstractWeights", "Plain", "Model"};
  idx.ancestors["Weights"] = {"AbstractWeights", "AbstractVector"};
  idx.ancestors["AbstractWeights"] = {"AbstractVector"};
  idx.ancestors["Model"] = {"StatisticalModel"};
  return idx;
}

ParsedFunction method_taking(const std::vector<std::string>& annotations, std::string signature = "f(...)") {
  ParsedFunction f;
  f.name = "f";
  f.signature = std::move(signature);
  f.file_path = "src/f.jl";
  for (const std::string& annotation : annotations) {
    ParsedParameter p;
    p.name = "p";
    if (!annotation.empty()) p.type_annotation = annotation;
    f.parameters.push_back(std::move(p));
  }
  return f;
}

// Whether a value of the stated type may be of the type a method declares in its place.
struct TakeCase {
  std::string declared;
  std::string stated;
  bool takes;
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.declared << " <- " << c.stated; }

class JuliaMayTake : public ::testing::TestWithParam<TakeCase> {};
TEST_P(JuliaMayTake, ByTheStatedTypesOfTheArguments) {
  const CallIndexes idx = tree_types();
  const std::vector<std::string> stated = {GetParam().stated};
  EXPECT_EQ(julia_may_take(method_taking({GetParam().declared}), stated, idx), GetParam().takes);
}
INSTANTIATE_TEST_SUITE_P(
    Types, JuliaMayTake,
    ::testing::Values(
        // library types: supertypes and dimensions
        TakeCase{"Integer", "Int", true}, TakeCase{"Real", "Int", true}, TakeCase{"AbstractFloat", "Int", false},
        TakeCase{"Integer", "UnitRange", false}, TakeCase{"AbstractVector{<:Integer}", "UnitRange", true},
        TakeCase{"AbstractVector", "AbstractMatrix", false}, TakeCase{"AbstractArray{<:Real,3}", "Matrix", false},
        TakeCase{"Base.AbstractArray", "Matrix", true}, TakeCase{"AbstractVecOrMat{<:Real}", "Matrix", true},
        TakeCase{"AbstractVecOrMat", "Int", false}, TakeCase{"UnitRange{Int}", "AbstractVector", true},
        // a type's own value
        TakeCase{"Type{T}", "Type", true}, TakeCase{"AbstractVector", "Type", false}, TakeCase{"Plain", "Type", false},
        // tuples by their elements' kind; `Val` by its symbol
        TakeCase{"NTuple{2,UnitRange{<:Integer}}", "Tuple{UnitRange}", true},
        TakeCase{"NTuple{2,Integer}", "Tuple{UnitRange}", false}, TakeCase{"NTuple{2,Integer}", "Tuple", true},
        TakeCase{"Tuple{Int,Vararg{Int}}", "Tuple{Int}", true}, TakeCase{"Integer", "Tuple{Int}", false},
        TakeCase{"Val{:fast}", "Val{:slow}", false}, TakeCase{"Val{:fast}", "Val{:fast}", true},
        TakeCase{"Val{T}", "Val{:slow}", true},
        // the tree's types, by the supertypes it declares
        TakeCase{"AbstractWeights", "UnitRange", false}, TakeCase{"AbstractWeights", "Vector", false},
        TakeCase{"AbstractWeights", "AbstractVector", true}, TakeCase{"AbstractVector{<:Real}", "Weights", true},
        TakeCase{"AbstractMatrix", "Weights", false}, TakeCase{"Plain", "Weights", false},
        TakeCase{"Weights", "AbstractWeights", true}, TakeCase{"Any", "Plain", true},
        TakeCase{"AbstractVector", "Plain", false}, TakeCase{"AbstractVector", "Model", true},
        // unions, and what is not known here, take anything their members may
        TakeCase{"Union{Nothing, AbstractWeights}", "Nothing", true},
        TakeCase{"Union{Integer, AbstractWeights}", "Symbol", false}, TakeCase{"T", "Int", true},
        TakeCase{"IO", "Int", true}, TakeCase{"Integer", "RealArray", true}, TakeCase{"", "Tuple", true}));

// Types nested without end are read only so deep, and then admit anything.
TEST(JuliaMayTake, DeepTypesDoNotExhaustTheStack) {
  const CallIndexes idx = tree_types();
  std::string unions = "Integer";
  std::string stated = "Int";
  std::string tuples = "Int";
  for (int i = 0; i < 20000; ++i) {
    unions = "Union{Nothing," + unions + "}";
    stated = "Tuple{" + stated + "}";
    tuples = "NTuple{1," + tuples + "}";
  }
  bool unions_take = false;
  bool tuples_take = false;
  vantrel::ingest::testing::run_on_small_stack([&] {
    unions_take = julia_may_take(method_taking({unions}), std::vector<std::string>{"Symbol"}, idx);
    tuples_take = julia_may_take(method_taking({tuples}), std::vector<std::string>{stated}, idx);
  });
  EXPECT_TRUE(unions_take);
  EXPECT_TRUE(tuples_take);
  // Near the top the types are read: a tuple of tuples of ranges is no tuple of tuples of integers.
  EXPECT_FALSE(julia_may_take(method_taking({"NTuple{2,NTuple{2,Integer}}"}),
                              std::vector<std::string>{"Tuple{Tuple{UnitRange}}"}, idx));
}

TEST(JuliaMayTake, NoMethodOfAParametricTypesConstructor) {
  const CallIndexes idx = tree_types();
  const auto point = [](std::string signature) {
    ParsedFunction f = method_taking({"T"}, std::move(signature));
    f.name = "Point";
    return f;
  };
  EXPECT_FALSE(julia_may_take(point("Point{T}(x::T) where {T}"), {}, idx));
  EXPECT_FALSE(julia_may_take(point("function Point{T}(x::T) where {T}"), {}, idx));
  EXPECT_TRUE(julia_may_take(point("Point(x::T) where {T}"), {}, idx));
  EXPECT_TRUE(julia_may_take(point("function Base.Point(x::T) where {T}"), {}, idx));
}

// Of several methods the call may run, those another one shadows for every value it may pass go.
struct SpecificCase {
  std::string name;
  std::vector<std::vector<std::string>> methods;  // each method's annotations ("" for none)
  std::vector<std::string> stated;
  std::vector<std::size_t> kept;  // indexes into methods
};
void PrintTo(const SpecificCase& c, std::ostream* os) { *os << c.name; }

class JuliaMostSpecific : public ::testing::TestWithParam<SpecificCase> {};
TEST_P(JuliaMostSpecific, KeepsWhatMayRun) {
  CallIndexes idx = tree_types();
  std::vector<ParsedFunction> methods;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < GetParam().methods.size(); ++i) {
    methods.push_back(method_taking(GetParam().methods[i]));
    names.push_back("f#" + std::to_string(i));
  }
  std::vector<std::string_view> candidates;
  for (std::size_t i = 0; i < methods.size(); ++i) {
    idx.record_of[names[i]] = &methods[i];
    candidates.push_back(names[i]);
  }
  julia_keep_most_specific(candidates, GetParam().stated, idx);
  std::vector<std::string_view> expected;
  for (const std::size_t i : GetParam().kept) expected.push_back(names[i]);
  EXPECT_EQ(candidates, expected);
}
INSTANTIATE_TEST_SUITE_P(
    Methods, JuliaMostSpecific,
    ::testing::Values(
        SpecificCase{"literal", {{"", "Real"}, {"", "Integer"}}, {"", "Int"}, {1}},
        SpecificCase{"untyped_is_any", {{"Integer"}, {""}}, {"Int"}, {0}},
        // a method for a subtype of the stated type may run for the values of that subtype
        SpecificCase{"subtype", {{"Any"}, {"AbstractFloat"}}, {"Real"}, {0, 1}},
        SpecificCase{"tree_subtype", {{"AbstractWeights"}, {"Weights"}}, {"AbstractWeights"}, {0, 1}},
        SpecificCase{"tree_over_library", {{"AbstractVector"}, {"AbstractWeights"}}, {"Weights"}, {1}},
        // where a place's type is not stated, the methods must declare it alike
        SpecificCase{"unstated_place", {{"Dict", ""}, {"Dict{Bool}", "AbstractArray{Bool}"}}, {"Dict", ""}, {0, 1}},
        SpecificCase{"same_unstated_place", {{"Real", "Int"}, {"Integer", "Int"}}, {"Int", ""}, {1}}));

}  // namespace
}  // namespace vantrel::ingest::call_edges

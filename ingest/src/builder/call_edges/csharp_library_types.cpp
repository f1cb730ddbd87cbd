/*
 * Answers from a fixed compile-time table which kind of conversion takes a .NET collection to a
 * parameter's type. The argument's bare name picks one row, and whether the parameter writes type
 * arguments decides which of that row's two interface lists is searched. Rows only view the name
 * arrays, so several collections can share one list and a lookup allocates nothing and changes no
 * state.
 */
#include "builder/call_edges/csharp_library_types.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace vantrel::ingest::call_edges {

namespace {

// A generic collection of System.Collections.Generic with the interfaces it implements, by their names
// without type arguments: generic ones, then the non-generic ones.
struct LibraryCollection {
  std::string_view name;
  // A view, not a copy: the arrays it points to have static storage and outlive each row.
  std::span<const std::string_view> generic;
  std::span<const std::string_view> non_generic;
};

// A name can stand in both lists of a collection, because C# has IEnumerable and IEnumerable<T> as
// separate interfaces. The caller's flag, not the name, tells them apart.
constexpr std::array<std::string_view, 5> kListGeneric = {"IList", "ICollection", "IEnumerable", "IReadOnlyList",
                                                          "IReadOnlyCollection"};
constexpr std::array<std::string_view, 3> kListNonGeneric = {"IList", "ICollection", "IEnumerable"};
constexpr std::array<std::string_view, 5> kSetGeneric = {"ISet", "ICollection", "IEnumerable", "IReadOnlySet",
                                                         "IReadOnlyCollection"};
constexpr std::array<std::string_view, 5> kDictionaryGeneric = {"IDictionary", "ICollection", "IEnumerable",
                                                                "IReadOnlyDictionary", "IReadOnlyCollection"};
constexpr std::array<std::string_view, 3> kDictionaryNonGeneric = {"IDictionary", "ICollection", "IEnumerable"};
constexpr std::array<std::string_view, 2> kSequenceGeneric = {"IEnumerable", "IReadOnlyCollection"};
constexpr std::array<std::string_view, 3> kLinkedListGeneric = {"ICollection", "IEnumerable",
                                                                "IReadOnlyCollection"};
constexpr std::array<std::string_view, 2> kSequenceNonGeneric = {"ICollection", "IEnumerable"};

// Names are compared exactly and the first match is taken, so a collection needs a single row. The
// row count is part of the array's type: a tenth row without raising it does not compile.
constexpr std::array<LibraryCollection, 9> kCollections = {{
    {"List", kListGeneric, kListNonGeneric},
    {"HashSet", kSetGeneric, kSequenceNonGeneric},
    {"SortedSet", kSetGeneric, kSequenceNonGeneric},
    {"Dictionary", kDictionaryGeneric, kDictionaryNonGeneric},
    {"SortedDictionary", kDictionaryGeneric, kDictionaryNonGeneric},
    {"SortedList", kDictionaryGeneric, kDictionaryNonGeneric},
    {"Queue", kSequenceGeneric, kSequenceNonGeneric},
    {"Stack", kSequenceGeneric, kSequenceNonGeneric},
    {"LinkedList", kLinkedListGeneric, kSequenceNonGeneric},
}};

bool holds(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

LibraryConversion csharp_library_conversion(std::string_view argument, std::string_view parameter,
                                            bool generic_parameter) {
  const auto* found = std::find_if(kCollections.begin(), kCollections.end(),
                                   [&](const LibraryCollection& c) { return c.name == argument; });
  // An argument that is itself typed as an interface, such as IList, has no row and ends here too.
  if (found == kCollections.end()) return LibraryConversion::none;
  if (generic_parameter) {
    // For a List argument, parameter List<T> matches the row's own name and IReadOnlyList<T>
    // matches its generic list, while ISet<T> matches neither and gives none.
    return parameter == found->name || holds(found->generic, parameter) ? LibraryConversion::generic
                                                                         : LibraryConversion::none;
  }
  // The collection's own name is not tested here: for a List argument, a bare IEnumerable gives
  // non_generic, but a bare List gives none.
  return holds(found->non_generic, parameter) ? LibraryConversion::non_generic : LibraryConversion::none;
}

}  // namespace vantrel::ingest::call_edges

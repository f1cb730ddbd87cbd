#pragma once

#include <string_view>

namespace vantrel::ingest::call_edges {

// How a parameter's type takes an argument of one of the .NET library's collection types that a tree does not
// define itself.
enum class LibraryConversion {
  none,         // the parameter's type is no interface the collection implements
  non_generic,  // a non-generic interface it implements (`IEnumerable`)
  generic,      // the collection's own type or a generic interface it implements (`IEnumerable<T>`)
};

// How a parameter declared as `parameter` (without type arguments; `generic_parameter` when it writes some)
// takes an argument of the library collection `argument` (`List`, `Dictionary`, ...). The generic interfaces
// are the more specific conversion, which C# overload resolution prefers: `WriteRecords(list)` on a `List<T>`
// is `WriteRecords<T>(IEnumerable<T>)`, not `WriteRecords(IEnumerable)`. `none` for a type the table does not
// hold.
LibraryConversion csharp_library_conversion(std::string_view argument, std::string_view parameter,
                                            bool generic_parameter);

}  // namespace vantrel::ingest::call_edges

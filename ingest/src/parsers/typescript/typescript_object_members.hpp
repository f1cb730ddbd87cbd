#pragma once

// The functions an object literal written at the top level holds: its methods and the function values of its
// properties (the hooks of a plugin object, the handlers of a route table). Each is named after its property,
// within the scope of the name the object is bound to.

#include <tree_sitter/api.h>

#include <span>
#include <string>
#include <vector>

#include "parsers/records/parse_result.hpp"
#include "parsers/typescript/typescript_context.hpp"

namespace vantrel::ingest::typescript {

// Appends a record for every method and function-valued property of `object`, and of the object literals its
// properties hold, named `<module>.<scopes...>.<property>`. Members named by a string, number or computed key
// are passed over. The call collector does not enter the nodes of `skip` (definitions recorded on their own).
void object_member_functions(TSNode object, TsContext& context, const std::vector<std::string>& scopes,
                             std::span<const NodeId> skip, std::vector<ParsedFunction>& functions);

}  // namespace vantrel::ingest::typescript

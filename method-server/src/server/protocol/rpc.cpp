#include "server/protocol/rpc.hpp"

#include "json_release/json_tree_release.hpp"

namespace ferrule::protocol {

nlohmann::json RpcError::to_json() const {
  // Member by member, and released leaves first should a refused allocation unwind through it: the library's
  // destructor of a tree allocates.
  nlohmann::json error = nlohmann::json::object();
  const vantrel::json_release::JsonTreeUnwindRelease release_error(error);
  error["code"] = code;
  error["message"] = message;
  if (data) vantrel::json_release::copy_json_tree(*data, error["data"]);
  return error;
}

}  // namespace ferrule::protocol

#include "module_functions.hpp"

namespace vantrel::py {

std::span<PyMethodDef> module_functions() {
  // Each function joins this table when its body is built.
  static PyMethodDef functions[] = {
      {nullptr, nullptr, 0, nullptr},
  };
  return std::span<PyMethodDef>(functions, std::size(functions) - 1);
}

}  // namespace vantrel::py

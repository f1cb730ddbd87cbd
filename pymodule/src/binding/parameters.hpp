#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::py {

// How a parameter's Python value is accepted and converted.
enum class ArgumentKind : std::uint8_t {
  path,       // str or os.PathLike returning str, encoded with the file-system encoding
  text,       // str only, as UTF-8
  path_text,  // str only, as UTF-8, naming a path or a revision: a NUL character is refused as the os functions refuse it
  flag,       // True, False or a numpy boolean; never None
  count,      // int or __index__, 0 to 2**64-1
  text_list,  // a sequence of str that is not itself a str
  object,     // any object, borrowed for the length of the call
};

struct Parameter {
  const char* name;
  ArgumentKind kind;
};

// A function's parameter table: the first parameter is positional-or-keyword and required, every other one is
// keyword-only and optional.
struct Signature {
  const char* function;  // name without "()"
  std::span<const Parameter> parameters;
};

// An object argument: the caller's reference, which outlives the call.
struct BorrowedObject {
  PyObject* object = nullptr;
};

// A converted argument; monostate when the caller left it out or passed None to an optional non-flag.
using ArgumentValue = std::variant<std::monostate, std::filesystem::path, std::string, bool, std::uint64_t,
                                   std::vector<std::string>, BorrowedObject>;

// The six functions' tables.
extern const Signature kBuildSignature;
extern const Signature kRepoTreeSignature;
extern const Signature kReadManifestSignature;
extern const Signature kLanguageForPathSignature;
extern const Signature kRunCliSignature;
extern const Signature kRunMcpServerSignature;

}  // namespace vantrel::py

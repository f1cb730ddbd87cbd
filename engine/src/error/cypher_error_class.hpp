#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace tessel::error {

// What kind of mistake a failed Cypher statement made, for clients that act on it without reading the text:
// the statement cannot be read (Syntax), it reads but means nothing before a row is read (Semantic: an unknown
// variable, a misplaced aggregate, a rebound name, arms of a UNION that disagree), an operand or argument is
// of the wrong kind once rows run (Type), a value is of the right kind but out of range or of the wrong form
// (Argument), it names an element that no longer exists (EntityNotFound), it calls a procedure the catalogue
// does not hold (Procedure), or a write would leave the graph inconsistent and is refused (Constraint: a plain
// DELETE of a node that keeps relationships). None means the statement failed for another reason (a ceiling, a
// cancellation, a fault) or where the error was made it was not classified.
enum class CypherErrorClass { None, Syntax, Semantic, Type, Argument, EntityNotFound, Procedure, Constraint };

// "SyntaxError", "SemanticError", "TypeError", "ArgumentError", "EntityNotFound", "ProcedureError",
// "ConstraintVerificationFailed"; "" for None.
constexpr std::string_view cypher_error_class_name(CypherErrorClass c) {
  switch (c) {
    case CypherErrorClass::None: return "";
    case CypherErrorClass::Syntax: return "SyntaxError";
    case CypherErrorClass::Semantic: return "SemanticError";
    case CypherErrorClass::Type: return "TypeError";
    case CypherErrorClass::Argument: return "ArgumentError";
    case CypherErrorClass::EntityNotFound: return "EntityNotFound";
    case CypherErrorClass::Procedure: return "ProcedureError";
    case CypherErrorClass::Constraint: return "ConstraintVerificationFailed";
  }
  return "";
}

// An executor's failure: its text, which is what every caller reads and compares, and the class given where
// it was made. It is a string so that the many steps that extend or pass on a text keep working; a step that
// copies it into a plain std::string drops the class (the statement then fails unclassified, never
// misclassified).
class ClassedText : public std::string {
 public:
  ClassedText() = default;
  ClassedText(std::string text) : std::string(std::move(text)) {}  // NOLINT: an unclassified text
  ClassedText(const char* text) : std::string(text) {}             // NOLINT: an unclassified text
  ClassedText(CypherErrorClass error_class, std::string text)
      : std::string(std::move(text)), error_class_(error_class) {}

  CypherErrorClass error_class() const noexcept { return error_class_; }

 private:
  CypherErrorClass error_class_ = CypherErrorClass::None;
};

}  // namespace tessel::error

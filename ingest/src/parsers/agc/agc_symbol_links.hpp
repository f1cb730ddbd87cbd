#pragma once

#include "parsers/records/parse_result.hpp"

namespace vantrel::ingest::agc {

// Facts of an AGC program that cross file boundaries, settled on the merged result of every file.

// Marks with "role_hint" = "routine" every function that some Call transfer reaches. Jumps, branches and
// indirect transfers do not make a routine.
void mark_called_routines(ParseResult& merged);

// Appends an alias link for every "="/EQUALS constant and a points-to link for every address constant (CADR,
// ADRES, ECADR, BBCON, GENADR) whose value names a constant or routine of the same program; a constant of the
// name wins over a routine.
void link_agc_aliases(ParseResult& merged);

}  // namespace vantrel::ingest::agc

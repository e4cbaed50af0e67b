// Binding a native parameter block to a statement's parameter markers. The
// block is a count, that many field definitions and one data buffer holding,
// at each definition's offset, a null-flag byte (1 = a value is present)
// followed by the value: the stored bytes of a fixed or string type, or for a
// BLOB or memo a 32-bit length and the 32-bit registry id of the value
// (parameter_values.h).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/expressions/tree/exp_token.h"
#include "engine/sql/model/parameter_block.h"

namespace vorlex {

// Binds the first min(Count, markers) definitions to the markers in order:
// each marker takes the definition's type, subtype, size, scale and value.
// Markers beyond the count keep their values; surplus definitions are
// ignored. A value that does not lie inside the buffer, or a BLOB id that is
// not registered, raises 11950 through Statement's database context.
// Returns whether any bound marker's shape (type, subtype, scale, nullness
// or size) differs from the one it had: a value bound in the shape of the
// last binding needs no verification again.
class TQueryStatement;
bool BindStatementParameters(const TQueryStatement& Statement,
                             const std::vector<TExpToken*>& Markers,
                             const TStatementParameters& Parameters);

// The shape Marker is bound in, packed for one comparison with a block's
// definition of its value: type, subtype, scale, nullness and size. A BLOB
// marker (whose bytes lie elsewhere) packs to a shape no definition has.
std::uint64_t MarkerShape(const TExpToken& Marker);

// Whether binding Parameters would change nothing of markers bound in
// Shapes (MarkerShape of each, in order) but the bytes of their values: the
// block defines every marker, each in the type, subtype, size, scale and
// nullness its marker is bound in, none is a BLOB or memo, and every value
// lies inside the buffer. Each value can then be read where it lies, at its
// definition's offset plus one.
bool ParametersKeepMarkerShapes(const std::vector<std::uint64_t>& Shapes,
                                const TStatementParameters& Parameters);

}  // namespace vorlex

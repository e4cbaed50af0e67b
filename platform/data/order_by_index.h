// The index an SQL text's ORDER BY clause describes, for a provider that
// needs a query's default order: the ordering columns (a column given by
// its position in the select list is named by that field of the dataset),
// with the descending ones in DescFields.
#pragma once

#include <memory>
#include <string>

#include "platform/data/defs.h"

namespace vorlex {

class TDataSet;

// Null when the text has no ORDER BY at its outer level or names nothing
// usable there. A qualified name (t.col) gives its last part; a quoted or
// bracketed name is taken without its quotes.
std::unique_ptr<TIndexDef> IndexForOrderBy(const std::string& SQL, const TDataSet* DataSet);

}  // namespace vorlex

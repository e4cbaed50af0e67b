// The comparisons of old and new definitions by which a restructure decides
// whether a table must be rebuilt, or only some of its indexes.
#pragma once

#include "engine/cursor/structure/structure_errors.h"

namespace vorlex {

// True when records stored under Old would differ under New: another
// FieldNo, DataType, stored size or scale, Required, CharCase or compression;
// a plain integer (subtype 0) becoming autoincrement (subtype 29); or another
// default, minimum or maximum text (ignoring case). Names, descriptions and
// other subtype changes do not count.
bool FieldDefinitionHasChanged(const TFieldDefinition& Old, const TFieldDefinition& New);

// True when keys built under Old would differ under New. Old is the table's
// stored index, whose field numbers are positions in StoredFields (position 1
// first); New's field numbers are FieldNo values of NewFields (-1 and -2 the
// system fields in both). Changed: another KeySize, FieldCount,
// CaseInsensitive, Unique or compression (Descending is only reported); or,
// for some key field i before New's first 0, other numbers, other descending
// flags, or a stored field and its new field that FieldDefinitionHasChanged
// tells apart. A new number naming no field of NewFields raises 9985 with the
// number in decimal as field context. An old number naming no stored
// position counts as a change.
bool IndexDefinitionHasChanged(const TTableErrorNames& Names, const TIndexDefinition& Old,
                               const TIndexDefinition& New, TConstFieldList NewFields,
                               TConstFieldList StoredFields);

}  // namespace vorlex

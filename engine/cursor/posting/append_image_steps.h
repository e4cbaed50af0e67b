// The steps that turn a copy of the caller's record into the image a new
// record is stored with: the header's number cleared, autoincrement values
// given, validity checked, the record ID given and the record hash written,
// in that order. A post takes them in the cursor's work record; a private
// result run takes them in the storage it writes many rows from.
#pragma once

#include <cstdint>

#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

class TRecordHashPlan;

// Takes the steps on Image, a copy of the caller's record, under Options.
// The record hash comes from Hash when one is given (a plan made since the
// table's definitions last changed), else from the definitions as they stand.
void PrepareCopiedImage(TCursorRecords& Records, TRecordEditing& Editing, std::uint8_t* Image,
                        const TAppendOptions& Options, const TRecordHashPlan* Hash = nullptr);

}  // namespace vorlex

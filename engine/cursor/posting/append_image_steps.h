// The steps that turn a copy of the caller's record into the image a new
// record is stored with: the header's number cleared, autoincrement values
// given, validity checked, the record ID given and the record hash written,
// in that order. A post takes them in the cursor's work record; a private
// result run takes them, but for the hash, in the storage it writes many
// rows from.
#pragma once

#include <cstdint>

#include "engine/cursor/posting/record_posting.h"

namespace vorlex {

class TCursorNavigation;

// Takes the steps on Image, a copy of the caller's record, under Options.
void PrepareCopiedImage(TCursorRecords& Records, TRecordEditing& Editing, std::uint8_t* Image,
                        const TAppendOptions& Options);

// Prepares Buffer as a private table's unshared append stores it, as record
// Number, into Image (the stored record's size): Buffer's stored bytes
// copied and the append's steps taken, the record counted and its record ID
// noted, Buffer's header given Number. The cursor is not moved. The record
// hash (header bytes 9-24) is left as Buffer had it: the caller digests many
// images side by side (TRecordHashPlan::PutDigests) before anything reads
// them, and no later step reads it. A step that fails leaves Image to the
// caller, uncounted.
void PrepareUnsharedImage(TCursorRecords& Records, TRecordEditing& Editing,
                          TCursorNavigation& Navigation, std::uint8_t* Buffer, std::int32_t Number,
                          std::uint8_t* Image);

}  // namespace vorlex

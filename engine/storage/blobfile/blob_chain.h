// Reading, writing and freeing the block chains of BLOB values and keeping
// the chain of free blocks. A value is written whole (compressed first when
// its field asks for it) over its old chain, reusing its blocks, taking more
// from the free chain or the end of the file and freeing what is left over.
// The cursor's BLOB operations run these inside the table locks it holds.
#pragma once

#include <cstdint>

#include "engine/storage/blobfile/blob_buffer.h"
#include "engine/storage/blobfile/blob_file.h"

namespace vorlex {

class TDataCursor;

// Blocks needed for Bytes bytes of value with blocks of BlockSize bytes.
std::int32_t BlobBlocksNeeded(std::int64_t Bytes, std::int32_t BlockSize);

// Reads the whole value of Buffer's chain (first block and signature as the
// record gave them) and decompresses it. False, with the value left empty,
// when the record image is stale: the table changed under the read or a block
// carries another signature; the caller rereads its record and tries again.
// 8963 for a broken chain, 8711 for a chain shorter than its stated length.
bool ReadBlobChain(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer);

// Writes Buffer's value (not empty) as its chain, with Buffer's signature,
// compressed when its field asks for it; Buffer keeps the uncompressed value
// also when the write fails. Buffer's first block is set when the value had
// no chain.
void WriteBlobChain(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer);

// Frees Buffer's whole chain and sets its first block to 0.
void RemoveBlobChain(TBlobFile& File, TDataCursor* Cursor, TBlobBuffer& Buffer);

// Hands out a block to write to, held: the head of the free chain (which then
// moves on) or a new block at the end; either way empty.
TBlock* TakeFreeBlock(TBlobFile& File, TDataCursor* Cursor);
// Puts a held block in front of the free chain; the caller still releases it.
void PushFreeBlock(TBlobFile& File, TBlock* Block);

}  // namespace vorlex

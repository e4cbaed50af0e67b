// Reads and writes at fixed places of a table file (its header, the data
// file's field definitions) and the cut of a partial block off its end. Each
// seek runs with the read or write that follows inside the shared file's
// section, because all openers of a file in the process share one position.
#pragma once

#include <cstdint>

namespace vorlex {

class TBufferedFile;

// Reads Count bytes at Offset; 9217 when the file ends before them.
void ReadTableFileBytes(TBufferedFile& File, std::int64_t Offset, void* Bytes, int Count);
// Writes Count bytes at Offset; 9218 when not all were written.
void WriteTableFileBytes(TBufferedFile& File, std::int64_t Offset, const void* Bytes, int Count);
// Writes a table file's header image at offset 0 and marks the table written,
// then clears HeaderModified. A header that does not reach the file stays
// modified, so the next flush writes it again: other openers learn of the
// blocks written before it only through its stamp.
void WriteTableFileHeader(TBufferedFile& File, const void* Image, std::uint8_t& HeaderModified);
// Cuts the file to Size, flushed to the operating system when the session
// forces flushes.
void TruncateTableFile(TBufferedFile& File, std::int64_t Size);

}  // namespace vorlex

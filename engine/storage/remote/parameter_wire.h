// Parameter blocks on the wire, the same for both ends: a u16 count n, n
// items of 768 bytes (the field definitions as stored), then for each value
// in order one item of its slot (PhysicalSize + 1 bytes: null flag and
// value); a BLOB or memo value's slot carries its length and zeros where the
// sender's registry id lies, and is followed by an item holding exactly its
// bytes. A block without a value buffer is written as u16 0 alone.
#pragma once

namespace vorlex {

class TFramePacker;
class TFrameUnpacker;
class TParameterBlock;

// Appends Block's items to the frame being built. A BLOB value whose copy is
// no longer registered raises 11308.
void PackParameters(TFramePacker& Frame, const TParameterBlock& Block);
// Reads a block into Block (emptied first); BLOB bytes become copies that
// Block owns. Refused before anything is allocated for them: more than
// 1,023 values (11308); a definition item of another size than 768 bytes, a
// slot that does not lie inside the value buffer, a BLOB slot of another
// size than 9 bytes, a slot item of another size than its slot, or a BLOB
// data item of another length than its slot says (15002).
void UnpackParameters(TFrameUnpacker& Frame, TParameterBlock& Block);

}  // namespace vorlex

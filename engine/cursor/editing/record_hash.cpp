// The record hash: what a post compares to see whether the stored record
// changed since it was read.
#include <algorithm>
#include <vector>

#include "engine/cursor/editing/record_editing.h"
#include "engine/foundation/crypto/md5_gather.h"
#include "engine/foundation/crypto/md5_lanes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The hashed part of a record as the runs of bytes its hashed fields cover,
// counted from the end of the record header: the message is the record's own
// bytes inside the runs and zero outside them. Fields that touch or overlap
// make one run, so that a record whose fields lie side by side is one run
// whatever its field count. A few runs stay on the stack; more go to the heap.
class THashedRuns {
 public:
  explicit THashedRuns(std::size_t AHashed) : Hashed(AHashed) {}
  THashedRuns(const THashedRuns&) = delete;
  THashedRuns& operator=(const THashedRuns&) = delete;

  // The record bytes from Offset, Length long, clipped to the hashed part.
  void Add(std::size_t Offset, std::size_t Length) {
    const std::size_t From = Offset > RecordHeaderSize ? Offset - RecordHeaderSize : 0;
    const std::size_t To = std::min(
        Offset + Length > RecordHeaderSize ? Offset + Length - RecordHeaderSize : 0, Hashed);
    if (To <= From) return;
    if (Count > 0) {
      TMD5Piece& Last = Runs[Count - 1];
      if (From >= Last.Offset() && From <= Last.End()) {
        // The usual case: fields in offset order, each after the last.
        Last = TMD5Piece(Last.Offset(), std::max(To, Last.End()) - Last.Offset());
        return;
      }
      if (From < Last.Offset()) InOrder = false;
    }
    if (Count == Capacity) Grow();
    Runs[Count++] = TMD5Piece(From, To - From);
  }

  TMD5Digest Digest(const std::uint8_t* Record) {
    if (!InOrder) Normalize();
    return MD5Gather(Record + RecordHeaderSize, Hashed, Runs, Count);
  }

  TRecordHashPlan Plan() {
    if (!InOrder) Normalize();
    if (Count == 1 && Runs[0].Offset() == 0 && Runs[0].Length() == Hashed)
      return TRecordHashPlan::Whole(Hashed);
    return TRecordHashPlan::Gathered(Hashed, Runs, Count);
  }

 private:
  // Sorts the runs of fields that lie out of offset order and joins the
  // runs that touch or overlap.
  void Normalize() {
    std::sort(Runs, Runs + Count,
              [](const TMD5Piece& A, const TMD5Piece& B) { return A.Offset() < B.Offset(); });
    std::size_t Kept = 0;
    for (std::size_t i = 0; i < Count; ++i) {
      if (Kept > 0 && Runs[i].Offset() <= Runs[Kept - 1].End()) {
        const TMD5Piece& Last = Runs[Kept - 1];
        Runs[Kept - 1] =
            TMD5Piece(Last.Offset(), std::max(Runs[i].End(), Last.End()) - Last.Offset());
      } else {
        Runs[Kept++] = Runs[i];
      }
    }
    Count = Kept;
    InOrder = true;
  }

  // Twice the room, on the heap, the runs so far kept.
  void Grow() {
    std::vector<TMD5Piece> Larger(Capacity * 2);
    std::copy(Runs, Runs + Count, Larger.begin());
    Spilled = std::move(Larger);
    Runs = Spilled.data();
    Capacity = Spilled.size();
  }

  static constexpr std::size_t LocalRuns = 32;
  std::size_t Hashed;
  std::size_t Count = 0;
  bool InOrder = true;
  TMD5Piece Local[LocalRuns];  // filled as runs are added
  TMD5Piece* Runs = Local;
  std::size_t Capacity = LocalRuns;
  std::vector<TMD5Piece> Spilled;
};

// Whether every byte of the hashed part counts: a table without BLOBs, read
// as a table and not as a result set.
bool HashesWholeRecord(TCursorIdentity& Identity) {
  return Identity.GetTable()->GetBlobFieldCount() == 0 && !Identity.Flags().IsResultSet;
}

// The bytes from the end of the record header to the end of the record.
std::size_t HashedBytes(TCursorIdentity& Identity) {
  const int Hashed = Identity.GetTable()->GetRecordSize() - RecordHeaderSize;
  return Hashed > 0 ? static_cast<std::size_t>(Hashed) : 0;
}

// Only the null-flag bytes and values of the fields that are neither BLOBs
// nor marked NoHash count; every other byte of the hashed part counts as
// zero.
void AddHashedFields(TCursorIdentity& Identity, TCursorRecords& Records, THashedRuns& Runs) {
  TDataTable& Table = *Identity.GetTable();
  const std::uint16_t Count = Table.GetFieldCount();
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition* Field = Table.GetFieldDefinitionByPos(static_cast<std::int16_t>(Pos));
    // A missing definition raises the lookup's own error.
    if (Field == nullptr) Field = Records.GetPhysicalFieldDefinitionByPos(Pos);
    if (Field->DataType == VORLEX_TYPE_BLOB || Field->NoHash != 0) continue;
    Runs.Add(Field->Offset, 1u + Field->PhysicalSize);
  }
}

}  // namespace

TRecordHashPlan TRecordHashPlan::Whole(std::size_t Hashed) {
  TRecordHashPlan Plan;
  Plan.FHashed = Hashed;
  return Plan;
}

TRecordHashPlan TRecordHashPlan::Gathered(std::size_t Hashed, const TMD5Piece* Runs,
                                          std::size_t Count) {
  TRecordHashPlan Plan;
  Plan.FHashed = Hashed;
  Plan.FWhole = false;
  Plan.FRuns.assign(Runs, Runs + Count);
  return Plan;
}

TMD5Digest TRecordHashPlan::Digest(const std::uint8_t* Record) const {
  if (FWhole) return MD5Buffer(Record + RecordHeaderSize, static_cast<int>(FHashed));
  return MD5Gather(Record + RecordHeaderSize, FHashed, FRuns.data(), FRuns.size());
}

void TRecordHashPlan::PutDigests(std::uint8_t* First, std::size_t Stride, std::size_t Count) const {
  // A whole plan is one piece over every hashed byte (none when there are
  // none).
  const TMD5Piece Whole(0, FHashed);
  const TMD5Piece* Pieces = FWhole ? &Whole : FRuns.data();
  const std::size_t PieceCount = FWhole ? (FHashed > 0 ? 1 : 0) : FRuns.size();
  constexpr std::size_t Group = 4 * MD5Lanes;
  TMD5Message Messages[Group];
  TMD5Digest Digests[Group];
  while (Count > 0) {
    const std::size_t Taken = std::min(Count, Group);
    for (std::size_t i = 0; i < Taken; ++i) {
      Messages[i] = TMD5Message(First + i * Stride + RecordHeaderSize, FHashed, Pieces, PieceCount);
    }
    MD5GatherMany(Messages, Taken, Digests);
    for (std::size_t i = 0; i < Taken; ++i) SetRecordHash(First + i * Stride, Digests[i]);
    First += Taken * Stride;
    Count -= Taken;
  }
}

void TRecordEditing::CalcRecordHash(const std::uint8_t* Buffer, TMD5Digest& Digest) {
  if (HashesWholeRecord(Identity)) {
    Digest = MD5Buffer(Buffer + RecordHeaderSize, static_cast<int>(HashedBytes(Identity)));
    return;
  }
  // The definitions are read on every call: a repair rewrites them in place
  // while its cursor stays open.
  THashedRuns Runs(HashedBytes(Identity));
  AddHashedFields(Identity, Records, Runs);
  Digest = Runs.Digest(Buffer);
}

TRecordHashPlan TRecordEditing::PlanRecordHash() {
  if (HashesWholeRecord(Identity)) return TRecordHashPlan::Whole(HashedBytes(Identity));
  THashedRuns Runs(HashedBytes(Identity));
  AddHashedFields(Identity, Records, Runs);
  return Runs.Plan();
}

}  // namespace vorlex

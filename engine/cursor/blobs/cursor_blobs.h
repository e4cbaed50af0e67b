// TCursorBlobs: the BLOB values a cursor holds open. A BLOB is handled whole
// in memory: opening a BLOB field of a record buffer reads the field's chain
// of blocks into a TBlobBuffer and puts the buffer's handle into the field in
// place of the first block number; reads, writes, truncation and sizes then
// work on the buffer alone. A post gives the changed values new signatures,
// writes them back as chains and puts the first block numbers back.
//
// The handle in a field is the negated 32-bit id of the buffer's safe
// object; a handle is valid only while that buffer is in this cursor's open
// list, so a handle from another cursor, a freed buffer or a damaged record
// is refused without being followed.
//
// The piece also copies the current record with private BLOB copies
// (CloneCurrentRecord) and evaluates the calculated fields of a field
// mapping, whose field reader opens memos through the BLOB operations.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/lifecycle/cursor_upkeep.h"
#include "engine/cursor/locks/cursor_locks.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/storage/blobfile/blob_buffer.h"

namespace vorlex {

class TCursorNavigation;

// Open BLOB buffers one cursor may hold at once.
inline constexpr int MaxOpenBlobs = 128;

// How an open BLOB may be used. The values travel in remote BLOB requests:
// never renumber them.
enum class TBlobOpenMode : std::uint8_t {
  Read = BlobOpenRead,            // reads only; writes change nothing
  ReadWrite = BlobOpenReadWrite,  // reads and writes; a post writes the changes back
  Copy = BlobOpenCopy,            // a private snapshot; never written back
};

// Which field list a FieldNo counts.
enum class TBlobFieldList : std::uint8_t {
  Logical,   // the cursor's fields (a field mapping's when one is set)
  Physical,  // the table's stored fields
};

struct TBlobOpenOptions {
  TBlobOpenMode Mode = TBlobOpenMode::Read;
  TBlobFieldList Fields = TBlobFieldList::Logical;
  // The engine opens the BLOB for its own work (posting, copies, calculated
  // fields); such buffers are freed by FreeAllBlobs without All and by a
  // cancelled edit even with changes. Callers above the engine leave it off.
  bool Internal = false;
  // A remote cursor sends no request for a field it holds open already
  // (a local cursor ignores it). A field that is not open is always fetched.
  bool LocalOnly = false;
};

// One changed value a remote post carries: the server's handle of the
// matching buffer, the internal flag and the whole value.
struct TPostedBlobValue {
  std::uint32_t ServerHandle = 0;
  bool Internal = false;
  const std::vector<char>* Bytes = nullptr;
};

// What FreeAllBlobs frees.
enum class TBlobsToFree : std::uint8_t {
  InternalOnly,  // only the buffers the engine opened for itself
  All,
};

class TCursorBlobs {
 public:
  TCursorBlobs(TCursorIdentity& AIdentity, const TCursorUpkeep& AUpkeep, TIndexTree& ATree,
               TCursorRecords& ARecords, TCursorNavigation& ANavigation, TCursorLocks& ALocks);
  ~TCursorBlobs();
  TCursorBlobs(const TCursorBlobs&) = delete;
  TCursorBlobs& operator=(const TCursorBlobs&) = delete;

  // --- Opening and freeing ---------------------------------------------------
  // Opens field FieldNo of Record and answers the value's length. A remote
  // cursor brings the whole value from the server in one request, which
  // leaves the server holding a matching buffer until the last free. A field
  // open already in Record gains a use (or passes from the engine to a
  // caller that opens it for writing). The chain is read under change
  // detection; a record image that names a chain rewritten since is read
  // again from the table (8708 when the record was deleted or replaced,
  // 8963 when it is stale a second time). 9998 for a handle that is not
  // this cursor's, 9494 for a 129th open buffer.
  std::int32_t OpenBlob(std::uint16_t FieldNo, std::uint8_t* Record,
                        const TBlobOpenOptions& Options);
  // Drops one use of the field's buffer; at the last the buffer is freed and
  // the field gets its first block number back (a remote cursor frees the
  // server's buffer first). 10030 when the field holds no open BLOB of this
  // cursor.
  void FreeBlob(std::uint16_t FieldNo, std::uint8_t* Record, TBlobFieldList Fields);

  // --- The open value (10030 when the field holds no open BLOB) ----------------
  // Copies up to Length bytes from Offset to Dest and answers the count
  // (0 from an Offset at or past the end).
  std::int32_t GetBlob(std::uint16_t FieldNo, const std::uint8_t* Record, std::int32_t Offset,
                       void* Dest, std::int32_t Length, TBlobFieldList Fields);
  // Writes Length bytes at Offset, growing the value with zero bytes when it
  // is shorter. Only a BLOB open for writing changes; others are left as
  // they are without an error.
  void PutBlob(std::uint16_t FieldNo, std::uint8_t* Record, std::int32_t Offset, const void* Source,
               std::int32_t Length, TBlobFieldList Fields);
  // Sets the value's length (cut, or grown with zero bytes); only for a BLOB
  // open for writing.
  void TruncateBlob(std::uint16_t FieldNo, std::uint8_t* Record, std::int32_t Length,
                    TBlobFieldList Fields);
  std::int32_t GetBlobSize(std::uint16_t FieldNo, const std::uint8_t* Record,
                           TBlobFieldList Fields);

  // --- Handles -----------------------------------------------------------------
  // The field holds the handle of one of this cursor's open buffers.
  bool ValidBlobHandle(std::uint16_t FieldNo, const std::uint8_t* Record, TBlobFieldList Fields);
  // Whether Handle (a buffer's id, not negated) names an open buffer; its
  // place in the open list goes to Index.
  bool ValidBlobBufferHandle(std::uint32_t Handle, int& Index) const;
  // A whole value from outside the engine (a remote client's post): the
  // open buffer Handle (an id, not negated) takes Size bytes from Bytes as
  // its changed value and its internal flag, and Record's field gets the
  // buffer's handle (NULL for an empty value). Only a buffer open for
  // writing takes a value; 10030 for any other handle.
  void ReplaceBlobValue(std::uint32_t Handle, bool Internal, const char* Bytes, std::int32_t Size,
                        std::uint8_t* Record);
  // Accepts only a negative field value whose negation names an open buffer:
  // FieldValue becomes that id and Index its place. Else 10030.
  void VerifyBlobHandle(std::int32_t& FieldValue, int& Index) const;

  // --- Post support (under the post's table write lock) ------------------------
  // Each modified, non-copy buffer open in Record gets a new signature,
  // kept in the buffer and written into its field.
  void UpdateBlobSignatures(std::uint8_t* Record, TBlobFieldList Fields);
  // Writes every modified non-copy buffer back (an empty value frees its
  // chain); true when one was written or freed. 8963 when they belong to
  // different records.
  bool FlushBlobBuffers();
  // (A post that fails after its BLOBs were written has its table changes
  // taken back; the next post's UpdateBlobSignatures finds the chains gone
  // and writes those values again.)
  // Every non-copy buffer open in Record puts its first block number back
  // into its field in place of the handle.
  void UpdateBlobBlocks(std::uint8_t* Record, TBlobFieldList Fields);
  // Before a delete: every BLOB field of the stored record is opened
  // internally and emptied, so that the following flush frees its chain.
  void DeleteAllBlobs(std::uint8_t* Record);
  // Frees (last entry first) every buffer, or the internal ones only. A
  // remote cursor, unless LocalOnly, has the server do the same first.
  void FreeAllBlobs(TBlobsToFree Which, bool LocalOnly = false);

  // --- Remote posts ----------------------------------------------------------------
  // Record as the server knows it: each field holding one of this cursor's
  // handles holds the server's handle of the matching buffer instead.
  std::vector<std::uint8_t> ServerImage(const std::uint8_t* Record) const;
  // The changed, non-copy values open in Record, in open order: what an
  // append or modify of Record sends along.
  std::vector<TPostedBlobValue> PostedValues(const std::uint8_t* Record) const;
  // After the server wrote Record: its values are written (no longer
  // changed), an emptied one names no chain any more, and the engine's own
  // buffers are freed here as they were there. True when a value the
  // caller still holds got a chain the server chose (it had none): its
  // number comes from the stored record (TakeStoredBlocks).
  bool RemotePostDone(const std::uint8_t* Record);
  // Stored is the posted record as the server now holds it: each value
  // Record holds open that names no chain yet takes the chain and
  // signature Stored names, so that its last free puts them into the
  // caller's record as a local post leaves them.
  void TakeStoredBlocks(const std::uint8_t* Record, const std::uint8_t* Stored);
  // A cancelled edit: each logical BLOB field of Record whose buffer has no
  // changes or is internal is freed.
  void CancelAllBlobs(std::uint8_t* Record);
  // Opens every logical BLOB field of Record as a private copy (for a
  // trigger or error handler), and drops one use of each again.
  void CreateBlobCopies(std::uint8_t* Record);
  void FreeBlobCopies(std::uint8_t* Record, TBlobFieldList Fields);
  // Frees every buffer open in a field of Record, with all its uses: the
  // values of a write that failed, which must not go with the next one, or
  // of a record image that goes away.
  void FreeRecordBlobs(std::uint8_t* Record, TBlobFieldList Fields);
  // An optimistic post's check against other users: 8708 when a BLOB field
  // of Stored (the record as the table holds it now) carries another
  // signature or first block than Image (the record as the edit began).
  // The record hash leaves BLOBs out, so this is what keeps a post from
  // writing over another user's BLOB change.
  void CheckBlobSignatures(const std::uint8_t* Stored, const std::uint8_t* Image);

  // --- Record copies -------------------------------------------------------------
  // The current record, refreshed and verified in place, into Buffer (null:
  // none): every non-NULL logical field except autoincrement fields, each
  // BLOB as a new value of Buffer open for writing with the same bytes and
  // no chain of its own. 8709 when there is no current record. A remote
  // cursor's copy comes from the server with its values; each BLOB of it
  // matches a buffer the server holds for the copy. The copies are the
  // engine's own: the post of the new record frees them, and so does a
  // cancel; a caller that opens one for writing takes it over.
  std::uint16_t CloneCurrentRecord(std::uint8_t* Buffer);

  // --- Calculated fields -----------------------------------------------------------
  // Evaluates each calculated field of the logical list that has a tree,
  // in position order, into Buffer. Nothing while a field read of an
  // evaluation is running (it may open a memo, whose handle write would
  // start the evaluation again).
  void CalculateExpressionFields(std::uint8_t* Buffer);
  // The evaluator's field reader: the field named by Token's field number
  // into Token's value; a memo is opened for reading, copied with a closing
  // zero byte and freed again.
  void EvaluateCalculatedFieldData(std::uint8_t* Buffer, TExpToken& Token);

  // --- State ---------------------------------------------------------------------
  int GetOpenBlobCount() const { return static_cast<int>(OpenBlobs.size()); }
  // The open buffer of the field, or null when it holds none.
  const TBlobBuffer* FindBlobBuffer(std::uint16_t FieldNo, const std::uint8_t* Record,
                                    TBlobFieldList Fields);
  // The value as read from the chain, kept for fields the full-text index
  // covers (empty for others); the old words come from it.
  const std::vector<char>* GetSavedBlobValue(std::uint16_t FieldNo, const std::uint8_t* Record,
                                             TBlobFieldList Fields);

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  // The cursor a remote request carries.
  TDataCursor& RemoteCursor() const { return *Identity.GetOwner(); }
  TFieldDefinition* FieldOf(std::uint16_t FieldNo, TBlobFieldList Fields);
  // The open buffer a field's handle names; 10030 when none.
  TBlobBuffer& BufferOf(const TFieldDefinition& Field, const std::uint8_t* Record) const;
  // The buffer a field value names, or null.
  TBlobBuffer* FindByFieldValue(std::int32_t FieldValue) const;
  // The buffer's handle into the field, null flag set for a non-empty value.
  void PutHandle(const TFieldDefinition& Field, std::uint8_t* Record, const TBlobBuffer& Buffer);
  // The buffer's first block into the field in place of its handle.
  void PutFirstBlock(const TFieldDefinition& Field, std::uint8_t* Record,
                     const TBlobBuffer& Buffer);
  // Value and null flag into the field, then the calculated fields.
  void WriteFieldValue(const TFieldDefinition& Field, std::uint8_t* Record, std::int32_t Value,
                       bool HasValue);
  // The same without the calculated fields: a failed open puts the stored
  // reference back as it was.
  static void RestoreFieldValue(const TFieldDefinition& Field, std::uint8_t* Record,
                                std::int32_t Value);
  std::int32_t OpenLocal(TFieldDefinition& Field, std::uint8_t* Record,
                         const TBlobOpenOptions& Options);
  std::int32_t OpenRemote(std::uint16_t FieldNo, TFieldDefinition& Field, std::uint8_t* Record,
                          const TBlobOpenOptions& Options);
  // Another open of a field whose buffer is open: one more use, or the
  // engine's own buffer passing to a caller that opens it for writing.
  static std::int32_t Reopen(TBlobBuffer& Open, const TBlobOpenOptions& Options);
  // A new buffer for this cursor's open list (9494 past the limit).
  std::unique_ptr<TBlobBuffer> NewBuffer() const;
  std::uint16_t CloneRemote(std::uint8_t* Buffer);
  // Reads Buffer's chain; a stale record image is read again from the table.
  void ReadValue(TBlobBuffer& Buffer, const TFieldDefinition& Field, std::uint8_t* Record);
  void WriteBlob(TBlobBuffer& Buffer);
  void RemoveBlob(TBlobBuffer& Buffer);
  // Clone's field copies from Source into Buffer; the new BLOB values go to
  // Made, joining the open list only once every field is copied.
  void CopyFields(std::uint8_t* Source, std::uint8_t* Buffer,
                  std::vector<std::unique_ptr<TBlobBuffer>>& Made);
  // Calls Visit for each stored BLOB field of the list whose value in
  // Record names one of the open buffers, in field order. Visit may free
  // that buffer.
  using TOpenBlobVisitor = std::function<void(std::uint16_t FieldNo, const TFieldDefinition& Field,
                                              TBlobBuffer& Buffer)>;
  void ForEachOpenBlob(const std::uint8_t* Record, TBlobFieldList Fields,
                       const TOpenBlobVisitor& Visit);
  // Frees the buffer at Index of the open list.
  void DropBuffer(int Index);
  // Whether the full-text index covers Field.
  bool IsTextIndexed(const TFieldDefinition& Field);
  [[noreturn]] void RaiseError(std::uint16_t Code) const;

  TCursorIdentity& Identity;
  const TCursorUpkeep& Upkeep;
  TIndexTree& Tree;
  TCursorRecords& Records;
  TCursorNavigation& Navigation;
  TCursorLocks& Locks;
  // The open buffers in the order they were opened.
  std::vector<std::unique_ptr<TBlobBuffer>> OpenBlobs;
  // The buffers the last post wrote return to their state before it
  // (first block, signature, changed) when the file no longer holds what
  // the post wrote: the post failed and its table changes were taken back.
  void UndoBlobFlush();
  // Whether block First exists and carries Signature.
  bool ChainCarries(std::int32_t First, std::int32_t Signature);
  // What the last post's BLOB steps changed in each buffer, as it was.
  struct TFlushState {
    std::uint32_t Handle;
    std::int32_t FirstBlock;
    std::int32_t Signature;
  };
  std::vector<TFlushState> FlushStates;
  // A field read of the calculated fields is running.
  bool Calculating = false;
};

}  // namespace vorlex

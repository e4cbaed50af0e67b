// TIndexManagement: adding and removing the indexes of a cursor's table.
// An added index is filled from every live record, with records whose key
// cannot be kept either removed (when the caller accepts the loss) or the
// whole build stopped and the table put back as it was; deleted indexes give
// their pages to the index file's free chain; the space statistics walk an
// index's pages. The cursor must be exclusive and writable for every change.
// It is built on the cursor it works on and keeps no state of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <unordered_set>

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/indexes/cursor_indexes.h"
#include "engine/cursor/lifecycle/cursor_callbacks.h"
#include "engine/cursor/lifecycle/cursor_identity.h"
#include "engine/cursor/navigation/cursor_navigation.h"
#include "engine/cursor/records/cursor_records.h"

namespace vorlex {

class TDataCursor;
class TRecord;

// Causes of a data-lost question that an index build asks. Persistent: the
// values are those the data-lost callback receives and the wire carries.
inline constexpr std::uint8_t DataLossUnknown = 0;
inline constexpr std::uint8_t DataLossKeyViolation = 1;

// Options of AddPrimaryIndex and AddSecondaryIndex. Every default is false.
struct TAddIndexOptions {
  // A record whose key the new unique index already holds is removed without
  // asking (the SQL engine's choice); otherwise the data-lost callback is
  // asked, and without one the build stops with 9729.
  bool RemoveDuplicates = false;
  // Whether the caller answers data-lost questions and progress reports; a
  // remote server is told so. A local build asks the cursor's callbacks.
  bool WantDataLost = false;
  bool WantProgress = false;
};

// Options of DeleteIndexByPos. Every default is false.
struct TDeleteIndexOptions {
  // A deleted real primary index is replaced by the automatic one filled
  // from the records.
  bool RebuildPrimary = false;
  // A secondary index leaves the definition slots (the later ones move up);
  // otherwise it stays defined and empty.
  bool RemoveDefinition = false;
};

// Space used by the pages of one index (GetIndexSpaceStats).
struct TIndexSpaceStats {
  std::int32_t BranchPages = 0;
  std::int32_t LeafKeys = 0;
  std::int32_t LeafBytes = 0;  // bytes of leaf entries (compressed size in a compressed index)
  std::int32_t LeafPages = 0;
  std::int32_t BranchBytes = 0;
};

// Free space inside the pages of one index (GetIndexFreeSpaceStats).
struct TIndexFreeSpaceStats {
  std::int32_t BranchPages = 0;
  std::int32_t LeafFreeBytes = 0;
  std::int32_t LeafPages = 0;
  std::int32_t BranchFreeBytes = 0;
};

class TIndexManagement {
 public:
  explicit TIndexManagement(TDataCursor& ACursor);
  TIndexManagement(const TIndexManagement&) = delete;
  TIndexManagement& operator=(const TIndexManagement&) = delete;

  // --- Adding ----------------------------------------------------------------
  // An open transaction is committed first; 10253 unless exclusive, 11013
  // when read-only. Definition gets its FieldCount and KeySize (the key
  // fields' indexed sizes plus their has-value bytes; a non-unique secondary
  // adds the 4-byte record-ID suffix); 10026 for a key of 0 bytes (a
  // secondary), above 4106 or above (page size - 13) / 3. The index file's
  // own checks follow (9487, 9993, 10010, 10022, 10027, 12292). The new
  // index is filled from every live record, with progress reports through
  // the progress callback. A record that cannot be indexed is removed (see
  // RemoveDuplicateRecord) when RemoveDuplicates covers it or the data-lost
  // callback accepts the loss; otherwise the build stops: the index, data and
  // BLOB files are left as they were before the call and the failure is
  // raised (9729 for a key violation). The cursor ends at the beginning of
  // its former index with the range cancelled.
  void AddPrimaryIndex(TIndexDefinition& Definition, const TAddIndexOptions& Options);
  void AddSecondaryIndex(TIndexDefinition& Definition, const TAddIndexOptions& Options);

  // --- Deleting --------------------------------------------------------------
  // Exclusive and writable (10253, 11013). Deletes the index whose trimmed
  // name equals Name trimmed, ignoring case (a blank name: the primary
  // index, which becomes the automatic one); 10022 when none does. The
  // cursor ends at the beginning of the primary index, range cancelled. A
  // failure leaves the table as it was.
  void DeleteIndex(const std::string& Name);
  // Frees the pages of the index at Position and removes or empties its
  // definition (the automatic primary index is left alone). No guards, no
  // flush: the callers' step.
  void DeleteIndexByPos(std::uint8_t Position, const TDeleteIndexOptions& Options);
  // Exclusive and writable; every secondary index deleted and the primary
  // made automatic. The cursor ends as after DeleteIndex.
  void DeleteAllIndexes();
  // Returns page Number of the current index to the free chain, after every
  // page below it when it is a branch. 8965 for a page number outside the
  // file, a page that is no page of a tree, or a subtree reached twice or
  // deeper than 64 levels.
  void DeleteNextIndexPage(std::int32_t Number);

  // --- Space statistics --------------------------------------------------------
  // Under the table read lock; the current index is kept. An index without
  // keys reports zeros. 8965 for a damaged tree.
  TIndexFreeSpaceStats GetIndexFreeSpaceStats(std::uint8_t Position);
  TIndexSpaceStats GetIndexSpaceStats(std::uint8_t Position);

  // --- Removing a record ----------------------------------------------------------
  // Removes Record (held from the data file's cache; the caller gives it
  // back) that cannot be kept: its key goes from every index except the one
  // at IndexPos (where the index holds it for this record), its BLOB chains
  // are freed, the table's record count drops by one and its slot goes to
  // the free-record chain. The current index is kept. The caller holds the
  // write lock or an exclusive cursor.
  void RemoveDuplicateRecord(TRecord* Record, std::uint8_t IndexPos);

 private:
  TDataTable* Table() const { return Identity.GetTable(); }
  enum class TIndexKind : std::uint8_t { Primary, Secondary };
  void AddIndex(TIndexKind Kind, TIndexDefinition& Definition, const TAddIndexOptions& Options);
  // Key size and field count of Definition (10026 when out of bounds).
  void SizeKey(TIndexKind Kind, TIndexDefinition& Definition);
  // Fills the index at Position from every record; raises what stopped it.
  void BuildIndex(std::uint8_t Position, const TAddIndexOptions& Options);
  // What happens to a record the build could not index because of the
  // failure Error: true to remove it, false to stop the build.
  bool AcceptLoss(const std::exception_ptr& Error, const TAddIndexOptions& Options,
                  bool& StopAsking);
  // Makes Position current, taking its definition again when it is already.
  void SwitchIndex(std::uint8_t Position);
  // The cursor at the beginning of Position, range cancelled and filters
  // brought up to date.
  void SettleAt(std::uint8_t Position);
  // Writes the changes of an index operation out, with raised stamps.
  void Publish();
  // Drops every unwritten change of a failed index operation, so the table
  // is read again as the files hold it.
  void DropChanges();
  // The exclusive, writable cursor every change needs (transaction
  // committed first).
  void CheckChangeAllowed();

  void DeleteSubtree(std::int32_t Number, int Level, std::unordered_set<std::int32_t>& Seen);
  // Takes page Number of the current index for a walk: 8965 unless it lies
  // in the file, is a tree page (Root: a root, else a branch or leaf below
  // one) and has not been seen. False when another process changed the
  // table.
  bool TakeTreePage(std::int32_t Number, bool Root, int Level,
                    std::unordered_set<std::int32_t>& Seen, TPage*& Page);
  // The shared walk of both statistics: Visit sees each page of the index
  // at Position once; Restart runs before each pass (another process's
  // change starts the walk over).
  void WalkIndexPages(std::uint8_t Position, const std::function<void(TPage&)>& Visit,
                      const std::function<void()>& Restart);
  // False when another process changed the table.
  bool WalkSubtree(std::int32_t Number, int Level, std::unordered_set<std::int32_t>& Seen,
                   const std::function<void(TPage&)>& Visit);
  // Runs an index deletion under the table write lock and writes it out;
  // a failure drops every change. The cursor ends at the beginning of the
  // primary index.
  void RunChange(const std::function<void()>& Body);

  // Removes the words of Record from the full-text index (slot 31); the
  // tree stays on its index.
  void RemoveTextIndexes(const std::uint8_t* Record);

  TDataCursor& Cursor;
  TCursorIdentity& Identity;
  TIndexTree& Tree;
  TCursorRecords& Records;
  TCursorNavigation& Navigation;
  TCursorIndexes& Indexes;
  const TCursorCallbacks& Callbacks;
};

}  // namespace vorlex

// The scopes a post keeps around its changes: the table's undo of the post
// (taken back unless the post kept it), and a stored record held from the
// data file's cache and index pages held for a key insert (both given back
// however the post ends).
#pragma once

#include "engine/cursor/btree/index_tree.h"
#include "engine/cursor/records/cursor_records.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

// The table's undo of one post. Undo() puts the caches back as they were
// before the post; Keep() ends the undo with the post in place. Leaving
// the scope otherwise forgets the undo.
class TPostUndoScope {
 public:
  explicit TPostUndoScope(TDataTable& ATable) : Table(ATable) { Table.BeginPostUndo(); }
  ~TPostUndoScope() { Table.EndPostUndo(); }
  TPostUndoScope(const TPostUndoScope&) = delete;
  TPostUndoScope& operator=(const TPostUndoScope&) = delete;

  void Undo() { Table.UndoPost(); }
  void Keep() { Table.EndPostUndo(); }

 private:
  TDataTable& Table;
};

// A record of the data file's cache held by the post; given back at the
// latest when the scope ends.
class THeldRecordScope {
 public:
  explicit THeldRecordScope(TCursorRecords& ARecords) : Records(ARecords) {}
  ~THeldRecordScope() { Release(); }
  THeldRecordScope(const THeldRecordScope&) = delete;
  THeldRecordScope& operator=(const THeldRecordScope&) = delete;

  // Where the cache's hand-out is received.
  TRecord*& Slot() { return Record; }
  TRecord& Get() const { return *Record; }
  void Release() {
    if (Record != nullptr) Records.PutRecord(Record);
    Record = nullptr;
  }

 private:
  TCursorRecords& Records;
  TRecord* Record = nullptr;
};

// The index pages a unique-key check of an append holds for the key insert
// that follows; given back at the latest when the scope ends.
class TInsertPathScope {
 public:
  explicit TInsertPathScope(TIndexTree& ATree) : Tree(ATree) {}
  ~TInsertPathScope() { Tree.ReleaseInsertPath(); }
  TInsertPathScope(const TInsertPathScope&) = delete;
  TInsertPathScope& operator=(const TInsertPathScope&) = delete;

 private:
  TIndexTree& Tree;
};

}  // namespace vorlex

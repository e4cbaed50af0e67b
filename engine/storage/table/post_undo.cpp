// The undo of one post: the three headers saved and the blocks the post
// takes kept as before-images, restored when the post fails.
#include "engine/storage/table/data_table.h"

namespace vorlex {

void TDataTable::BeginPostUndo() {
  EndPostUndo();
  if (FInTransaction || ReadOnly || GetIsRemote()) return;
  FPostUndo = true;
  FUndoDataHeader = DataFile->Header;
  FUndoIndexHeader = IndexFile->Header;
  FUndoBlobHeader = BlobFile->Header;
  for (TBufferedFile* File :
       {static_cast<TBufferedFile*>(DataFile.get()), static_cast<TBufferedFile*>(IndexFile.get()),
        static_cast<TBufferedFile*>(BlobFile.get())})
    if (File->IsOpen) File->BeginBeforeImages();
}

void TDataTable::UndoPost() {
  if (!FPostUndo) return;
  // A file whose caches were dropped has read its header again from disk.
  if (DataFile->IsOpen && DataFile->KeepsBeforeImages()) DataFile->Header = FUndoDataHeader;
  if (IndexFile->IsOpen && IndexFile->KeepsBeforeImages()) IndexFile->Header = FUndoIndexHeader;
  if (BlobFile->IsOpen && BlobFile->KeepsBeforeImages()) BlobFile->Header = FUndoBlobHeader;
  DataFile->RestoreBeforeImages();
  IndexFile->RestoreBeforeImages();
  BlobFile->RestoreBeforeImages();
  // Only now: a restore that failed half-way leaves the undo open, so that
  // its end still drops what the files keep.
  FPostUndo = false;
}

void TDataTable::EndPostUndo() {
  // Nothing is kept while no undo is open (every post inside a
  // transaction): such a post's ends cost no walk over the files.
  if (!FPostUndo) return;
  FPostUndo = false;
  DataFile->DropBeforeImages();
  IndexFile->DropBeforeImages();
  BlobFile->DropBeforeImages();
}

}  // namespace vorlex

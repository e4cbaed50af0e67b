// TVORLEXBlobStream: a BLOB, memo or graphic field's value read and written
// in place through the cursor's open-BLOB operations on the dataset's active
// record buffer. The engine keeps a changed value with the record until it
// is posted or cancelled, so a large value is never copied whole.
#pragma once

#include <cstdint>

#include "platform/data/field_classes.h"
#include "platform/data/stream.h"

namespace vorlex {

class TVORLEXBaseDataSet;

class TVORLEXBlobStream : public TStream {
 public:
  // "Field '%s' cannot be modified" for a read-only field and "Table is not
  // in edit or insert mode" outside editing when Mode writes; write mode
  // empties the value at once.
  TVORLEXBlobStream(TBlobField* Field, TBlobStreamMode Mode);
  // Marks the field modified when the stream changed it, frees the engine's
  // value when nothing keeps it open for the post.
  ~TVORLEXBlobStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return GetBlobSize(); }
  void SetSize(std::int64_t NewSize) override;
  // Cuts the value at the position.
  void Truncate();
  std::int64_t GetBlobSize();

 private:
  // The engine value is the stream's own to free (not one kept for a post).
  bool FreesValue() const;

  TBlobField* FField;
  TVORLEXBaseDataSet* FDataSet;
  std::uint8_t* FRecordBuffer = nullptr;
  std::uint16_t FFieldNo = 0;
  bool FOpened = false;
  bool FModified = false;
  std::int64_t FPosition = 0;
};

}  // namespace vorlex

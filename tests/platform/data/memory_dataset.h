// A test-only dataset over rows kept in memory: each row is a record image
// (per field a null-flag byte and the field's native form), each row has a
// stable ID that serves as its bookmark. It implements the store side of
// TDataSet the simplest way, with an optional detail range that follows a
// master dataset through a TMasterDataLink.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/datasource.h"

namespace vorlex::testing {

struct TColumn {
  std::string Name;
  TFieldType Type;
  int Size = 0;
};

class TMemoryDataSet : public TDataSet {
 public:
  TMemoryDataSet(TComponent* Owner, std::vector<TColumn> Columns);
  ~TMemoryDataSet() override;

  // Appends a row (dataset closed or browsing) with the given values.
  void AddRow(const std::vector<Variant>& Values);
  int RowCount() const { return static_cast<int>(FRows.size()); }
  // The value of a column in a stored row.
  Variant RowValue(int Row, const std::string& Column);
  // The row IDs in the valid buffers, and the active buffer's place.
  std::vector<int> BufferedIds() const;
  int ActiveIndex() const { return ActiveRecord(); }
  int ActiveId() const;
  int FetchCount() const { return FFetches; }

  // Detail rows: only the rows whose DetailField equals the first master
  // field's value are visible while the master link is active.
  void SetMaster(TDataSource* Source, const std::string& MasterFields,
                 const std::string& DetailField);
  TDataSource* GetDataSource() const override { return FMasterLink.DataSource(); }

  bool Locate(std::string_view KeyFields, const Variant& KeyValues,
              TLocateOptions Options) override;
  Variant Lookup(std::string_view KeyFields, const Variant& KeyValues,
                 std::string_view ResultFields) override;
  bool BookmarkValid(const TBookmark& Bookmark) override;
  int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
  bool GetFieldData(TField* Field, void* Buffer) override;
  void SetFieldData(TField* Field, const void* Buffer) override;
  bool IsSequenced() const override { return true; }

  bool ReadOnlyRows = false;
  // The next FailPosts posts fail with "post failed".
  int FailPosts = 0;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& Buffer) override;
  TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
  int GetRecordSize() const override { return FRecordSize; }
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FOpen; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = static_cast<int>(FRows.size()); }
  void InternalInitRecord(TRecordBuffer Buffer) override;
  void ClearCalcFields(TRecordBuffer Buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(TRecordBuffer Buffer) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) const override;
  void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
  void GetBookmarkData(TRecordBuffer Buffer, void* Data) const override;
  void SetBookmarkData(TRecordBuffer Buffer, const void* Data) override;
  bool GetCanModify() const override { return !ReadOnlyRows; }
  int GetRecNo() const override;
  int GetRecordCount() const override;
  void DoOnNewRecord() override;

 private:
  struct TRow {
    int Id;
    std::vector<std::uint8_t> Image;
  };
  bool Visible(const TRow& Row);
  int IdOf(TRecordBuffer Buffer) const;
  int RowIndexOfId(int Id) const;
  TRecordBuffer StateBuffer() const;
  // The first visible row matching the key values, or -1.
  int FindRow(std::string_view KeyFields, const Variant& KeyValues, TLocateOptions Options);
  void MasterChanged();

  std::vector<TColumn> FColumns;
  std::vector<TRow> FRows;
  std::vector<int> FOffsets;
  TMasterDataLink FMasterLink{this};
  std::string FDetailField;
  Variant FRangeValue;
  bool FRanged = false;
  std::vector<std::uint8_t> FOldImage;
  std::vector<std::uint8_t> FFilterBuffer;
  int FRecordSize = 0;
  int FCursor = -1;
  int FNextId = 1;
  int FFetches = 0;
  bool FOpen = false;
};

}  // namespace vorlex::testing

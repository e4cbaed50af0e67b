// The record object over a real cursor's record buffer: values read from
// the engine image, changes written into it only inside the updatable
// bracket, the old buffer in old-value state, and the index information.

#include <memory>

#include "engine/components/dataset/vorlex_record.h"
#include "tests/engine/components/dataset/dataset_fixture.h"

namespace vorlex::testing {

namespace {

class RecordObjectTest : public DataSetTest {
 public:
  void SetUp() override {
    DataSetTest::SetUp();
    Cursor = OpenPeople(Handle());
    Image = StoredImage(Handle(), 8);
    Old = StoredImage(Handle(), 15);
  }
  void TearDown() override {
    Record.reset();
    TCursorAccess(Cursor).CloseAndFree();
    DataSetTest::TearDown();
  }

  // The name the engine image holds now.
  std::string ImageName() const {
    char Name[64] = {};
    TCursorAccess(Cursor).GetField(pName, Image.data(), Name, false);
    return Name;
  }

  TDataCursor* Cursor = nullptr;
  std::vector<std::uint8_t> Image, Old;
  std::unique_ptr<TVORLEXRecord> Record = std::make_unique<TVORLEXRecord>();
};

TEST_F(RecordObjectTest, ShowsTheEngineBufferAsOneRecord) {
  Record->Initialize(Cursor, 77, Image.data(), Old.data(), false);
  EXPECT_EQ(Record->FieldCount(), 8);
  EXPECT_EQ(Record->DataSet().RecordCount(), 1);
  EXPECT_EQ(Record->RecNo(), 77);
  EXPECT_EQ(Record->FieldValues("id").AsInteger(), 8);
  EXPECT_EQ(Record->FieldValues("name").AsString(), *PersonRow(7).Name);
  EXPECT_EQ(Record->FieldByName("notes")->AsString(), PersonRow(7).Notes);
  EXPECT_EQ(Record->RecordID(), TCursorAccess::RecordID(Image.data()));
  EXPECT_EQ(Record->RecordHash(), TCursorAccess::RecordHashText(Image.data()));
  EXPECT_EQ(Record->RecordSize(), TCursorAccess(Cursor).RecordSize());
  // The old buffer answers in old-value state.
  EXPECT_EQ(Record->FieldByName("id")->OldValue().AsInteger(), 15);
  EXPECT_EQ(Record->FieldByName("name")->OldValue().AsString(), *PersonRow(14).Name);

  // A second record through the same object.
  std::vector<std::uint8_t> Other = StoredImage(Handle(), 30);
  Record->Initialize(Cursor, 3, Other.data(), nullptr, false);
  EXPECT_EQ(Record->FieldValues("id").AsInteger(), 30);
  EXPECT_EQ(Record->RecNo(), 3);
  // Without an old buffer there is no old value rather than a stray read.
  EXPECT_TRUE(Record->FieldByName("id")->OldValue().IsNull());
}

TEST_F(RecordObjectTest, ChangesReachTheEngineBufferOnlyInsideTheBracket) {
  Record->Initialize(Cursor, 1, Image.data(), Old.data(), false);
  EXPECT_FALSE(Record->Updating());
  // Outside the bracket a write does not reach the buffer.
  try {
    Record->SetFieldValues("name", Variant("zed"));
  } catch (const EDatabaseError&) {
  }
  EXPECT_EQ(ImageName(), *PersonRow(7).Name);
  EXPECT_EQ(Record->FieldValues("name").AsString(), *PersonRow(7).Name);

  Record->StartUpdateableTrigger();
  EXPECT_TRUE(Record->Updating());
  Record->SetFieldValues("name", Variant("zed"));
  EXPECT_TRUE(Record->Modified());
  EXPECT_EQ(ImageName(), "zed");
  // The old buffer cannot be written through old values.
  Record->DataSet().SetStateFieldValue(dsOldValue, Record->FieldByName("id"), Variant(99));
  EXPECT_EQ(Record->FieldByName("id")->OldValue().AsInteger(), 15);
  Record->EndUpdateableTrigger();
  EXPECT_FALSE(Record->Updating());
  EXPECT_EQ(ImageName(), "zed");
  EXPECT_EQ(Record->FieldValues("name").AsString(), "zed");
}

TEST_F(RecordObjectTest, AnUnchangedBracketLeavesTheBufferAsItWas) {
  const std::vector<std::uint8_t> Before = Image;
  Record->Initialize(Cursor, 1, Image.data(), nullptr, false);
  Record->StartUpdateableTrigger();
  Record->EndUpdateableTrigger();
  EXPECT_FALSE(Record->Updating());
  EXPECT_EQ(Image, Before);
}

TEST_F(RecordObjectTest, PhysicalFieldsAndIndexInformation) {
  Record->Initialize(Cursor, 1, Image.data(), nullptr, true);
  EXPECT_EQ(Record->FieldCount(), 8);
  EXPECT_EQ(Record->FieldValues("price").AsDouble(), PersonRow(7).Price);
  // The cursor stands in its primary index: the key field is "id".
  TVORLEXRecordDataSet& DataSet = Record->DataSet();
  ASSERT_EQ(DataSet.GetIndexFieldCount(), 1);
  EXPECT_EQ(DataSet.GetIndexField(0)->FieldName(), "id");
  EXPECT_TRUE(DataSet.GetIsIndexField(Record->FieldByName("id")));
  EXPECT_FALSE(DataSet.GetIsIndexField(Record->FieldByName("name")));
}

TEST_F(RecordObjectTest, HiddenResultColumnsNeverBecomeFields) {
  // An average keeps a hidden count column beside its value.
  TSelectResult Result(Handle(), "SELECT AVG(amount) AS average FROM people");
  ASSERT_NE(Result.Cursor(), nullptr);
  const TCursorAccess Access(Result.Cursor());
  ASSERT_GT(Access.FieldCount(), 1);
  std::vector<std::uint8_t> Row(Access.RecordSize());
  Access.SetToBegin();
  ASSERT_EQ(Access.GetNextRecord(Row.data()), 0);
  Record->Initialize(Result.Cursor(), 1, Row.data(), nullptr, false);
  EXPECT_EQ(Record->FieldCount(), 1);
  EXPECT_NE(Record->FindField("average"), nullptr);
  EXPECT_EQ(Record->FindField("Sys__Avg__Count"), nullptr);
  double Sum = 0;
  for (int I = 0; I < RowCount; ++I) Sum += PersonRow(I).Amount;
  EXPECT_DOUBLE_EQ(Record->FieldValues("average").AsDouble(), Sum / RowCount);
  Record.reset();
}

TEST_F(RecordObjectTest, BlobValuesReadThroughStreamsAndWholeReads) {
  Image = StoredImage(Handle(), 1);
  Record->Initialize(Cursor, 1, Image.data(), nullptr, false);
  std::vector<std::uint8_t> Bytes;
  const int Size = Record->GetBlobFieldData(pLogo, Bytes);
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + Size), PersonRow(0).Logo);
  auto Stream = Record->CreateBlobStream(Record->FieldByName("notes"), bmRead);
  std::string Text(static_cast<std::size_t>(Stream->Size()), '\0');
  Stream->ReadBuffer(Text.data(), Stream->Size());
  EXPECT_EQ(Text, PersonRow(0).Notes);
}

}  // namespace

}  // namespace vorlex::testing

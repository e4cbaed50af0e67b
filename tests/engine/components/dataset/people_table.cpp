/*
 * Fills a "people" table with rows computed from their index and reads them back through engine
 * cursors, so a test can work out the expected values without storing them. PersonRow is the
 * source of the data; CreatePeople encodes its rows into a record image and appends them, and
 * ReadPeople decodes images back into the same struct for comparison. Cursors come from OpenPeople
 * and, when used here, are closed before their owner frees them. The cross-process helpers do the
 * same work under a separate engine on the same directory.
 */
#include "tests/engine/components/dataset/people_table.h"

#include <algorithm>
#include <memory>
#include <random>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/fresh_engine.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {

namespace {

void Run(TDataDirectory* Database, const std::string& Text) {
  TQueryStatement Statement(Database);
  Statement.PrepareStatement(Text, 1, 1);
  std::string Plan;
  Statement.ExecuteStatement({}, {}, Plan);
}

// The blob is opened before its size is asked and freed once copied. An empty blob skips the read
// and gives an empty string, the same value PersonRow leaves for a row without one.
std::string BlobText(TDataCursor& Cursor, std::uint16_t Field, std::uint8_t* Image) {
  Cursor.OpenBlob(Field, Image, {});
  const std::int32_t Size = Cursor.GetBlobSize(Field, Image, TBlobFieldList::Logical);
  std::string Text(static_cast<std::size_t>(Size), '\0');
  if (Size > 0) Cursor.GetBlob(Field, Image, 0, Text.data(), Size, TBlobFieldList::Logical);
  Cursor.FreeBlob(Field, Image, TBlobFieldList::Logical);
  return Text;
}

// Empty text leaves the field as InitRecord made it. Otherwise the blob stays open on return, and
// the caller frees it after the record is appended.
void PutBlobText(TDataCursor& Cursor, std::uint16_t Field, std::uint8_t* Image,
                 const std::string& Text) {
  if (Text.empty()) return;
  Cursor.OpenBlob(Field, Image, {.Mode = TBlobOpenMode::ReadWrite});
  Cursor.PutBlob(Field, Image, 0, Text.data(), static_cast<std::int32_t>(Text.size()),
                 TBlobFieldList::Logical);
}

TPerson ReadRow(TDataCursor& Cursor, std::uint8_t* Image) {
  TPerson Row;
  bool Null = false;
  Cursor.GetField(pID, Image, &Row.ID, Null);
  char Name[64] = {};
  Cursor.GetField(pName, Image, Name, Null);
  // A null name stays nullopt, which keeps it distinct from an empty string when rows are
  // compared.
  if (!Null) Row.Name = Name;
  Cursor.GetField(pAmount, Image, &Row.Amount, Null);
  Cursor.GetField(pPrice, Image, &Row.Price, Null);
  Cursor.GetField(pBorn, Image, &Row.Born, Null);
  Cursor.GetField(pStamp, Image, &Row.Stamp, Null);
  Row.Notes = BlobText(Cursor, pNotes, Image);
  Row.Logo = BlobText(Cursor, pLogo, Image);
  return Row;
}

std::vector<TPerson> ReadAll(TDataCursor& Cursor) {
  std::vector<TPerson> Rows;
  std::vector<std::uint8_t> Image(Cursor.GetRecordSize());
  Cursor.SetToBegin();
  while (Cursor.GetNextRecord(Image.data()) == 0) Rows.push_back(ReadRow(Cursor, Image.data()));
  return Rows;
}

}  // namespace

TPerson PersonRow(int I) {
  static const char* const Names[] = {"smith", "Jones", "BROWN", "Taylor", "wilson", "Davies"};
  TPerson Row;
  Row.ID = I + 1;
  // One row in eleven (I = 5, 16, 27...) has no name, so the name index also meets nulls.
  if (I % 11 != 5) {
    // The name repeats every 582 rows: I = 0 and I = 582 both give "smith0". A name therefore does
    // not identify a row.
    std::string Name = std::string(Names[I % 6]) + std::to_string(I % 97);
    Row.Name = Name;
  }
  Row.Amount = I * 1.25 - 100;
  Row.Price = (I % 1000) * 0.01 + 3;
  Row.Born = 700000 + (I * 37) % 20000;
  // Day number times milliseconds per day, plus I % 86400 seconds, so the time never runs into the
  // next day.
  Row.Stamp = (Row.Born * 86400000.0) + (I % 86400) * 1000.0;
  if (I % 7 == 0) Row.Notes = "notes of row " + std::to_string(I);
  // I = 350 gives 150 bytes of 'M': 100 + 350 % 300 long, letter 350 % 26 = 12.
  if (I % 50 == 0) Row.Logo = std::string(100 + I % 300, static_cast<char>('A' + I % 26));
  return Row;
}

void CreatePeople(TDataDirectory* Database, int Count) {
  Run(Database,
      "CREATE TABLE people (id INTEGER, name VARCHAR(30), amount FLOAT, price MONEY, born DATE, "
      "stamp TIMESTAMP, notes MEMO, logo GRAPHIC, PRIMARY KEY (id))");
  // The index exists before the first append, so it is built up row by row, in shuffled order.
  Run(Database, "CREATE NOCASE INDEX ByName ON people (name)");
  std::unique_ptr<TDataCursor> Cursor(OpenPeople(Database));
  std::vector<int> Order(static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) Order[static_cast<std::size_t>(I)] = I;
  // The fixed seed repeats the same insertion order on each run with the same standard library.
  std::shuffle(Order.begin(), Order.end(), std::mt19937(63));
  std::vector<std::uint8_t> Image(Cursor->GetRecordSize());
  for (int I : Order) {
    const TPerson Row = PersonRow(I);
    // The image is reused, and PutBlobText skips empty text, so each row has to start from a
    // freshly initialised record.
    Cursor->InitRecord(Image.data());
    Cursor->PutField(pID, Image.data(), &Row.ID, false, false);
    Cursor->PutField(pName, Image.data(), Row.Name ? Row.Name->c_str() : nullptr, false, false);
    Cursor->PutField(pAmount, Image.data(), &Row.Amount, false, false);
    Cursor->PutField(pPrice, Image.data(), &Row.Price, false, false);
    Cursor->PutField(pBorn, Image.data(), &Row.Born, false, false);
    Cursor->PutField(pStamp, Image.data(), &Row.Stamp, false, false);
    PutBlobText(*Cursor, pNotes, Image.data(), Row.Notes);
    PutBlobText(*Cursor, pLogo, Image.data(), Row.Logo);
    Cursor->AppendRecord(Image.data());
    // The blobs have to stay open until AppendRecord has taken them, so they are freed only here,
    // before the next row.
    Cursor->FreeAllBlobs(TBlobsToFree::All);
  }
  Cursor->CloseCursor(true);
}

TDataCursor* OpenPeople(TDataDirectory* Database) {
  // The unique_ptr frees the cursor if opening throws; release() hands it to the caller only once
  // it is open.
  auto Cursor = std::make_unique<TDataCursor>(Database, false);
  Cursor->SetTableName("people");
  Cursor->OpenCursor();
  return Cursor.release();
}

std::vector<TPerson> ReadPeople(TDataDirectory* Database, const std::string& Index) {
  std::unique_ptr<TDataCursor> Cursor(OpenPeople(Database));
  // The index is chosen before ReadAll goes to the beginning, so the whole walk follows it.
  Cursor->SetIndexName(Index);
  std::vector<TPerson> Rows = ReadAll(*Cursor);
  Cursor->CloseCursor(true);
  return Rows;
}

bool OtherProcessReadsPeople(const std::string& Directory, const std::vector<TPerson>& Expected) {
  return InOtherProcess([&] {
    // Engine, session and directory are declared in order of dependence, so they are destroyed in
    // reverse.
    TScopedDataEngine Other;
    PrepareTestEngine(Other.Engine());
    TDataSession Session(&Other.Engine());
    TDataDirectory Database(&Session, "Other", Directory + "/");
    return ReadPeople(&Database) == Expected;
  });
}

TSelectResult::TSelectResult(TDataDirectory* Database, const std::string& Text)
    : FStatement(std::make_unique<TQueryStatement>(Database)) {
  FStatement->PrepareStatement(Text, 1, 1);
  std::string Plan;
  FCursor = FStatement->ExecuteStatement({}, {}, Plan);
}

// Defined here because the header only forward-declares TQueryStatement, and the unique_ptr needs
// the complete type to delete it.
TSelectResult::~TSelectResult() = default;

bool OtherProcessRenames(const std::string& Directory, std::int32_t ID, const std::string& Name) {
  return InOtherProcess([&] {
    TScopedDataEngine Other;
    PrepareTestEngine(Other.Engine());
    TDataSession Session(&Other.Engine());
    TDataDirectory Database(&Session, "Other", Directory + "/");
    RenameThroughOtherCursor(&Database, ID, Name);
    return true;
  });
}

void RenameThroughOtherCursor(TDataDirectory* Database, std::int32_t ID, const std::string& Name) {
  std::unique_ptr<TDataCursor> Cursor(OpenPeople(Database));
  std::vector<std::uint8_t> Image(Cursor->GetRecordSize());
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(Image.data()) == 0) {
    std::int32_t Key = 0;
    bool Null = false;
    Cursor->GetField(pID, Image.data(), &Key, Null);
    if (Key != ID) continue;
    // The row is read again just before the change, so the new name goes into a fresh image and
    // the other columns are written back as they were read.
    Cursor->GetCurrentRecord(Image.data(), true);
    Cursor->PutField(pName, Image.data(), Name.c_str(), false, false);
    Cursor->ModifyRecord(Image.data());
    break;
  }
  Cursor->CloseCursor(true);
}

std::vector<std::uint8_t> StoredImage(TDataDirectory* Database, std::int32_t ID) {
  std::unique_ptr<TDataCursor> Cursor(OpenPeople(Database));
  std::vector<std::uint8_t> Image(Cursor->GetRecordSize());
  Cursor->SetToBegin();
  while (Cursor->GetNextRecord(Image.data()) == 0) {
    std::int32_t Key = 0;
    bool Null = false;
    Cursor->GetField(pID, Image.data(), &Key, Null);
    // Stopping at the match leaves that row's bytes in Image; id is the primary key, so no second
    // row can match.
    if (Key == ID) break;
  }
  Cursor->CloseCursor(true);
  return Image;
}

}  // namespace vorlex::testing

// The test-only table over the three table files.
#include "tests/support/test_table.h"

#include <cstring>
#include <stdexcept>
#include <thread>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/crypto/engine_cipher.h"
#include "engine/foundation/crypto/md5.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/blobfile/blob_chain.h"
#include "engine/storage/datafile/record_image.h"
#include "tests/support/field_definitions.h"

namespace vorlex::testing {

namespace {

// Stores the low byte first whatever the host's byte order: 258 (0x102) becomes 02 01 00 00. The
// unsigned copy keeps the shifts well defined for negative values.
void PutInt32(std::uint8_t* At, std::int32_t Value) {
  const auto U = static_cast<std::uint32_t>(Value);
  for (int i = 0; i < 4; ++i) At[i] = static_cast<std::uint8_t>(U >> (8 * i));
}

std::int32_t GetInt32(const std::uint8_t* At) {
  std::uint32_t U = 0;
  for (int i = 0; i < 4; ++i) U |= static_cast<std::uint32_t>(At[i]) << (8 * i);
  return static_cast<std::int32_t>(U);
}

// A key of "ByID": the null flag, the ID and the record number, each as a
// big-endian number with its sign bit flipped so that bytes sort as numbers.
std::string ByIDKey(std::int32_t ID, std::int32_t Record) {
  std::string Key(9, '\0');
  Key[0] = 1;
  const auto Put = [&](int At, std::int32_t Value) {
    // Flipping the sign bit puts negative numbers below positive ones: -1 becomes 7F FF FF FF and
    // 5 becomes 80 00 00 05, so a bytewise comparison ranks them as the numbers do.
    const std::uint32_t U = static_cast<std::uint32_t>(Value) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i)
      Key[static_cast<std::size_t>(At + i)] = static_cast<char>(U >> (24 - 8 * i));
  };
  Put(1, ID);
  Put(5, Record);
  return Key;
}

}  // namespace

// GoogleTest finds this overload by its name and uses it to show a row in a failure message. BLOBs
// appear as their size and the first 8 hex digits of their MD5, so large values stay readable yet
// can be told apart.
void PrintTo(const TTestRow& Row, std::ostream* Out) {
  const auto Blob = [](const std::vector<char>& Value) {
    return std::to_string(Value.size()) + " bytes " +
           MD5DigestToString(MD5Buffer(Value.data(), static_cast<int>(Value.size()))).substr(0, 8);
  };
  *Out << "{ID " << (Row.ID ? std::to_string(*Row.ID) : "NULL") << ", Name "
       << (Row.Name ? '"' + *Row.Name + '"' : "NULL") << ", Memo " << Blob(Row.Memo) << ", Photo "
       << Blob(Row.Photo) << "}";
}

// The offsets here are the ones BuildImage and ReadRow use, so the stored definitions and the
// hand-made images must change together. Photo alone is given a compression, which the WriteBlob
// and ReadBlob calls for it repeat.
std::vector<TFieldDefinition> TestTableFields() {
  return {MakeField(1, "ID", 6, 0, 0, 4, IDOffset), MakeField(2, "Memo", 3, 22, 0, 8, MemoOffset),
          MakeField(3, "Name", 1, 0, NameSize, NameSize + 1, NameOffset),
          MakeField(4, "Photo", 3, 26, 0, 8, PhotoOffset, PhotoCompression)};
}

TTestTable::TTestTable(std::string TablePath, TTestTableOptions TableOptions)
    : Path(std::move(TablePath)), Options(TableOptions) {
  const std::size_t Slash = Path.find_last_of('/');
  TableName = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  // The index and BLOB files are handed the data file's pointer, so the data file is made first
  // here and destroyed last in the destructor. No file is opened or created yet.
  Data = std::make_unique<TTestDataFile>(this);
  Index = std::make_unique<TIndexFile>(this, Data.get());
  Blob = std::make_unique<TBlobFile>(this, Data.get());
}

TTestTable::~TTestTable() {
  try {
    CloseTable();
  } catch (...) {
    CloseFiles();
  }
  Blob.reset();
  Index.reset();
  Data.reset();
}

// Path carries no extension: the engine's settings supply it at each call, so the engine has to be
// set up before a table is created or opened.
std::string TTestTable::DataFileName() const {
  return Path + DataEngine().FileSettings().TableDataExtension;
}
std::string TTestTable::IndexFileName() const {
  return Path + DataEngine().FileSettings().TableIndexExtension;
}
std::string TTestTable::BlobFileName() const {
  return Path + DataEngine().FileSettings().TableBlobExtension;
}

// CreateTable passes false, so even a table with the Temporary option is created from files not
// marked temporary; only OpenTable passes the option on.
void TTestTable::AssignTableParams(bool WithTemporaryAttribute) {
  const auto Assign = [&](TEngineFile& File, const std::string& Name) {
    File.FileName = Name;
    File.InMemory = Options.InMemory;
    File.Exclusive = Options.Exclusive;
    File.ReadOnly = Options.ReadOnly;
    File.Temporary = WithTemporaryAttribute && Options.Temporary;
  };
  Assign(*Data, DataFileName());
  Assign(*Index, IndexFileName());
  Assign(*Blob, BlobFileName());
}

void TTestTable::CloseFiles() {
  // Every file is closed even when one of them fails; the first failure is
  // reported.
  std::exception_ptr First;
  for (TEngineFile* File :
       {static_cast<TEngineFile*>(Index.get()), static_cast<TEngineFile*>(Blob.get()),
        static_cast<TEngineFile*>(Data.get())}) {
    try {
      File->CloseFile();
    } catch (...) {
      if (!First) First = std::current_exception();
    }
  }
  if (First) std::rethrow_exception(First);
}

// Writes an empty table of three files and leaves it closed, so OpenTable must follow before
// records can be stored. An empty password makes an unencrypted table.
void TTestTable::CreateTable(const std::string& PasswordText) {
  AssignTableParams(false);
  IsOpen = true;
  try {
    Data->CreateFile();
    TMD5Digest Digest{};
    const bool Encrypted = !PasswordText.empty();
    if (Encrypted) {
      Password = std::make_unique<TDataPassword>(nullptr);
      Password->Initialize(PasswordText);
      // A copy is enciphered with the password's own cipher for the header, and Password->Digest
      // keeps its plain value. The text joins SessionPasswords because VerifyDigest accepts only
      // passwords from that list.
      Digest = Password->Digest;
      Encrypt(Password->Cipher, reinterpret_cast<char*>(Digest.data()), 16);
      SessionPasswords.push_back(PasswordText);
    }
    const std::vector<TFieldDefinition> Fields = TestTableFields();
    const std::vector<const TFieldDefinition*> Pointers = FieldPointers(Fields);
    Data->UpdateHeader(0, 3, 7, Encrypted, Digest, "Activities", 1024, 512, 0);
    Data->AddFields(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
    Data->WriteHeader(true);
    Data->WriteFields();

    Index->CreateFile();
    Index->SetIndexDefinition(PrimaryIndexSlot, MakeAutoPrimaryIndex());
    TIndexDefinition ByID;
    ByID.Name = "ByID";
    // One null flag, four bytes of ID and four of record number: 1 + 4 + 4 = 9, the length ByIDKey
    // builds.
    ByID.KeySize = 9;
    ByID.FieldCount = 1;
    ByID.FieldNumbers[0] = 1;
    Index->AddSecondaryIndex(ByID);
    Index->SetIndexDefinition(FullTextIndexSlot, MakeFullTextIndex());
    Index->WriteHeader(true);
    Index->WriteIndexes(true);

    Blob->CreateFile();
    Blob->WriteHeader(true);
    CloseFiles();
  } catch (...) {
    // Failures during the clean-up are swallowed, so that the final throw reports what went wrong
    // first. Each deletion has its own try, and one file that cannot be removed does not keep the
    // others.
    try {
      CloseFiles();
    } catch (...) {
    }
    for (TEngineFile* File :
         {static_cast<TEngineFile*>(Data.get()), static_cast<TEngineFile*>(Index.get()),
          static_cast<TEngineFile*>(Blob.get())}) {
      try {
        if (File->Exists()) File->DeleteFile();
      } catch (...) {
      }
    }
    IsOpen = false;
    throw;
  }
  IsOpen = false;
  Written = false;
}

void TTestTable::OpenTable() {
  // A second call on an open table does nothing; in particular it does not apply changed Options.
  if (IsOpen) return;
  AssignTableParams(true);
  IsOpen = true;
  try {
    Data->OpenFile();
    Index->OpenFile();
    // The number of BLOB fields is asked of the data file, which therefore has to be open first.
    // Without such fields the BLOB file stays closed, and the code below tests its IsOpen before
    // using it.
    if (Data->GetBlobFieldCount() > 0) Blob->OpenFile();
    Data->CheckHeader();
    Index->CheckHeader();
    if (Blob->IsOpen) Blob->CheckHeader();
  } catch (...) {
    try {
      CloseFiles();
    } catch (...) {
    }
    IsOpen = false;
    throw;
  }
}

void TTestTable::CloseTable() {
  if (!IsOpen) return;
  // Flushed while the files are still open. When this throws, IsOpen stays true and the close can
  // be tried again.
  if (!Options.ReadOnly) FlushBuffers();
  CloseFiles();
  Written = false;
  IsOpen = false;
}

// Writes out the buffers of each open file before its header, and forces the header out when any
// buffer was written. ForceDataHeader writes the data header even when no record buffer changed,
// as EmptyTable needs.
void TTestTable::FlushBuffers(bool ForceDataHeader) {
  if (Options.ReadOnly) return;
  bool DataHeaderWritten = false;
  bool OtherHeaderWritten = false;
  if (Data->IsOpen) {
    const bool Wrote = Data->FlushBuffers(false);
    DataHeaderWritten = Data->WriteHeader(ForceDataHeader || Wrote);
    Data->WriteFields();
  }
  if (Index->IsOpen) {
    const bool Wrote = Index->FlushBuffers(false);
    // WriteHeader stands first in the expression because the || would otherwise skip the call once
    // the flag is true.
    OtherHeaderWritten = Index->WriteHeader(Wrote) || OtherHeaderWritten;
    Index->WriteIndexes(false);
  }
  if (Blob->IsOpen) {
    const bool Wrote = Blob->FlushBuffers(false);
    OtherHeaderWritten = Blob->WriteHeader(Wrote) || OtherHeaderWritten;
  }
  // Other openers look for changes in the data file alone (see PerformChangeDetection). A change
  // that reached only the index or BLOB file, such as a page from WriteByIDRoot, would go
  // unnoticed unless the data header were written too.
  if (!DataHeaderWritten && OtherHeaderWritten && Data->IsOpen) Data->WriteHeader(true);
}

void TTestTable::EmptyTable() {
  ReadLockDetectsChange(nullptr);
  for (TBufferedFile* File :
       {static_cast<TBufferedFile*>(Data.get()), static_cast<TBufferedFile*>(Index.get()),
        static_cast<TBufferedFile*>(Blob.get())}) {
    if (!File->IsOpen) continue;
    // The header is cleared and the cached buffers are dropped together, since those buffers still
    // belong to the old contents.
    File->ClearHeader();
    File->FreeBuffers();
  }
  // The data header is forced so that other openers notice the emptied table. An exclusive table
  // has none, and its headers wait for a later flush or the close.
  if (!Options.Exclusive) FlushBuffers(true);
}

// Only the data file is asked whether something changed. If so, the cached buffers of all open
// files are dropped and the index and BLOB headers read again, because any of them may be out of
// date; with no change the caches are kept.
bool TTestTable::PerformChangeDetection() {
  if (!Data->CheckForChanges()) return false;
  ++ChangesDetected;
  Data->FreeBuffers();
  Index->ReadHeader();
  Index->FreeBuffers();
  if (Blob->IsOpen) {
    Blob->ReadHeader();
    Blob->FreeBuffers();
  }
  return true;
}

bool TTestTable::ReadLockDetectsChange(TDataCursor* /*Cursor*/) {
  // An exclusive table has no other opener and takes no table read lock.
  if (Options.Exclusive) return false;
  return PerformChangeDetection();
}

// Tries the known passwords in order and keeps the first that matches in Password. With an empty
// list, or no match, the rights error is raised.
void TTestTable::VerifyDigest(const TMD5Digest& Stored) {
  for (const std::string& Text : SessionPasswords) {
    auto Candidate = std::make_unique<TDataPassword>(nullptr);
    Candidate->Initialize(Text);
    if (Candidate->CompareDigest(Stored)) {
      Password = std::move(Candidate);
      return;
    }
  }
  RaiseEngineError(VORLEX_NOTSUFFTABLERIGHTS,
                   {.DatabaseName = GetDatabaseName(), .TableName = TableName});
}

// Returns a buffer the caller must give back with PutBuffer. The callers here pass kind 0 for
// records and kind 1 for index pages. The bounded loop makes a test fail instead of hanging when
// the changes never stop.
TBuffer* TTestTable::Take(TBufferedFile& File, std::uint8_t Kind, std::int32_t Number) {
  // Without the lock file another opener may keep writing: start over, as a
  // cursor does, until a read meets no change.
  for (int Attempt = 0; Attempt < 100000; ++Attempt) {
    TBuffer* Buffer = nullptr;
    if (File.GetBuffer(nullptr, Kind, Number, false, ReadNoDirection, Buffer)) return Buffer;
    std::this_thread::yield();
  }
  throw std::runtime_error("the table keeps changing under the test");
}

// --- Records -----------------------------------------------------------------

void TTestTable::WriteBlob(const std::vector<char>& Value, std::uint8_t Compression,
                           std::uint8_t* Field) {
  // Field is nine bytes of a record image: a null flag, the first block at offset 1 and the
  // signature at offset 5. Any chain already named there is handed on with the new value, so the
  // caller must leave the old reference in place when replacing a BLOB.
  TBlobBuffer Buffer(nullptr);
  Buffer.FieldDefinition.Compression = Compression;
  Buffer.FirstBlock = Field[0] != 0 ? GetInt32(Field + 1) : 0;
  // An empty value is stored as null: the chain is removed and the nine bytes are zeroed.
  if (Value.empty()) {
    if (Buffer.FirstBlock != 0) RemoveBlobChain(*Blob, nullptr, Buffer);
    std::memset(Field, 0, 9);
    return;
  }
  Buffer.Value = Value;
  // Every write takes a new signature, by which a reader holding an older record image can tell
  // that the chain is no longer the one it names.
  Buffer.Signature = Data->GetNextBlobSignature();
  WriteBlobChain(*Blob, nullptr, Buffer);
  Field[0] = 1;
  PutInt32(Field + 1, Buffer.FirstBlock);
  PutInt32(Field + 5, Buffer.Signature);
}

bool TTestTable::ReadBlob(const std::uint8_t* Field, std::uint8_t Compression,
                          std::vector<char>& Value) {
  // Cleared first, so a null BLOB reads as empty and counts as success; false is left for a chain
  // that could not be read as the record describes it.
  Value.clear();
  if (Field[0] == 0 || GetInt32(Field + 1) == 0) return true;
  TBlobBuffer Buffer(nullptr);
  Buffer.FieldDefinition.Compression = Compression;
  Buffer.FirstBlock = GetInt32(Field + 1);
  Buffer.Signature = GetInt32(Field + 5);
  if (!ReadBlobChain(*Blob, nullptr, Buffer)) return false;
  Value = std::move(Buffer.Value);
  return true;
}

void TTestTable::FreeBlob(std::uint8_t* Field) {
  // An empty value takes WriteBlob's removal branch. Only the caller's copy of the field is
  // zeroed, not the stored record.
  WriteBlob({}, 0, Field);
}

std::vector<std::uint8_t> TTestTable::BuildImage(const TTestRow& Row, std::int32_t Number,
                                                 std::int32_t RecordID) {
  std::vector<std::uint8_t> Image(TestRecordSize, 0);
  SetRecordStatus(Image.data(), RecordStatusLive);
  SetRecordOriginalNumber(Image.data(), Number);
  SetRecordID(Image.data(), RecordID);
  if (Row.ID) {
    Image[IDOffset] = 1;
    PutInt32(&Image[IDOffset + 1], *Row.ID);
  }
  if (Row.Name) {
    Image[NameOffset] = 1;
    // A longer name is cut to NameSize bytes; a shorter one is followed by the image's zeros,
    // where ReadRow stops.
    std::memcpy(&Image[NameOffset + 1], Row.Name->data(),
                std::min<std::size_t>(Row.Name->size(), NameSize));
  }
  // The record hash leaves the BLOB fields out.
  std::vector<std::uint8_t> Hashed(Image.begin() + RecordHeaderSize, Image.end());
  // The BLOB fields are still zero at this point, so callers must fill them in after this call and
  // not before. The record header is outside the hashed range.
  SetRecordHash(Image.data(), MD5Buffer(Hashed.data(), static_cast<int>(Hashed.size())));
  return Image;
}

std::int32_t TTestTable::InsertRecord(const TTestRow& Row) {
  // The table lock a cursor takes first brings other openers' changes in.
  ReadLockDetectsChange(nullptr);
  const std::int32_t Number = Data->GetNextFreeRecordNumber();
  std::vector<std::uint8_t> Image = BuildImage(Row, Number, Data->GetNextRecordID());
  // The chains come before the record, because their first blocks and signatures have to be in the
  // image that is copied into it.
  WriteBlob(Row.Memo, 0, &Image[MemoOffset]);
  WriteBlob(Row.Photo, PhotoCompression, &Image[PhotoOffset]);
  // A number equal to NextBufferNumber is a new slot at the end; any other is a deleted slot being
  // reused. Its link to the next free slot must be read before CopyBuffer overwrites it. With free
  // slots 4 -> 2, the insert takes 4 and makes 2 the head.
  const bool Reused = Number != Data->Header.NextBufferNumber;
  auto* Record = static_cast<TRecord*>(Take(*Data, 0, Number));
  if (Reused) Data->SetNextFreeRecordNumber(Record->GetNextFreeNumber());
  Record->CopyBuffer(reinterpret_cast<const char*>(Image.data()));
  Data->PutBuffer(Record);
  Data->IncRecordCount();
  // A shared table is written out at every change.
  if (!Options.Exclusive) FlushBuffers();
  return Number;
}

void TTestTable::UpdateRecord(std::int32_t Number, const TTestRow& Row) {
  // The table lock a cursor takes first brings other openers' changes in.
  ReadLockDetectsChange(nullptr);
  std::vector<std::uint8_t> Old = RecordImage(Number);
  // The record keeps its ID across the update; only the contents and the hash are new.
  std::vector<std::uint8_t> Image = BuildImage(Row, Number, GetRecordID(Old.data()));
  // The old BLOB references are carried over so that WriteBlob finds the existing chains to
  // replace or remove. Without them the old chains would stay behind with no record naming them.
  std::memcpy(&Image[MemoOffset], &Old[MemoOffset], 9);
  std::memcpy(&Image[PhotoOffset], &Old[PhotoOffset], 9);
  WriteBlob(Row.Memo, 0, &Image[MemoOffset]);
  WriteBlob(Row.Photo, PhotoCompression, &Image[PhotoOffset]);
  TBuffer* Record = Take(*Data, 0, Number);
  Record->CopyBuffer(reinterpret_cast<const char*>(Image.data()));
  Data->PutBuffer(Record);
  if (!Options.Exclusive) FlushBuffers();
}

void TTestTable::DeleteRecord(std::int32_t Number) {
  // The table lock a cursor takes first brings other openers' changes in.
  ReadLockDetectsChange(nullptr);
  std::vector<std::uint8_t> Old = RecordImage(Number);
  // This changes the copy of the image only; the stored record is marked deleted below.
  FreeBlob(&Old[MemoOffset]);
  FreeBlob(&Old[PhotoOffset]);
  auto* Record = static_cast<TRecord*>(Take(*Data, 0, Number));
  Record->SetStatus(RecordStatusDeleted);
  // The slot goes to the front of the free chain, and the old head must be linked before it is
  // replaced. With head 2, deleting 4 makes 4 point to 2 and the head 4.
  Record->SetNextFreeNumber(Data->Header.FreeChainHead);
  Data->SetNextFreeRecordNumber(Number);
  Data->PutBuffer(Record);
  Data->DecRecordCount();
  if (!Options.Exclusive) FlushBuffers();
}

// The bytes are copied and the buffer given back at once, so the caller holds nothing and may take
// the same record again.
std::vector<std::uint8_t> TTestTable::RecordImage(std::int32_t Number) {
  auto* Record = static_cast<TRecord*>(Take(*Data, 0, Number));
  std::vector<std::uint8_t> Image(Record->Bytes(), Record->Bytes() + Record->Size);
  Data->PutBuffer(Record);
  return Image;
}

// Reads every slot, deleted ones included. The direction changes only the order of reading: with 3
// slots a backward scan reads 3, 2, 1, yet slot N always lands at index N - 1. Unlike Take, a
// change met on the way is an error and not retried.
std::vector<std::vector<std::uint8_t>> TTestTable::ScanImages(bool Backward) {
  const std::int32_t Count = Data->GetIOBlocksUsed();
  std::vector<std::vector<std::uint8_t>> Images(static_cast<std::size_t>(Count));
  for (std::int32_t Step = 0; Step < Count; ++Step) {
    const std::int32_t Number = Backward ? Count - Step : Step + 1;
    TBuffer* Buffer = nullptr;
    if (!Data->GetBuffer(nullptr, 0, Number, true, Backward ? ReadBackward : ReadForward, Buffer)) {
      throw std::runtime_error("the table changed during the scan");
    }
    auto* Record = static_cast<TRecord*>(Buffer);
    Images[static_cast<std::size_t>(Number - 1)].assign(Record->Bytes(),
                                                        Record->Bytes() + Record->Size);
    Data->PutBuffer(Record);
  }
  return Images;
}

TTestRow TTestTable::ReadRow(std::int32_t Number) {
  // A BLOB chain that no longer carries the record's signature means the
  // record image was stale: read the record again, as a cursor does.
  for (int Attempt = 0; Attempt < 100000; ++Attempt) {
    const std::vector<std::uint8_t> Image = RecordImage(Number);
    TTestRow Row;
    if (Image[IDOffset] != 0) Row.ID = GetInt32(&Image[IDOffset + 1]);
    if (Image[NameOffset] != 0) {
      const char* Text = reinterpret_cast<const char*>(&Image[NameOffset + 1]);
      // The length is bounded because a name that fills all NameSize bytes has no zero after it.
      Row.Name = std::string(Text, strnlen(Text, NameSize));
    }
    if (ReadBlob(&Image[MemoOffset], 0, Row.Memo) &&
        ReadBlob(&Image[PhotoOffset], PhotoCompression, Row.Photo)) {
      return Row;
    }
    // Counts the repeated reads, and the row is built afresh each time so nothing stale is kept.
    ++StaleReads;
  }
  throw std::runtime_error("the record keeps changing under the test");
}

// --- Index pages -------------------------------------------------------------

std::int32_t TTestTable::WriteByIDRoot(
    const std::vector<std::pair<std::int32_t, std::int32_t>>& Keys) {
  // The table lock a cursor takes first brings other openers' changes in.
  ReadLockDetectsChange(nullptr);
  // Builds the whole index as a single page that is both root and leaf. No page is split here, so
  // the keys have to fit on one.
  auto* Page = static_cast<TPage*>(Take(*Index, 1, Index->GetNextFreePageNumber()));
  Page->SetPageType(PageRootLeaf);
  // Nothing here sorts the keys: the caller is expected to pass them in ascending order.
  for (const auto& [ID, Record] : Keys) {
    std::int32_t Pos = Page->GetNumberOfKeys();
    const std::string Key = ByIDKey(ID, Record);
    Page->InsertKey(Key.data(), Pos);
    Page->SetRecordNumber(Pos, Record);
    Page->CalculateCompressedSize(Pos, true);
  }
  const std::int32_t Number = Page->Number;
  Index->SetRootPageNumber(1, Number);
  Index->PutBuffer(Page);
  if (!Options.Exclusive) FlushBuffers();
  return Number;
}

// Key positions count from 1. Each key is copied by its fixed size, since its bytes may include
// zeros that would end a C string early, and before the page is given back.
std::vector<std::pair<std::string, std::int32_t>> TTestTable::PageKeys(std::int32_t Number) {
  auto* Page = static_cast<TPage*>(Take(*Index, 1, Number));
  std::vector<std::pair<std::string, std::int32_t>> Keys;
  for (std::int32_t N = 1; N <= Page->GetNumberOfKeys(); ++N)
    Keys.emplace_back(std::string(Page->GetKey(N), Page->Format.KeySize), Page->GetRecordNumber(N));
  Index->PutBuffer(Page);
  return Keys;
}

}  // namespace vorlex::testing

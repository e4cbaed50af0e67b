/*
 * Ties the index header and definitions in memory to the file on disk, and answers the page
 * cache's questions about sizes and limits. Opening reads the header first, because its secondary
 * count decides which definition slots are taken, and sets up the buffers only after the checks
 * have passed. Changes are made in memory and marked in HeaderModified or IndexesModified;
 * WriteHeader and WriteIndexes store the two parts separately. The page size and the fields come
 * from the table's data file, so DataFile must be valid whenever they are asked for.
 */
#include "engine/storage/indexfile/index_file.h"

#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/datafile/table_file_io.h"
#include "engine/storage/indexfile/index_header_check.h"

namespace vorlex {

namespace {

bool PageSizeUsable(int PageSize) {
  return PageSize >= MinIndexPageSize && PageSize <= MaxIndexPageSize;
}

}  // namespace

TIndexFile::TIndexFile(TCacheTable* OwnerTable, TDataFile* TableDataFile)
    : TBufferedFile(OwnerTable), DataFile(TableDataFile) {}

TIndexFile::~TIndexFile() {
  try {
    // Virtual calls in a destructor reach no further than this class, which the qualified name
    // makes plain. An exception that left the destructor would end the program, so it stops here.
    TIndexFile::CloseFile();
  } catch (...) {
    // A destructor cannot report a failed close.
  }
}

std::string TIndexFile::GetProperFileName() {
  return GetTableName() + DataEngine().FileSettings().TableIndexExtension;
}

int TIndexFile::GetPageSize() const {
  return DataFile->GetIndexPageSize();
}

TPageKeyFormat TIndexFile::GetPageKeyFormat(std::uint8_t IndexPosition) const {
  TPageKeyFormat Format;
  // The position is a byte and can reach 255, while the array has 32 entries.
  if (IndexPosition >= IndexSlotCount) return Format;
  const TIndexDefinition& D = Definitions[IndexPosition];
  Format.KeySize = D.KeySize;
  Format.Unique = D.Unique != 0;
  Format.NoKeyStatistics = D.NoKeyStatistics != 0;
  Format.Compression = D.Compression;
  return Format;
}

TIndexTableInfo TIndexFile::GetTableInfo() const {
  // Made from the data file at each call and not kept, so the rules and checks work with its
  // present page size and fields.
  return MakeIndexTableInfo(*DataFile);
}

// --- Create, open, close -------------------------------------------------------

int TIndexFile::CreateFile() {
  const int Result = TBufferedFile::CreateFile();
  StartTableFileHeader(Header, DataEngine().FileSettings().SignatureDigest);
  // The slots start blank, without even the automatic primary index or the full-text settings.
  // Both have to be set before CheckHeader can pass.
  Definitions = TIndexDefinitions{};
  InitializeBuffers();
  return Result;
}

int TIndexFile::OpenFile() {
  const int Result = TBufferedFile::OpenFile();
  // Both parts go back to their defaults before the read, so a failure on the way leaves no
  // definitions from an earlier opening.
  Header = TIndexHeader{};
  Definitions = TIndexDefinitions{};
  ReadHeader();
  // Version and signature come before the other tests, because the count and the definitions mean
  // nothing in a file of another layout.
  CheckOpenedTableFile(*this, Header.VersionNum, Header.SignatureDigest);
  if (Header.SecondaryIndexCount > MaxSecondaryIndexes) RaiseTableError(VORLEX_HEADERCORRUPT);
  // Pages of any other size would be cut up wrongly or not at all.
  if (!PageSizeUsable(GetPageSize())) RaiseTableError(VORLEX_HEADERCORRUPT);
  ReadIndexes();
  InitializeBuffers();
  return Result;
}

void TIndexFile::CloseFile() {
  // Pending definition changes are not stored here. WriteIndexes has to run before this line,
  // since afterwards it would find only blank slots.
  Definitions = TIndexDefinitions{};
  TBufferedFile::CloseFile();
}

// --- Definitions ---------------------------------------------------------------

void TIndexFile::ReadIndexes() {
  std::vector<std::uint8_t> Block(IndexDefinitionsSize);
  ReadTableFileBytes(*this, IndexDefinitionsOffset, Block.data(), IndexDefinitionsSize);
  // The block is deciphered whole, just as WriteIndexes enciphers it, so a single slot cannot be
  // read or replaced on its own.
  DecipherImage(reinterpret_cast<char*>(Block.data()), IndexDefinitionsSize);
  Definitions = TIndexDefinitions{};
  // Needs the header read beforehand. A secondary count of 2 takes slots 0, 1, 2 and 31; the slots
  // between stay blank whatever the block holds there.
  const int Last = std::min<int>(Header.SecondaryIndexCount, MaxSecondaryIndexes);
  for (int Slot = 0; Slot < IndexSlotCount; ++Slot) {
    if (Slot > Last && Slot != FullTextIndexSlot) continue;
    Definitions[static_cast<std::size_t>(Slot)] =
        ReadIndexDefinition(Block.data() + static_cast<std::ptrdiff_t>(Slot) * IndexDefinitionSize);
  }
  IndexesModified = false;
}

void TIndexFile::UnpackStaticTableInfo(
    const std::vector<std::uint8_t>& HeaderItem,
    const std::vector<std::vector<std::uint8_t>>& DefinitionItems,
    const std::vector<std::uint8_t>& TextIndexItem) {
  // Every size and count is tested before the first member changes, so a refused set leaves the
  // present header and definitions as they were. The size test must also precede ReadIndexHeader,
  // which reads at fixed offsets. A header count of 2 calls for three definition items, slots 0 to
  // 2, and the limit of 30 keeps the items clear of slot 31.
  if (HeaderItem.size() != TableFileHeaderSize) RaiseTableError(VORLEX_UNCOMPRESS);
  const TIndexHeader Received = ReadIndexHeader(HeaderItem.data());
  if (Received.SecondaryIndexCount > MaxSecondaryIndexes ||
      DefinitionItems.size() != std::size_t{Received.SecondaryIndexCount} + 1 ||
      TextIndexItem.size() != IndexDefinitionSize)
    RaiseTableError(VORLEX_UNCOMPRESS);
  for (const auto& Item : DefinitionItems)
    if (Item.size() != IndexDefinitionSize) RaiseTableError(VORLEX_UNCOMPRESS);
  Header = Received;
  // The modified byte is part of the image and may arrive set; left so, HeaderPending would report
  // a change that was not made here.
  Header.HeaderModified = 0;
  Definitions = TIndexDefinitions{};
  for (std::size_t Slot = 0; Slot < DefinitionItems.size(); ++Slot)
    Definitions[Slot] = ReadIndexDefinition(DefinitionItems[Slot].data());
  Definitions[FullTextIndexSlot] = ReadIndexDefinition(TextIndexItem.data());
  IndexesModified = false;
}

bool TIndexFile::WriteIndexes(bool Force) {
  if (!Force && !IndexesModified) return false;
  // Slots past the secondary count keep these zeros, so the definition of a removed index does not
  // stay behind in the block.
  std::vector<std::uint8_t> Block(IndexDefinitionsSize, 0);
  const int Last = std::min<int>(Header.SecondaryIndexCount, MaxSecondaryIndexes);
  for (int Slot = 0; Slot < IndexSlotCount; ++Slot) {
    if (Slot > Last && Slot != FullTextIndexSlot) continue;
    WriteIndexDefinition(Definitions[static_cast<std::size_t>(Slot)],
                         Block.data() + static_cast<std::ptrdiff_t>(Slot) * IndexDefinitionSize);
  }
  EncipherImage(reinterpret_cast<char*>(Block.data()), IndexDefinitionsSize);
  WriteTableFileBytes(*this, IndexDefinitionsOffset, Block.data(), IndexDefinitionsSize);
  if (CacheTable().ForceBufferFlush()) FlushToDisk();
  // Cleared only after the write and the flush. If either raises, the change still counts as
  // pending and a later call writes the block again.
  IndexesModified = false;
  return true;
}

void TIndexFile::RaiseRuleError(const TIndexRuleError& Error) const {
  RaiseEngineError(Error.Code, {.DatabaseName = GetProperDataDirectoryName(),
                                .TableName = GetTableName(),
                                .FieldName = Error.FieldName,
                                .IndexName = Error.IndexName});
}

void TIndexFile::AddPrimaryIndex(const TIndexDefinition& Definition) {
  const TIndexRuleError Error = TryAddPrimaryIndex(Definition, GetTableInfo());
  if (Error.Code != VORLEX_NONE) RaiseRuleError(Error);
}

void TIndexFile::AddSecondaryIndex(const TIndexDefinition& Definition) {
  const TIndexRuleError Error = TryAddSecondaryIndex(Definition, GetTableInfo());
  if (Error.Code != VORLEX_NONE) RaiseRuleError(Error);
}

// --- Header --------------------------------------------------------------------

void TIndexFile::ReadHeader() {
  ReadHeaderWith(IndexHeaderCodec, Header);
}

bool TIndexFile::CheckForChanges() {
  return HeaderChangedWith(IndexHeaderCodec, Header);
}

bool TIndexFile::WriteHeader(bool Force) {
  return WriteHeaderWith(IndexHeaderCodec, Header, Force);
}

void TIndexFile::UpdateHeaderStamp() {
  StampTableFileHeader(Header, CacheTable());
}

void TIndexFile::ResetHeader() {
  // With the next page number at 1 no pages are in use, and 0 is the one page number still valid.
  // The free chain and all root pages therefore have to be cleared in the same step.
  Header.VersionNum = TableFileVersion;
  Header.NextBufferNumber = 1;
  Header.FreeChainHead = 0;
  Header.RootPages = {};
  Header.DataRootPages = {};
  MarkHeaderModified();
}

void TIndexFile::CheckHeader() {
  const std::uint16_t Code = CheckIndexHeader(*this, GetTableInfo());
  if (Code != VORLEX_NONE) RaiseTableError(Code);
}

bool TIndexFile::RepairHeader(TDataCursor* /*Cursor*/, bool ReportOnly) {
  // Without a log the faults still count, because TRepairLog notes each one before it looks for a
  // function to call.
  LastRepairClean = RepairHeaderLogged(ReportOnly, nullptr);
  return LastRepairClean;
}

bool TIndexFile::RepairHeaderLogged(bool ReportOnly, const TRepairLogFunction& Log) {
  return RepairIndexHeader(*this, GetTableInfo(), ReportOnly, Log);
}

// --- Page cache hooks ------------------------------------------------------------

TBuffer* TIndexFile::CreateBuffer() {
  return new TPage(this);
}

void TIndexFile::CorruptError() {
  RaiseTableError(VORLEX_INDEXCORRUPT);
}

void TIndexFile::CheckMaxBuffers() {
  // A file of exactly the maximum size still passes; the error needs a size above it.
  if (GetFileSize() > DataEngine().Limits().MaxFileSize) RaiseTableError(VORLEX_TABLEFULL);
}

void TIndexFile::IncNextBuffer() {
  // The count is part of the header, so the mark is needed to get it stored. With the old count in
  // the file, newer pages would lie beyond the pages in use.
  ++Header.NextBufferNumber;
  MarkHeaderModified();
}

int TIndexFile::CalculateCapacity() {
  const TDataEngine& Engine = DataEngine();
  return CalculateCacheCapacity(
      static_cast<std::uint32_t>(Engine.TableSettings().MaxTableIndexBufferSize),
      static_cast<std::uint32_t>(Engine.TableSettings().MaxTableIndexBufferCount), GetBufferSize(),
      static_cast<int>(sizeof(TPage)));
}

std::uint16_t TIndexFile::GetIOBlockSize() {
  return static_cast<std::uint16_t>(GetPageSize());
}

std::uint16_t TIndexFile::GetBufferSize() {
  // A page size below the page header's gives 0. Without the test a difference of -1 would become
  // 65535 in the cast.
  const int Size = GetPageSize() - PageHeaderSize;
  return static_cast<std::uint16_t>(Size > 0 ? Size : 0);
}

}  // namespace vorlex

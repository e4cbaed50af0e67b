// The index file of a table: a 512-byte header, 32 index definition slots and
// pages of the data header's index page size, cached as TPage buffers by the
// page cache it derives from. Every index is a B-tree of its own whose root
// page stands in the header; the pages of all indexes share one chain of
// free pages. The header, the definition block and every page are enciphered
// whole when the table is encrypted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/storage/datafile/data_header_check.h"
#include "engine/storage/indexfile/index_catalog.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

class TDataFile;

class TIndexFile : public TBufferedFile, public TIndexCatalog {
 public:
  // DataFile: the table's data file, whose header holds the page size and
  // whose fields the key fields name.
  TIndexFile(TCacheTable* OwnerTable, TDataFile* TableDataFile);
  ~TIndexFile() override;

  // The table's name with the index extension.
  std::string GetProperFileName() override;
  // Opens the file and reads its header and definitions: 12035 or 12036 for
  // another version or signature, 8961 for more than 30 secondary indexes or
  // a page size the file cannot be read with.
  int OpenFile() override;
  // Forgets the definitions, then closes.
  void CloseFile() override;
  // Creates the file with an empty header image of version 6.
  int CreateFile() override;

  TBuffer* CreateBuffer() override;
  [[noreturn]] void CorruptError() override;
  void CheckMaxBuffers() override;
  void IncNextBuffer() override;
  int CalculateCapacity() override;
  int CalculateReadAhead() override { return 1; }
  std::uint16_t GetIOBlockSize() override;
  std::uint16_t GetBufferSize() override;
  std::int64_t GetHeaderSize() override { return IndexFileHeaderSize; }
  int GetIOBlocksUsed() override { return GetPagesInUse(); }
  int GetLastUpdateStamp() final { return Header.LastUpdateStamp; }
  std::uint8_t GetMRUBuffers() override { return 2; }
  std::uint8_t GetBufferExpand() override { return 4; }
  void ReadHeader() override;
  bool WriteHeader(bool Force) override;
  void UpdateHeaderStamp() final;
  // Empties every index: clears the page pointers (ClearHeader also cuts
  // the file after the definitions); the definitions stay. The update stamp
  // is kept: it only ever moves forward.
  void ResetHeader() override;
  // Raises 8961 when the header or a definition is not sound.
  void CheckHeader() override;
  // Runs RepairHeaderLogged without a log; its result is kept in
  // LastRepairClean.
  bool RepairHeader(TDataCursor* Cursor, bool ReportOnly) override;
  bool CheckForChanges() override;
  bool HeaderPending() const override { return IsHeaderModified() || IndexesModified; }

  // Reports or repairs every header fault, one line each through Log; true
  // when nothing was wrong.
  bool RepairHeaderLogged(bool ReportOnly, const TRepairLogFunction& Log);

  // Reads the definition block: slots 0 ... the secondary count and 31.
  void ReadIndexes();
  // Writes the definition block when Force or changed; true when written.
  bool WriteIndexes(bool Force);
  void GetHeader(TIndexHeader& Out) const { Out = Header; }
  // A remote table's header and definitions as the server sends them: the
  // 512-byte header item, one 768-byte item per slot 0 ... the secondary
  // count and the full-text slot's. 15002 for an item of the wrong size or
  // a count other than the header's.
  void UnpackStaticTableInfo(const std::vector<std::uint8_t>& HeaderItem,
                             const std::vector<std::vector<std::uint8_t>>& DefinitionItems,
                             const std::vector<std::uint8_t>& TextIndexItem);

  // The definition rules of TIndexCatalog, raising their refusals with the
  // database and table names.
  void AddPrimaryIndex(const TIndexDefinition& Definition);
  void AddSecondaryIndex(const TIndexDefinition& Definition);

  // The index page size from the data header.
  int GetPageSize() const;
  // The settings pages of an index position take (zero outside 0 ... 31).
  TPageKeyFormat GetPageKeyFormat(std::uint8_t IndexPosition) const;
  // The page size and fields of the table.
  TIndexTableInfo GetTableInfo() const;

  TDataFile* DataFile;
  bool LastRepairClean = true;

 private:
  void RaiseRuleError(const TIndexRuleError& Error) const;
};

}  // namespace vorlex

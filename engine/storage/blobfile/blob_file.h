// The BLOB file of a table with BLOB fields: a 512-byte header and blocks of
// the data header's block size, cached as TBlock buffers. Each BLOB value is a
// doubly linked chain of blocks and free blocks form a chain of their own
// (blob_chain.h walks them). The header is enciphered whole when the table is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "engine/storage/blobfile/blob_header.h"
#include "engine/storage/blobfile/block_buffer.h"
#include "engine/storage/datafile/data_header_check.h"

namespace vorlex {

class TDataFile;

// Block sizes a BLOB file works with.
inline constexpr std::int32_t MinBlobBlockSize = 64;
inline constexpr std::int32_t MaxBlobBlockSize = 65535;

class TBlobFile : public TBufferedFile {
 public:
  // DataFile: the table's data file, whose header holds the block size.
  TBlobFile(TCacheTable* OwnerTable, TDataFile* TableDataFile);

  // The table's name with the BLOB extension.
  std::string GetProperFileName() override;
  // Opens and reads the header: 12035 or 12036 for another version or
  // signature, 8961 for a block size the file cannot be read with.
  int OpenFile() override;
  int CreateFile() override;

  TBuffer* CreateBuffer() override;
  [[noreturn]] void CorruptError() override;
  void CheckMaxBuffers() override;
  void IncNextBuffer() override;
  int CalculateCapacity() override;
  int CalculateReadAhead() override { return 1; }
  std::uint16_t GetIOBlockSize() override;
  std::uint16_t GetBufferSize() override;
  std::int64_t GetHeaderSize() override { return TableFileHeaderSize; }
  int GetIOBlocksUsed() override { return BlocksInUse(Header.NextBufferNumber); }
  int GetLastUpdateStamp() final { return Header.LastUpdateStamp; }
  std::uint8_t GetMRUBuffers() override { return 4; }
  std::uint8_t GetBufferExpand() override { return 32; }
  void ReadHeader() override;
  bool WriteHeader(bool Force) override;
  void UpdateHeaderStamp() final;
  // The counters of an empty file (ClearHeader also cuts it). The update
  // stamp is kept: it only ever moves forward.
  void ResetHeader() override;
  // 8961 when the free chain head is no valid block.
  void CheckHeader() override;
  // Runs RepairHeaderLogged without a log; its result is kept in LastRepairClean.
  bool RepairHeader(TDataCursor* Cursor, bool ReportOnly) override;
  bool CheckForChanges() override;
  bool HeaderPending() const override { return IsHeaderModified(); }

  // Reports or repairs the header faults, one line each through Log; true
  // when nothing was wrong. A repair cuts a partial block off the file.
  bool RepairHeaderLogged(bool ReportOnly, const TRepairLogFunction& Log);

  void GetHeader(TBlobHeader& Out) const { Out = Header; }
  // A remote table's BLOB header as the server sends it (512 bytes, plain);
  // 15002 for an item of another size.
  void UnpackStaticTableInfo(const std::vector<std::uint8_t>& HeaderItem);
  // The head of the free chain, else the next new block.
  std::int32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(std::int32_t Value);
  // 0, or a block between 1 and the blocks in use.
  bool CheckBlockNumber(std::int32_t Number) const;
  std::int32_t GetBlobBlockSize() const;
  bool IsHeaderModified() const { return Header.HeaderModified != 0; }

  TDataFile* DataFile;
  TBlobHeader Header;
  bool LastRepairClean = true;

 private:
  void CheckBlockSize();
};

}  // namespace vorlex

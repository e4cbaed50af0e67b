// A test-only table that drives the data, index and BLOB files of one table
// together the way the engine's table object does: it creates, opens, flushes
// and closes the three files through the file registry (on disk or in memory,
// encrypted or not), keeps the password that deciphers them, runs change
// detection against the data header's stamp, and offers the few record, BLOB
// and index-page operations a cursor would perform through it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/foundation/crypto/data_password.h"
#include "engine/storage/blobfile/blob_file.h"
#include "engine/storage/datafile/data_file.h"
#include "engine/storage/indexfile/index_file.h"

namespace vorlex::testing {

// One row of the test table: ID (integer), Memo (BLOB), Name (string of 20),
// Photo (BLOB compressed at level 6). An absent value is NULL.
struct TTestRow {
  std::optional<std::int32_t> ID;
  std::vector<char> Memo;
  std::optional<std::string> Name;
  std::vector<char> Photo;

  bool operator==(const TTestRow&) const = default;
};

// Readable in test failures: the values, and the BLOBs by size and digest.
void PrintTo(const TTestRow& Row, std::ostream* Out);

// Where the test table keeps its files and how it opens them.
struct TTestTableOptions {
  bool InMemory = false;
  bool Temporary = false;  // temporary-file attribute at open: gone after the last close
  bool Exclusive = false;
  bool ReadOnly = false;
};

// Field offsets of the test table's record image.
inline constexpr int IDOffset = 25;
inline constexpr int MemoOffset = 30;
inline constexpr int NameOffset = 39;
inline constexpr int NameSize = 20;
inline constexpr int PhotoOffset = 61;
inline constexpr int TestRecordSize = 72;  // 25 + 5 + 9 + 22 + 9 = 70, rounded up
inline constexpr std::uint8_t PhotoCompression = 6;

// The data file with the read-ahead a cursor would ask for.
class TTestDataFile : public TDataFile {
 public:
  using TDataFile::TDataFile;
  int GetReadAheadBuffers(TDataCursor* /*Cursor*/, std::uint8_t /*Direction*/) override {
    return ReadAhead;
  }
  int ReadAhead = 1;
};

class TTestTable : public TDataFileOwner {
 public:
  // Path: the directory and the table name without extension.
  TTestTable(std::string Path, TTestTableOptions Options = {});
  ~TTestTable() override;

  // The passwords the session knows; an encrypted table opens only with one
  // that deciphers its stored digest.
  std::vector<std::string> SessionPasswords;

  // Creates the three files (encrypted when Password is not empty) with the
  // fields above, the automatic primary index, "ByID" over ID and the
  // full-text slot, writes their headers and definitions and closes them.
  void CreateTable(const std::string& Password = "");
  void OpenTable();
  // Writes out what is unwritten (unless read-only), then closes the files.
  void CloseTable();
  // The table flush: each file's buffers, header and definitions; the data
  // header is written whenever another header was, because its stamp is what
  // other openers watch.
  void FlushBuffers(bool ForceDataHeader = false);
  // Empties the table: each file cut back to its header and its cache
  // dropped; written out at once unless exclusive.
  void EmptyTable();
  // Drops every cached block when another opener changed the table; true then.
  bool PerformChangeDetection();

  // Record slots: the next free slot (a deleted one first), its record image
  // written with a new record ID and the BLOB values written as chains.
  std::int32_t InsertRecord(const TTestRow& Row);
  void UpdateRecord(std::int32_t Number, const TTestRow& Row);
  // Frees the slot onto the free chain and the record's BLOB chains.
  void DeleteRecord(std::int32_t Number);
  std::vector<std::uint8_t> RecordImage(std::int32_t Number);
  // Every slot's image in slot order, read from the first slot to the last
  // (or the reverse) with read-ahead in that direction.
  std::vector<std::vector<std::uint8_t>> ScanImages(bool Backward);
  TTestRow ReadRow(std::int32_t Number);

  // A leaf root page of "ByID" holding a key for each (ID, record) pair, in
  // the order given; returns its page number.
  std::int32_t WriteByIDRoot(const std::vector<std::pair<std::int32_t, std::int32_t>>& Keys);
  // The raw key bytes and record numbers of index page Number.
  std::vector<std::pair<std::string, std::int32_t>> PageKeys(std::int32_t Number);

  // TDataFileOwner
  bool IsLocal() const override { return true; }
  bool ReadLockDetectsChange(TDataCursor* Cursor) override;
  bool StrictChangeDetection() const override { return false; }
  bool InTransaction() const override { return false; }
  bool ForceBufferFlush() const override { return ForceFlush; }
  bool IsWritten() const override { return Written; }
  void MarkWritten() override { Written = true; }
  void* CipherContext() const override { return Password ? Password->Cipher : nullptr; }
  std::string GetShownTableName() const override { return TableName; }
  std::string GetDatabaseName() const override { return "tablefiles"; }
  void VerifyDigest(const TMD5Digest& Stored) override;

  // Path and the engine's extensions of the three files.
  std::string DataFileName() const;
  std::string IndexFileName() const;
  std::string BlobFileName() const;

  std::string Path;
  std::string TableName;
  TTestTableOptions Options;
  bool IsOpen = false;
  bool Written = false;
  bool ForceFlush = false;  // the session forces a flush to disk after writes
  int ChangesDetected = 0;
  int StaleReads = 0;  // BLOB reads that found the record image stale
  std::unique_ptr<TDataPassword> Password;
  std::unique_ptr<TTestDataFile> Data;
  std::unique_ptr<TIndexFile> Index;
  std::unique_ptr<TBlobFile> Blob;

 private:
  void AssignTableParams(bool WithTemporaryAttribute);
  void CloseFiles();
  // Hands out block Number of File held, repeating the request when change
  // detection refreshed the caches.
  TBuffer* Take(TBufferedFile& File, std::uint8_t Kind, std::int32_t Number);
  std::vector<std::uint8_t> BuildImage(const TTestRow& Row, std::int32_t Number,
                                       std::int32_t RecordID);
  void WriteBlob(const std::vector<char>& Value, std::uint8_t Compression, std::uint8_t* Field);
  // False when the chain belongs to a newer value than the record names.
  bool ReadBlob(const std::uint8_t* Field, std::uint8_t Compression, std::vector<char>& Value);
  void FreeBlob(std::uint8_t* Field);
};

// The fields of the test table.
std::vector<TFieldDefinition> TestTableFields();

}  // namespace vorlex::testing

// Stand-ins for a table and for the data, index and BLOB files: a table whose
// flags a test sets, and a buffered file of plain fixed-size blocks whose
// header counts blocks and which logs every read and write it issues.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/cache/buffered_file.h"
#include "tests/support/file_owner.h"

namespace vorlex::testing {

// The table of the cache tests' files.
class TStandInTable : public TTestFileOwner {
 public:
  TStandInTable() {
    TableName = "customers";
    DatabaseName = "sales";
  }

  // What the cache announced before it wrote, in order: a flush's regions
  // all at once (All), then each run just before its write.
  struct TAnnouncement {
    bool All;
    std::vector<TFileRegion> Regions;
  };
  void BeforeFileWrites(TBufferedFile& /*File*/, const std::vector<TFileRegion>& Regions) override {
    Announced.push_back({true, Regions});
  }
  void BeforeFileWrite(TBufferedFile& /*File*/, std::int64_t Offset, std::int64_t Count) override {
    Announced.push_back({false, {{Offset, Count}}});
  }
  std::vector<TAnnouncement> Announced;
};

// A block buffer that keeps its disk image enciphered, as the table files do.
class TCipherBuffer : public TBuffer {
 public:
  using TBuffer::TBuffer;
  // CreateBuffer makes these with new: the allocation here pairs with the
  // plain deallocation TBuffer frees every buffer with.
  static void* operator new(std::size_t Size) { return ::operator new(Size); }
  static void operator delete(void* Object) { TBuffer::operator delete(Object); }
  void Initialize(std::uint8_t Kind) override {
    TBuffer::Initialize(Kind);
    LastKind = Kind;
  }
  void Read(char* Image) override {
    File->DecipherImage(Image, File->GetIOBlockSize());
    TBuffer::Read(Image);
  }
  void Write(char* Image) override {
    TBuffer::Write(Image);
    File->EncipherImage(Image, File->GetIOBlockSize());
  }
  std::uint8_t LastKind = 0xFF;
};

// One logged transfer: file offset and byte count.
using TTransfer = std::pair<std::int64_t, int>;

class TTestFile : public TBufferedFile {
 public:
  TTestFile(TStandInTable* OwnerTable, const std::string& Name, bool Memory, int BlockBytes = 16,
            int HeaderBytes = 32)
      : TBufferedFile(OwnerTable), BlockSize(BlockBytes), HeaderSize(HeaderBytes) {
    FileName = Name;
    InMemory = Memory;
  }
  // Creates the file with Blocks blocks whose every byte is its block number.
  void CreateWith(int Blocks) {
    CreateFile();
    std::vector<char> Header(static_cast<std::size_t>(HeaderSize), 'H');
    Write(Header.data(), HeaderSize);
    for (int Number = 1; Number <= Blocks; ++Number) {
      std::vector<char> Block(static_cast<std::size_t>(BlockSize), static_cast<char>(Number));
      Write(Block.data(), BlockSize);
    }
    Used = Blocks;
    InitializeBuffers();
    ReadLog.clear();
    WriteLog.clear();
  }

  // The bytes of block Number as the file holds them now, read past the
  // cache (short when the file ends inside the block).
  std::vector<char> OnDisk(int Number) {
    std::vector<char> Bytes(static_cast<std::size_t>(BlockSize));
    Seek(BlockOffset(Number), 0);
    Bytes.resize(static_cast<std::size_t>(TEngineFile::Read(Bytes.data(), BlockSize, true)));
    return Bytes;
  }
  // Block Number read through the file as the rollback journal reads it.
  std::vector<char> ReadThrough(int Number) {
    std::vector<char> Bytes(static_cast<std::size_t>(BlockSize));
    Seek(BlockOffset(Number), 0);
    Bytes.resize(static_cast<std::size_t>(TBufferedFile::Read(Bytes.data(), BlockSize, true)));
    return Bytes;
  }
  // Overwrites block Number with Value behind the cache's back.
  void WriteBehind(int Number, char Value) {
    std::vector<char> Bytes(static_cast<std::size_t>(BlockSize), Value);
    Seek(BlockOffset(Number), 0);
    TEngineFile::Write(Bytes.data(), BlockSize);
  }

  // Like the table files, errors name the table rather than the file.
  std::string GetProperFileName() override { return GetTableName(); }
  TBuffer* CreateBuffer() override { return new TCipherBuffer(this); }
  // Cached buffers are made without their bytes set, as the data file's
  // records are: the cache's Initialize has to clear them. Blocks made new
  // at the end are carved from the cache's slabs, as the records are.
  TBuffer* CreateCachedBuffer(TBlockSlabs* Slabs) override {
    const auto Bytes = static_cast<std::size_t>(BlockSize);
    if (Slabs != nullptr) return TBuffer::MakeCarved<TCipherBuffer>(*Slabs, this, Bytes, false);
    return TBuffer::Make<TCipherBuffer>(this, Bytes, false);
  }
  [[noreturn]] void CorruptError() override { RaiseTableError(8962); }
  void CheckMaxBuffers() override {
    if (Used >= MaxBlocks) RaiseTableError(9479);
  }
  void IncNextBuffer() override { ++Used; }
  int CalculateCapacity() override { return Capacity; }
  int CalculateReadAhead() override { return ReadAheadLimit; }
  std::uint16_t GetIOBlockSize() override { return static_cast<std::uint16_t>(BlockSize); }
  std::uint16_t GetBufferSize() override { return static_cast<std::uint16_t>(BlockSize); }
  std::int64_t GetHeaderSize() override { return HeaderSize; }
  int GetIOBlocksUsed() override { return Used; }
  int GetLastUpdateStamp() override { return 0; }
  std::uint8_t GetMRUBuffers() override { return MRU; }
  std::uint8_t GetBufferExpand() override { return Expand; }
  int GetReadAheadBuffers(TDataCursor* /*Cursor*/, std::uint8_t /*Direction*/) override {
    ++ReadAheadQuestions;
    return CursorReadAhead;
  }
  void ReadHeader() override {}
  bool WriteHeader(bool /*Force*/) override { return false; }
  void UpdateHeaderStamp() override {}
  void CheckHeader() override {}
  bool RepairHeader(TDataCursor* /*Cursor*/, bool /*ReportOnly*/) override { return true; }
  bool CheckForChanges() override { return false; }
  // Reads ahead at most Limit blocks from now on, as if the cache had been
  // sized with that limit.
  void LimitReadAhead(int Limit) {
    ReadAheadLimit = Limit;
    SetReadAheadCapacity(Limit);
  }

  int Read(void* Buffer, int Count, bool AllowShort) override {
    ReadLog.emplace_back(GetPos(), Count);
    return TBufferedFile::Read(Buffer, Count, AllowShort);
  }
  int ReadAt(std::int64_t Offset, void* Buffer, int Count, bool AllowShort) override {
    ReadLog.emplace_back(Offset, Count);
    return TBufferedFile::ReadAt(Offset, Buffer, Count, AllowShort);
  }
  int ReadAtOffset(std::int64_t Offset, void* Buffer, int Count, bool AllowShort) override {
    ReadLog.emplace_back(Offset, Count);
    return TBufferedFile::ReadAtOffset(Offset, Buffer, Count, AllowShort);
  }
  int Write(const void* Buffer, int Count) override {
    if (FailWrites) RaiseFileError(9218);
    WriteLog.emplace_back(GetPos(), Count);
    return TBufferedFile::Write(Buffer, Count);
  }

  int BlockSize;
  int HeaderSize;
  int Used = 0;
  int MaxBlocks = 1 << 20;
  int Capacity = 4;
  int ReadAheadLimit = 8;
  int CursorReadAhead = 1;
  std::uint8_t MRU = 4;
  std::uint8_t Expand = 64;
  bool FailWrites = false;
  std::vector<TTransfer> ReadLog;
  int ReadAheadQuestions = 0;  // GetReadAheadBuffers calls
  std::vector<TTransfer> WriteLog;
};

}  // namespace vorlex::testing

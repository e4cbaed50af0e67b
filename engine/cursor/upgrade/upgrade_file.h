// One file the upgrade reads or writes byte for byte, outside the table's
// caches: an old table file read at fixed offsets, or a temporary file
// written with its converted contents. Every read and write holds the file
// object's section across its seek. Closes itself; a temporary file that
// was never kept is deleted when its object goes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/enginefiles/engine_file.h"

namespace vorlex {

class TUpgradeFile {
 public:
  TUpgradeFile(std::string Name, bool InMemory);
  ~TUpgradeFile();
  TUpgradeFile(const TUpgradeFile&) = delete;
  TUpgradeFile& operator=(const TUpgradeFile&) = delete;

  const std::string& GetName() const { return File.FileName; }
  bool Exists() { return File.Exists(); }
  // Opens an existing file for reading, exclusively (11010 when missing).
  void OpenForReading();
  // Creates the file anew (it becomes a temporary that is deleted when this
  // object goes, unless Keep is called).
  void Create();
  // Reads Count bytes at Offset: 9217 when the file ends before them.
  void ReadAt(std::int64_t Offset, void* Bytes, int Count);
  // Bytes read at Offset, fewer at the end of the file.
  int ReadSomeAt(std::int64_t Offset, void* Bytes, int Count);
  void WriteAt(std::int64_t Offset, const void* Bytes, int Count);
  std::int64_t GetSize() { return File.GetSize(); }
  // Flushes to disk (9218 when the system refuses) and closes.
  void FinishWriting();
  void Close();
  // The written file stays when this object goes.
  void Keep() { Kept = true; }

 private:
  TEngineFile File;
  bool Created = false;
  bool Kept = false;
};

}  // namespace vorlex

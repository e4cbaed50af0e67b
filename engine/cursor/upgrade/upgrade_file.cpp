#include "engine/cursor/upgrade/upgrade_file.h"

#include <utility>

namespace vorlex {

namespace {

// Holds the file object's section for one seek and what follows it.
class TFileSection {
 public:
  explicit TFileSection(TEngineFile& AFile) : File(AFile) { File.LockFile(); }
  ~TFileSection() { File.UnlockFile(); }
  TFileSection(const TFileSection&) = delete;
  TFileSection& operator=(const TFileSection&) = delete;

 private:
  TEngineFile& File;
};

}  // namespace

TUpgradeFile::TUpgradeFile(std::string Name, bool InMemory) {
  File.FileName = std::move(Name);
  File.InMemory = InMemory;
}

TUpgradeFile::~TUpgradeFile() {
  try {
    Close();
    if (Created && !Kept && File.Exists()) File.DeleteFile();
  } catch (...) {
    // Cleaning up after a failure never hides the failure itself.
  }
}

void TUpgradeFile::OpenForReading() {
  File.Exclusive = true;
  File.ReadOnly = true;
  File.OpenFile();
}

void TUpgradeFile::Create() {
  Created = true;
  File.Exclusive = true;
  // Made under a temporary table's name, the engine's own choice.
  File.Links = TLinkUse::Refuse;
  File.CreateFile();
}

void TUpgradeFile::ReadAt(std::int64_t Offset, void* Bytes, int Count) {
  const TFileSection Section(File);
  File.Seek(Offset, 0);
  File.Read(Bytes, Count, false);
}

int TUpgradeFile::ReadSomeAt(std::int64_t Offset, void* Bytes, int Count) {
  const TFileSection Section(File);
  File.Seek(Offset, 0);
  return File.Read(Bytes, Count, true);
}

void TUpgradeFile::WriteAt(std::int64_t Offset, const void* Bytes, int Count) {
  if (Count <= 0) return;  // a write of 0 bytes would truncate
  const TFileSection Section(File);
  File.Seek(Offset, 0);
  File.Write(Bytes, Count);
}

void TUpgradeFile::FinishWriting() {
  File.FlushToDisk();
  Close();
}

void TUpgradeFile::Close() {
  if (File.IsOpen) File.CloseFile();
}

}  // namespace vorlex

// The shared disk file: openers of one process share one system handle but
// keep their own positions and exclude each other's locks; other processes
// are excluded through the system.

#include "engine/foundation/files/physical_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/files/memory_file.h"
#include "engine/foundation/os/files/failure_injection.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "engine/foundation/os/files/os_file_locks.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::InOtherProcess;
using testing::ReadText;
using testing::SecondProcess;
using testing::TempDir;
using testing::WriteText;

// The number of descriptors this process has open.
int OpenDescriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

class PhysicalFileTest : public ::testing::Test {
 protected:
  TempDir Dir;
  std::string Path = Dir / "table.dat";
  TPhysicalFile File{&DataEngine()};

  void SetUp() override { File.FileName = Path; }

  // Whether a child process can lock the range through its own file object.
  bool OtherProcessCanLock(std::int64_t Offset, std::int64_t Length) {
    return InOtherProcess([&] {
      TPhysicalFile other(nullptr);
      other.FileName = Path;
      return other.Open() > 0 && other.Lock(Offset, Length);
    });
  }
};

TEST_F(PhysicalFileTest, OpenersShareOneHandleButNotTheirPositions) {
  WriteText(Path, "0123456789");
  std::int32_t a = File.Open();
  std::int32_t b = File.Open();
  ASSERT_GT(a, 0);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(File.OpenCount, 2);
  const std::int32_t systemHandle = File.Handle;

  char buffer[4] = {};
  EXPECT_EQ(File.Seek(a, 6, 0), 6);
  EXPECT_EQ(File.Read(b, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  EXPECT_EQ(File.Read(a, buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "678") << "b's read must not have moved a";
  EXPECT_EQ(File.Seek(a, 0, 1), 9);
  EXPECT_EQ(File.Seek(b, 0, 1), 3);

  File.Close(a);
  EXPECT_EQ(File.Handle, systemHandle) << "still open for b";
  File.Close(b);
  EXPECT_EQ(File.Handle, 0);
  EXPECT_EQ(File.OpenCount, 0);
}

// A positioned read is a seek and a read in one step, on a disk file (one
// system call) and an in-memory one alike: it moves only its own handle,
// to just after the bytes read, and stops short at the end of the file.
TEST_F(PhysicalFileTest, PositionedReadsMoveOnlyTheirOwnHandle) {
  WriteText(Path, "0123456789");
  TMemoryFile Memory(&DataEngine());
  Memory.FileName = Dir / "memory.dat";
  const std::int32_t m = Memory.CreateNew();
  ASSERT_GT(m, 0);
  ASSERT_EQ(Memory.Write(m, "0123456789", 10), 10);
  for (TBaseFile* Each : {static_cast<TBaseFile*>(&File), static_cast<TBaseFile*>(&Memory)}) {
    SCOPED_TRACE(Each == &File ? "disk" : "memory");
    const std::int32_t a = Each->Open();
    const std::int32_t b = Each->Open();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(Each->Seek(b, 2, 0), 2);
    char buffer[4] = {};
    EXPECT_EQ(Each->ReadAt(a, 6, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "678");
    EXPECT_EQ(Each->Seek(a, 0, 1), 9) << "the handle stands after the bytes read";
    EXPECT_EQ(Each->Seek(b, 0, 1), 2) << "another handle keeps its position";
    EXPECT_EQ(Each->ReadAt(a, 8, buffer, 4), 2) << "short at the end of the file";
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(Each->Read(b, buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "23");
    // A read placed by its reader moves no handle at all.
    EXPECT_EQ(Each->ReadAtOffset(a, 1, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(Each->ReadAtOffset(b, 8, buffer, 4), 2) << "short at the end of the file";
    EXPECT_EQ(Each->Seek(a, 0, 1), 10);
    EXPECT_EQ(Each->Seek(b, 0, 1), 4);
    Each->Close(a);
    Each->Close(b);
  }
  Memory.Close(m);
}

// A positioned read fails as a read does: the failure injected into reads
// reaches it, and the file reads again once the failure has passed.
TEST_F(PhysicalFileTest, PositionedReadsFailAsReadsDo) {
  WriteText(Path, "0123456789");
  const std::int32_t h = File.Open();
  ASSERT_GT(h, 0);
  char buffer[4] = {};
  {
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileRead", 1, EIO);
    EXPECT_EQ(File.ReadAt(h, 4, buffer, 2), -1);
    OSFailureInjection::Arm("OSFileRead", 1, EIO);
    EXPECT_EQ(File.ReadAtOffset(h, 4, buffer, 2), -1);
  }
  EXPECT_EQ(File.ReadAt(h, -1, buffer, 2), -1) << "no offset before the start";
  EXPECT_EQ(File.ReadAtOffset(h, -1, buffer, 2), -1);
  EXPECT_EQ(File.ReadAt(h, 4, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "45");
  File.Close(h);
}

TEST_F(PhysicalFileTest, SeekReadWriteAndTruncate) {
  ASSERT_GT(File.CreateNew(), 0);
  std::int32_t h = File.Handles.front().Handle;
  std::vector<char> hundred(100, 'a');
  ASSERT_EQ(File.Write(h, hundred.data(), 100), 100);
  EXPECT_EQ(File.GetFileSize(), 100);
  EXPECT_EQ(File.Seek(h, -8, 2), 92);
  EXPECT_EQ(File.Seek(h, -200, 1), -1) << "before the start fails";
  EXPECT_EQ(File.Seek(h, 0, 1), 92) << "and leaves the position";
  EXPECT_EQ(File.Seek(h, 5, 7), 92) << "an unknown origin leaves it too";
  EXPECT_EQ(File.Seek(999, 0, 0), 0) << "unknown handle";
  EXPECT_EQ(File.GetHandlePos(999), -1);

  char buffer[16];
  EXPECT_EQ(File.Read(h, buffer, 16), 8);
  EXPECT_EQ(File.Seek(h, 40, 0), 40);
  EXPECT_EQ(File.Write(h, nullptr, 0), 0);
  EXPECT_EQ(File.GetFileSize(), 40);
  EXPECT_EQ(std::filesystem::file_size(Path), 40u);
  EXPECT_TRUE(File.Flush(h));
  File.Close(h);
}

TEST_F(PhysicalFileTest, ReadOnlyAttributeOpensReadOnly) {
  WriteText(Path, "frozen");
  std::filesystem::permissions(Path, std::filesystem::perms::owner_read);
  std::int32_t h = File.Open();
  ASSERT_GT(h, 0);
  EXPECT_TRUE(File.ReadOnly);
  EXPECT_TRUE(File.ReadOnlyAttribute);
  EXPECT_EQ(File.Write(h, "x", 1), -1);
  EXPECT_EQ(ReadText(Path), "frozen");
  File.Close(h);
}

TEST_F(PhysicalFileTest, LaterOpenersLearnTheSharedHandleIsReadOnly) {
  WriteText(Path, "shared");
  File.ReadOnly = true;  // the first opener only reads
  std::int32_t reader = File.Open();
  ASSERT_GT(reader, 0);
  // The registry hands the next opener's wish to the object before Open; the
  // answer must say what that opener really got: the one read-only handle.
  File.ReadOnly = false;
  std::int32_t writer = File.Open();
  ASSERT_GT(writer, 0);
  EXPECT_TRUE(File.ReadOnly);
  EXPECT_EQ(File.Write(writer, "x", 1), -1);
  File.Close(reader);
  File.Close(writer);

  File.ReadOnly = false;  // all closed: a new first opener gets write access
  writer = File.Open();
  EXPECT_FALSE(File.ReadOnly);
  EXPECT_EQ(File.Write(writer, "S", 1), 1);
  File.Close(writer);
  EXPECT_EQ(ReadText(Path), "Shared");
}

TEST_F(PhysicalFileTest, FailuresGiveNegatedEngineCodes) {
  EXPECT_EQ(File.Open(), -static_cast<std::int32_t>(VORLEX_OSENOENT));
  EXPECT_EQ(PendingOSError(), VORLEX_OSENOENT) << "recorded for the raise to come";
  EXPECT_EQ(File.OpenCount, 0);

  File.FileName = Dir / "missing-dir/table.dat";
  EXPECT_EQ(File.CreateNew(), -static_cast<std::int32_t>(VORLEX_OSENOENT));
  EXPECT_EQ(File.Delete(), -static_cast<std::int32_t>(VORLEX_OSENOENT));
  EXPECT_EQ(File.Rename(Dir / "other.dat"), -static_cast<std::int32_t>(VORLEX_OSENOENT));
  EXPECT_EQ(File.FileName, Dir / "missing-dir/table.dat") << "a failed rename keeps the name";
}

TEST_F(PhysicalFileTest, AnotherProcessHoldingTheFile) {
  WriteText(Path, "records");
  SecondProcess holder([&](SecondProcess& self) {
    TPhysicalFile other(nullptr);
    other.FileName = Path;
    if (other.Open() <= 0) return false;
    self.Ready();
    self.WaitRelease();
    return true;
  });
  ASSERT_TRUE(holder.WaitReady());
  const std::int32_t sharing = -static_cast<std::int32_t>(VORLEX_OSEACCES);
  EXPECT_EQ(File.Delete(), sharing);
  EXPECT_EQ(File.Rename(Dir / "moved.dat"), sharing);
  EXPECT_EQ(File.CreateNew(), sharing);
  EXPECT_EQ(ReadText(Path), "records") << "a refused create must not empty the file";
  File.Exclusive = true;
  EXPECT_EQ(File.Open(), sharing);
  File.Exclusive = false;
  std::int32_t h = File.Open();
  EXPECT_GT(h, 0) << "shared with a shared opener";
  File.Close(h);
  EXPECT_EQ(holder.Finish(), 0);
  EXPECT_EQ(File.Rename(Dir / "moved.dat"), 0);
  EXPECT_EQ(File.FileName, Dir / "moved.dat");
  EXPECT_EQ(File.Delete(), 0);
  EXPECT_FALSE(std::filesystem::exists(Dir / "moved.dat"));
}

TEST_F(PhysicalFileTest, TwoSessionsOfOneProcessExcludeEachOther) {
  WriteText(Path, "");
  ASSERT_GT(File.Open(), 0);
  ASSERT_GT(File.Open(), 0);
  // Both sessions lock through the one shared object and system handle: only
  // the table can tell them apart.
  ASSERT_TRUE(File.Lock(1000, 1));
  EXPECT_FALSE(File.Lock(1000, 1));
  EXPECT_FALSE(OtherProcessCanLock(1000, 1));
  EXPECT_TRUE(File.Unlock(1000, 1));
  EXPECT_FALSE(File.Unlock(1000, 1)) << "not held any more";
  EXPECT_TRUE(OtherProcessCanLock(1000, 1));
}

TEST_F(PhysicalFileTest, ConflictsWithAnotherProcessLeaveTheTableClean) {
  WriteText(Path, "");
  SecondProcess holder([&](SecondProcess& self) {
    TPhysicalFile other(nullptr);
    other.FileName = Path;
    if (other.Open() <= 0 || !other.Lock(0xFFFFFFF0LL, 4)) return false;
    self.Ready();
    self.WaitRelease();
    return true;
  });
  ASSERT_TRUE(holder.WaitReady());
  ASSERT_GT(File.Open(), 0);
  EXPECT_FALSE(File.Lock(0xFFFFFFF0LL, 4));
  EXPECT_FALSE(File.Lock(0xFFFFFFF2LL, 1));
  EXPECT_TRUE(File.Locks.empty()) << "a refused system lock must not stay in the table";
  EXPECT_EQ(holder.Finish(), 0);
  EXPECT_TRUE(File.Lock(0xFFFFFFF0LL, 4));
}

TEST_F(PhysicalFileTest, LockSurvivesAnotherHandleOfTheFileClosing) {
  WriteText(Path, "");
  ASSERT_GT(File.Open(), 0);
  ASSERT_TRUE(File.Lock(77, 3));
  // Someone else in the process opens and closes the same file through
  // another object (a transient rename or delete check does exactly that).
  {
    TPhysicalFile transient(nullptr);
    transient.FileName = Path;
    std::int32_t h = transient.Open();
    ASSERT_GT(h, 0);
    EXPECT_FALSE(transient.Lock(77, 3)) << "its own handle conflicts too";
    transient.Close(h);
  }
  EXPECT_FALSE(OtherProcessCanLock(77, 3));
}

TEST_F(PhysicalFileTest, LastCloseReleasesLocksAndTheShareLock) {
  ASSERT_GT(File.CreateNew(), 0);
  EXPECT_FALSE(OtherProcessCanLock(0, 1)) << "a created file is not shared";
  ASSERT_TRUE(File.Lock(5, 5));
  File.Close(File.Handles.front().Handle);
  EXPECT_TRUE(File.Locks.empty());
  EXPECT_TRUE(OtherProcessCanLock(5, 5));
  EXPECT_TRUE(InOtherProcess([&] {
    std::int32_t h = OSFileOpen(Path, false, true, false, false);
    return h != -1 && OSFileClose(h);
  })) << "an exclusive open elsewhere must succeed once all handles closed";
}

TEST_F(PhysicalFileTest, WriteFailuresReachTheCaller) {
  OSFailureInjection::Scope disarm;
  ASSERT_GT(File.CreateNew(), 0);
  std::int32_t h = File.Handles.front().Handle;
  OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC);
  EXPECT_EQ(File.Write(h, "abc", 3), -1);
  EXPECT_EQ(PendingOSError(), VORLEX_OSUNKNOWN);
  EXPECT_EQ(File.Seek(h, 0, 1), 0) << "a failed write does not move the position";
  OSFailureInjection::Arm("OSFileFlush", 1, EIO);
  EXPECT_FALSE(File.Flush(h));
  EXPECT_EQ(File.Write(h, "abc", 3), 3);
}

TEST_F(PhysicalFileTest, FailuresLeaveNoDescriptorOrShareLockBehind) {
  // Each case fails one system call inside a whole open-use-close cycle of a
  // file object; afterwards the process must hold nothing of the file.
  struct Case {
    const char* Operation;
    int Count;  // consecutive failing calls
    std::function<void(TPhysicalFile&)> Run;
  };
  const auto openUseClose = [](TPhysicalFile& file) {
    std::int32_t h = file.Open();
    if (h <= 0) return;
    char buffer[4];
    file.Read(h, buffer, sizeof buffer);
    file.Write(h, "w", 1);
    file.Flush(h);
    file.Lock(10, 1) && file.Unlock(10, 1);
    file.Close(h);
  };
  const Case cases[] = {
      {"OSFileAttr", 1, openUseClose},
      {"OSFileOpen", 1, openUseClose},  // the read-only second try succeeds
      {"OSFileOpen", 2, openUseClose},
      {"OSFileSeek", 1, openUseClose},
      {"OSFileRead", 1, openUseClose},
      {"OSFileWrite", 1, openUseClose},
      {"OSFileFlush", 1, openUseClose},
      {"OSFileLock", 1, openUseClose},
      {"OSFileUnlock", 1, openUseClose},
      {"OSFileClose", 1, openUseClose},
      {"OSFileCreate", 1,
       [](TPhysicalFile& file) {
         std::int32_t h = file.CreateNew();
         if (h > 0) file.Close(h);
       }},
      {"OSFileRename", 1, [this](TPhysicalFile& file) { file.Rename(Dir / "moved.dat"); }},
      {"OSFileDelete", 1, [](TPhysicalFile& file) { file.Delete(); }},
  };
  WriteText(Path, "data");
  const int before = OpenDescriptors();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Operation + std::string(" x") + std::to_string(c.Count));
    {
      OSFailureInjection::Scope disarm;
      OSFailureInjection::Arm(c.Operation, 1, EIO, c.Count);
      TPhysicalFile file(nullptr);
      file.FileName = Path;
      c.Run(file);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    std::int32_t exclusive = OSFileOpen(Path, false, true, false, false);
    EXPECT_NE(exclusive, -1) << "the file must be free for an exclusive open";
    if (exclusive != -1) OSFileClose(exclusive);
  }
}

TEST_F(PhysicalFileTest, ThreadsSerialiseOnTheSharedHandle) {
  ASSERT_GT(File.CreateNew(), 0);
  constexpr int Threads = 4;
  constexpr int Blocks = 200;
  constexpr int BlockSize = 64;
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([&, t] {
      std::int32_t h = File.Open();
      std::string block(BlockSize, static_cast<char>('A' + t));
      for (int i = 0; i < Blocks; ++i) {
        File.Seek(h, (static_cast<std::int64_t>(i) * Threads + t) * BlockSize, 0);
        File.Write(h, block.data(), BlockSize);
        EXPECT_TRUE(File.Lock(1'000'000 + t, 1));
        EXPECT_TRUE(File.Unlock(1'000'000 + t, 1));
      }
      File.Close(h);
    });
  }
  for (auto& worker : workers) worker.join();
  const std::string contents = ReadText(Path);
  ASSERT_EQ(contents.size(), static_cast<std::size_t>(Threads * Blocks * BlockSize));
  for (std::size_t i = 0; i < contents.size(); ++i) {
    ASSERT_EQ(contents[i], 'A' + static_cast<int>(i / BlockSize % Threads)) << i;
  }
}

// The view of the file's start shows another process's write without a read
// of our own, and a cut below the viewed bytes answers "no view" instead of
// faulting on a page past the end.
TEST_F(PhysicalFileTest, StartViewShowsOtherWritersAndSurvivesCuts) {
  WriteText(Path, "0123456789");
  const std::int32_t h = File.Open();
  ASSERT_GT(h, 0);
  char bytes[5] = {};
  ASSERT_TRUE(File.ReadMappedStart(2, bytes, 4));
  EXPECT_STREQ(bytes, "2345");

  ASSERT_TRUE(InOtherProcess([&] {
    TPhysicalFile other(nullptr);
    other.FileName = Path;
    const std::int32_t oh = other.Open();
    return oh > 0 && other.Seek(oh, 2, 0) == 2 && other.Write(oh, "wxyz", 4) == 4;
  }));
  ASSERT_TRUE(File.ReadMappedStart(2, bytes, 4));
  EXPECT_STREQ(bytes, "wxyz") << "another process's write shows at once";

  EXPECT_EQ(File.Seek(h, 0, 0), 0);
  EXPECT_EQ(File.Write(h, nullptr, 0), 0);
  EXPECT_FALSE(File.ReadMappedStart(2, bytes, 4)) << "an emptied file has no bytes to show";
  EXPECT_FALSE(File.ReadMappedStart(2, bytes, 4));
  ASSERT_EQ(File.Write(h, "abcdef", 6), 6);
  ASSERT_TRUE(File.ReadMappedStart(2, bytes, 4)) << "a write lets the view be made again";
  EXPECT_STREQ(bytes, "cdef");

  EXPECT_FALSE(File.ReadMappedStart(4094, bytes, 4)) << "only the first page is viewed";
  File.Close(h);
  EXPECT_FALSE(File.ReadMappedStart(2, bytes, 4)) << "a closed file has no view";
}

// Byte I of the files the viewed-read tests make.
char ViewedByte(std::int64_t I) {
  return static_cast<char>((I * 13 + I / 4096) % 253);
}

std::string ViewedBytes(std::int64_t From, std::int64_t Count) {
  std::string Bytes(static_cast<std::size_t>(Count), '\0');
  for (std::int64_t i = 0; i < Count; ++i)
    Bytes[static_cast<std::size_t>(i)] = ViewedByte(From + i);
  return Bytes;
}

// Reads, once the file is read often, are copies out of a view: the same
// bytes and counts as the system's reads, without a system call; growth by
// this object and by another process is seen, and short reads at the end
// stay short.
TEST_F(PhysicalFileTest, ViewedReadsAnswerAsTheSystemDoes) {
  const std::int64_t Size = 300'000;
  WriteText(Path, ViewedBytes(0, Size));
  const std::int32_t h = File.Open();
  ASSERT_GT(h, 0);
  std::int64_t FileEnd = Size;
  char Got[5000];
  // Offset, count: inside, across pages, at and past the end.
  const auto CheckReads = [&] {
    for (const auto& [Offset, Count] :
         std::vector<std::pair<std::int64_t, std::int32_t>>{{0, 72},
                                                            {4090, 100},
                                                            {123'457, 4096},
                                                            {FileEnd - 72, 72},
                                                            {FileEnd - 10, 100},
                                                            {FileEnd, 10},
                                                            {FileEnd + 5000, 10}}) {
      SCOPED_TRACE(Offset);
      const std::int32_t Expected =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(FileEnd - Offset, 0, Count));
      ASSERT_EQ(File.ReadAt(h, Offset, Got, Count), Expected);
      EXPECT_EQ(std::string(Got, static_cast<std::size_t>(Expected)),
                ViewedBytes(Offset, Expected));
      EXPECT_EQ(File.Seek(h, 0, 1), Offset + Expected) << "the position follows the read";
      // The read of a reader that places its reads itself answers the same
      // and leaves the position where it was.
      ASSERT_EQ(File.ReadAtOffset(h, Offset, Got, Count), Expected);
      EXPECT_EQ(std::string(Got, static_cast<std::size_t>(Expected)),
                ViewedBytes(Offset, Expected));
      EXPECT_EQ(File.Seek(h, 0, 1), Offset + Expected);
    }
  };
  CheckReads();
  CheckReads();

  const std::uint64_t Calls = OSFailureInjection::CallsChecked();
  for (std::int64_t Offset = 1000; Offset < Size - 100; Offset += 7919) {
    ASSERT_EQ(File.ReadAt(h, Offset, Got, 72), 72);
    ASSERT_EQ(std::string(Got, 72), ViewedBytes(Offset, 72));
  }
  ASSERT_EQ(File.Seek(h, 50, 0), 50);
  ASSERT_EQ(File.Read(h, Got, 30), 30);
  EXPECT_EQ(std::string(Got, 30), ViewedBytes(50, 30));
  EXPECT_EQ(File.Seek(h, 0, 1), 80);
  EXPECT_EQ(OSFailureInjection::CallsChecked(), Calls) << "reads inside the file are no calls";

  // Another process appends; this object writes far past the room the view
  // first took.
  ASSERT_TRUE(InOtherProcess([&] {
    TPhysicalFile other(nullptr);
    other.FileName = Path;
    const std::int32_t oh = other.Open();
    const std::string More = ViewedBytes(Size, 1000);
    return oh > 0 && other.Seek(oh, Size, 0) == Size && other.Write(oh, More.data(), 1000) == 1000;
  }));
  FileEnd = Size + 1000;
  CheckReads();
  const std::int64_t Far = 3 << 20;
  const std::string Tail = ViewedBytes(FileEnd, Far - FileEnd);
  ASSERT_EQ(File.Seek(h, FileEnd, 0), FileEnd);
  ASSERT_EQ(File.Write(h, Tail.data(), static_cast<std::int32_t>(Tail.size())),
            static_cast<std::int32_t>(Tail.size()));
  FileEnd = Far;
  CheckReads();
  File.Close(h);
}

// Reads placed by their readers take no lock: threads read so while another
// thread of the process cuts the file through the shared object (which drops
// the view first) and writes it back, again and again. Every read gives the
// file's bytes, short only where the file ends, and never faults.
TEST_F(PhysicalFileTest, UnlockedReadsBesideCutsOfAnotherThread) {
  const std::int64_t Size = 64 * 1024;
  const std::int64_t Kept = 16 * 1024;
  WriteText(Path, ViewedBytes(0, Size));
  const std::int32_t Writer = File.Open();
  ASSERT_GT(Writer, 0);
  const std::string Tail = ViewedBytes(Kept, Size - Kept);
  std::atomic<bool> Stop{false};
  std::atomic<int> Wrong{0};
  std::vector<std::thread> Readers;
  for (int r = 0; r < 2; ++r) {
    Readers.emplace_back([&, r] {
      const std::int32_t h = File.Open();
      char Got[300];
      for (std::int64_t i = r; !Stop.load(); i += 2) {
        const std::int64_t Offset = (i * 4093) % (Size - 300);
        const std::int32_t Done = File.ReadAtOffset(h, Offset, Got, 300);
        const bool Whole = Done == 300;
        // Short only past the part the cut keeps.
        if (Done < 0 || (!Whole && Offset + Done < Kept) ||
            std::string(Got, static_cast<std::size_t>(std::max(Done, 0))) !=
                ViewedBytes(Offset, std::max(Done, 0))) {
          ++Wrong;
        }
      }
      File.Close(h);
    });
  }
  for (int Round = 0; Round < 150; ++Round) {
    ASSERT_EQ(File.Seek(Writer, Kept, 0), Kept);
    ASSERT_EQ(File.Write(Writer, nullptr, 0), 0);
    ASSERT_EQ(File.Write(Writer, Tail.data(), static_cast<std::int32_t>(Tail.size())),
              static_cast<std::int32_t>(Tail.size()));
    std::this_thread::yield();
  }
  Stop = true;
  for (std::thread& Reader : Readers) Reader.join();
  EXPECT_EQ(Wrong.load(), 0);
  File.Close(Writer);
}

// Another process cuts the file (its journal's rollback, a repair) while
// this one holds a view of it: reads past the new end are short, as the
// system's, and never bring the process down; bytes before the cut read
// right. A cut through this object drops the view before the cut.
TEST_F(PhysicalFileTest, CutsUnderTheViewNeverCrash) {
  const std::int64_t Size = 256 * 1024;
  WriteText(Path, ViewedBytes(0, Size));
  const std::int32_t h = File.Open();
  ASSERT_GT(h, 0);
  char Got[100];
  for (int i = 0; i < 8; ++i) ASSERT_EQ(File.ReadAt(h, 200'000 + i, Got, 100), 100);
  const std::uint64_t Calls = OSFailureInjection::CallsChecked();
  ASSERT_EQ(File.ReadAt(h, 200'000, Got, 100), 100);
  ASSERT_EQ(OSFailureInjection::CallsChecked(), Calls) << "the view serves the read";

  // Another process cuts the file at Offset.
  const auto OtherCuts = [&](std::int64_t Offset) {
    return InOtherProcess([&] {
      TPhysicalFile other(nullptr);
      other.FileName = Path;
      const std::int32_t oh = other.Open();
      return oh > 0 && other.Seek(oh, Offset, 0) == Offset && other.Write(oh, nullptr, 0) == 0;
    });
  };
  const std::int64_t Cut = 10'000;
  ASSERT_TRUE(OtherCuts(Cut));
  EXPECT_EQ(File.ReadAt(h, 200'000, Got, 100), 0) << "a page past the end faults, and is caught";
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(File.ReadAt(h, 100 + i, Got, 100), 100);
    EXPECT_EQ(std::string(Got, 100), ViewedBytes(100 + i, 100));
  }
  EXPECT_EQ(File.ReadAt(h, Cut - 40, Got, 100), 40);
  EXPECT_EQ(File.ReadAt(h, 200'000, Got, 100), 0);

  // Bytes after the new end in its last page do not fault: the size the
  // system reports, or a short read, tells the view of the cut.
  const std::string Regrown = ViewedBytes(Cut, Size - Cut);
  ASSERT_EQ(File.Seek(h, Cut, 0), Cut);
  ASSERT_EQ(File.Write(h, Regrown.data(), static_cast<std::int32_t>(Regrown.size())),
            static_cast<std::int32_t>(Regrown.size()));
  ASSERT_TRUE(OtherCuts(Cut));
  EXPECT_EQ(File.GetFileSize(), Cut);
  EXPECT_EQ(File.ReadAt(h, Cut - 40, Got, 100), 40);

  // This object's own cut, then growth again: nothing of the old bytes.
  ASSERT_EQ(File.Seek(h, 5000, 0), 5000);
  ASSERT_EQ(File.Write(h, nullptr, 0), 0);
  EXPECT_EQ(File.ReadAt(h, 4990, Got, 100), 10);
  const std::string Again(100, 'z');
  ASSERT_EQ(File.Seek(h, 5000, 0), 5000);
  ASSERT_EQ(File.Write(h, Again.data(), 100), 100);
  for (int i = 0; i < 8; ++i) ASSERT_EQ(File.ReadAt(h, 5000, Got, 100), 100);
  EXPECT_EQ(std::string(Got, 100), Again);
  File.Close(h);
}

// An armed read failure fails the read it is armed for even where the view
// would have served it.
TEST_F(PhysicalFileTest, ArmedReadFailuresReachViewedReads) {
  WriteText(Path, ViewedBytes(0, 50'000));
  const std::int32_t h = File.Open();
  ASSERT_GT(h, 0);
  char Got[72];
  for (int i = 0; i < 8; ++i) ASSERT_EQ(File.ReadAt(h, 1000, Got, 72), 72);
  OSFailureInjection::Scope Disarm;
  OSFailureInjection::Arm("OSFileRead", 2, EIO);
  EXPECT_EQ(File.ReadAt(h, 1000, Got, 72), 72);
  EXPECT_EQ(File.ReadAt(h, 2000, Got, 72), -1);
  EXPECT_EQ(File.ReadAt(h, 3000, Got, 72), 72);
  EXPECT_EQ(std::string(Got, 72), ViewedBytes(3000, 72));
  OSFailureInjection::Arm("OSFileRead", 1, EIO);
  EXPECT_EQ(File.ReadAtOffset(h, 2000, Got, 72), -1) << "a read placed by its reader as well";
  EXPECT_EQ(File.ReadAtOffset(h, 2000, Got, 72), 72);
  File.Close(h);
}

}  // namespace
}  // namespace vorlex

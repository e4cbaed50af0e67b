// The read-only view of a file: it shows what the file holds, grows with it,
// and survives another opener cutting the file under it. A fault that is not
// a guarded copy's still reaches the handler installed before.

#include "engine/foundation/os/files/os_file_view.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/os/files/os_fault_guard.h"
#include "engine/foundation/os/files/os_file_io.h"
#include "tests/support/second_process.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

using testing::SecondProcess;
using testing::TempDir;

// Byte I of every file here: no two neighbouring pages look alike.
char PatternByte(std::int64_t I) {
  return static_cast<char>((I * 7 + I / 4096) % 251);
}

std::vector<char> Pattern(std::int64_t From, std::int64_t Count) {
  std::vector<char> Bytes(static_cast<std::size_t>(Count));
  for (std::int64_t i = 0; i < Count; ++i)
    Bytes[static_cast<std::size_t>(i)] = PatternByte(From + i);
  return Bytes;
}

class FileViewTest : public ::testing::Test {
 protected:
  TempDir Dir;
  std::string Path = Dir / "viewed.dat";
  std::int32_t Handle = -1;

  // Creates the file with Size bytes of the pattern and keeps it open.
  void MakeFile(std::int64_t Size) {
    Handle = OSFileCreate(Path, false, false);
    ASSERT_NE(Handle, -1);
    const std::vector<char> Bytes = Pattern(0, Size);
    ASSERT_EQ(OSFileWrite(Handle, Bytes.data(), static_cast<std::int32_t>(Size)), Size);
    // Reopened shared, so that another opener can cut it.
    OSFileClose(Handle);
    Handle = OSFileOpen(Path, false, false, false, false);
    ASSERT_NE(Handle, -1);
  }
  void TearDown() override {
    if (Handle != -1) OSFileClose(Handle);
  }
};

TEST_F(FileViewTest, ReadsOnlyWhatTheFileIsKnownToHold) {
  MakeFile(3 * 4096 + 100);
  TOSFileView View;
  ASSERT_TRUE(View.Map(Handle));
  std::vector<char> Got(5000);
  struct TCase {
    std::int64_t Offset;
    std::int32_t Count;
    bool Served;
  };
  for (const TCase& Case : {TCase{0, 10, true}, TCase{4090, 20, true}, TCase{3 * 4096, 100, true},
                            TCase{3 * 4096 + 1, 100, false}, TCase{20000, 1, false},
                            TCase{-1, 2, false}, TCase{5, 0, false}}) {
    SCOPED_TRACE(Case.Offset);
    ASSERT_EQ(View.Read(Handle, Case.Offset, Got.data(), Case.Count), Case.Served);
    if (Case.Served) {
      EXPECT_EQ(std::vector<char>(Got.begin(), Got.begin() + Case.Count),
                Pattern(Case.Offset, Case.Count));
    }
  }

  // Growth it is told of is read, past the room first mapped as well: the
  // view moves.
  const std::int64_t OldEnd = 3 * 4096 + 100;
  const std::int64_t Grown = 3 << 20;
  const std::vector<char> More = Pattern(OldEnd, Grown - OldEnd);
  ASSERT_EQ(OSFileSeek(Handle, OldEnd, 0), OldEnd);
  ASSERT_EQ(OSFileWrite(Handle, More.data(), static_cast<std::int32_t>(More.size())),
            static_cast<std::int32_t>(More.size()));
  EXPECT_FALSE(View.Read(Handle, Grown - 10, Got.data(), 10)) << "not known yet";
  View.Holds(Grown);
  ASSERT_TRUE(View.Read(Handle, Grown - 4000, Got.data(), 4000));
  EXPECT_EQ(std::vector<char>(Got.begin(), Got.begin() + 4000), Pattern(Grown - 4000, 4000));
}

// Another opener cuts the file (a rollback elsewhere): a look at a page past
// the new end faults, the copy catches it and the view is dropped; a prefetch
// of those pages does not fault at all.
TEST_F(FileViewTest, CutUnderTheViewIsCaught) {
  MakeFile(64 * 4096);
  TOSFileView View;
  ASSERT_TRUE(View.Map(Handle));
  std::vector<char> Got(100);
  ASSERT_TRUE(View.Read(Handle, 40 * 4096, Got.data(), 100));

  const std::int32_t Other = OSFileOpen(Path, false, false, false, false);
  ASSERT_NE(Other, -1);
  ASSERT_EQ(OSFileSeek(Other, 2 * 4096, 0), 2 * 4096);
  ASSERT_TRUE(OSSetEndOfFile(Other));
  OSFileClose(Other);

  // A hint over the pages gone never faults and leaves the view as it was.
  View.Prefetch(0, 64 * 4096);
  EXPECT_TRUE(View.Mapped());
  EXPECT_FALSE(View.Read(Handle, 40 * 4096, Got.data(), 100));
  EXPECT_FALSE(View.Mapped());
  ASSERT_TRUE(View.Map(Handle));
  ASSERT_TRUE(View.Read(Handle, 4096 + 50, Got.data(), 100));
  EXPECT_EQ(Got, Pattern(4096 + 50, 100)) << "bytes before the cut are as they were";
  EXPECT_FALSE(View.Read(Handle, 2 * 4096 - 50, Got.data(), 100));
}

// A reader hints at blocks without the file's lock: hints running beside the
// view being dropped and mapped again (memory unmapped, then a new place)
// never fault and never disturb what the reads copy.
TEST_F(FileViewTest, PrefetchMayRunBesideEveryOtherCall) {
  MakeFile(8 * 4096);
  TOSFileView View;
  ASSERT_TRUE(View.Map(Handle));
  std::atomic<bool> Stop{false};
  std::thread Hinter([&] {
    while (!Stop.load()) View.Prefetch(0, 8 * 4096);
  });
  std::vector<char> Got(100);
  bool Same = true;
  for (int Round = 0; Round < 300 && Same; ++Round) {
    View.Drop();
    if (!View.Map(Handle)) break;
    Same = View.Read(Handle, 3 * 4096 + Round, Got.data(), 100) &&
           Got == Pattern(3 * 4096 + Round, 100);
  }
  Stop = true;
  Hinter.join();
  EXPECT_TRUE(Same);
}

// Readers copy without the owner's lock while the owner drops the view and
// maps it again, at another place as a rule: every copy a shared read reports is the file's bytes,
// a copy is never made out of memory already unmapped (the sanitizers would see it, or a fault),
// and a shared read while the view is gone or changing says no instead.
TEST_F(FileViewTest, SharedReadsRunBesideDropsAndMoves) {
  const std::int64_t Size = 64 * 4096;
  MakeFile(Size);
  TOSFileView View;
  ASSERT_TRUE(View.Map(Handle));
  std::atomic<bool> Stop{false};
  std::atomic<int> Wrong{0};
  std::atomic<int> Served{0};
  std::vector<std::thread> Readers;
  for (int Reader = 0; Reader < 3; ++Reader) {
    Readers.emplace_back([&, Reader] {
      std::vector<char> Got(300);
      for (std::int64_t Round = Reader; !Stop.load(); Round += 7) {
        const std::int64_t Offset = (Round * 4099) % (Size - 300);
        if (!View.ReadShared(Offset, Got.data(), 300)) continue;
        ++Served;
        if (Got != Pattern(Offset, 300)) ++Wrong;
      }
    });
  }
  std::vector<char> Got(300);
  for (int Round = 0; Round < 200; ++Round) {
    View.Drop();
    ASSERT_TRUE(View.Map(Handle));
    ASSERT_TRUE(View.Read(Handle, Round * 100, Got.data(), 300));
  }
  // Readers get their turn at a view that stays: on a busy machine they
  // may not have run at all yet, so the wait is bounded by time, not by a
  // count of yields.
  const int Before = Served.load();
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Served.load() < Before + 50 && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::yield();
  Stop = true;
  for (std::thread& Reader : Readers) Reader.join();
  EXPECT_EQ(Wrong.load(), 0);
  EXPECT_GT(Served.load(), 0);

  // Bounds as Read's, but a shared read never moves the view.
  struct TCase {
    std::int64_t Offset;
    std::int32_t Count;
    bool Served;
  };
  for (const TCase& Case :
       {TCase{0, 300, true}, TCase{Size - 300, 300, true}, TCase{Size - 299, 300, false},
        TCase{-1, 10, false}, TCase{10, 0, false}}) {
    SCOPED_TRACE(Case.Offset);
    EXPECT_EQ(View.ReadShared(Case.Offset, Got.data(), Case.Count), Case.Served);
  }
  View.Drop();
  EXPECT_FALSE(View.ReadShared(0, Got.data(), 10)) << "no view";
}

// A cut by another opener under a shared read: the fault is caught and the
// read says no, leaving the view for the owner to drop under its lock.
TEST_F(FileViewTest, SharedReadOfBytesCutAwayFails) {
  MakeFile(16 * 4096);
  TOSFileView View;
  ASSERT_TRUE(View.Map(Handle));
  const std::int32_t Other = OSFileOpen(Path, false, false, false, false);
  ASSERT_NE(Other, -1);
  ASSERT_EQ(OSFileSeek(Other, 4096, 0), 4096);
  ASSERT_TRUE(OSSetEndOfFile(Other));
  OSFileClose(Other);
  std::vector<char> Got(100);
  EXPECT_FALSE(View.ReadShared(8 * 4096, Got.data(), 100));
  EXPECT_TRUE(View.Mapped());
  EXPECT_FALSE(View.Read(Handle, 8 * 4096, Got.data(), 100));
  EXPECT_FALSE(View.Mapped());
}

// The handler that was there first still gets every SIGBUS that is not a
// fault of a guarded copy: in a child, so that the handler installed here
// does not outlive the test.
TEST(FaultGuard, OtherBusFaultsReachTheHandlerBefore) {
  SecondProcess Child([](SecondProcess&) {
    struct sigaction Own {};
    Own.sa_handler = [](int) { ::_exit(7); };
    sigemptyset(&Own.sa_mask);
    ::sigaction(SIGBUS, &Own, nullptr);
    char From[8] = "abcdefg";
    char To[8] = {};
    if (!OSCopyGuarded(To, From, sizeof From)) return false;
    ::raise(SIGBUS);
    return false;
  });
  EXPECT_EQ(Child.Finish(), 7);
}

}  // namespace
}  // namespace vorlex

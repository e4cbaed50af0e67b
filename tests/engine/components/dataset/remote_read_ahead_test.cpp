// A dataset over a remote cursor against the server engine on the loopback,
// through a relay that counts the requests the server is sent: a buffer
// ring is filled by one request, a remote read size reaches the open
// cursor so that scrolling fetches that many records per request, and the
// rows read either way are those of a local dataset over a copy of the
// table. A read size no reply could carry is refused, set on an open
// dataset (also one reading its cache of cached updates) or met by the
// open, and leaves the sizes and the state as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/errors/request_codes.h"
#include "tests/engine/components/dataset/dataset_fixture.h"
#include "tests/engine/sql/wire/cutting_relay.h"
#include "tests/support/loopback/loopback_server.h"
#include "tests/support/loopback/remote_database.h"

namespace vorlex::testing {
namespace {

class RemoteReadAheadTest : public ::testing::Test {
 public:
  static constexpr int RowCount = 500;

  void SetUp() override {
    StartEngineComponents();
    const std::string Work = Directory.Path() + "/work";
    const std::string Copy = Directory.Path() + "/copy";
    std::filesystem::create_directories(Work);
    std::filesystem::create_directories(Copy);
    StartLoopbackServer("ReadAheadServer", Directory.Path());
    ServeDatabaseTo("Ann", "Secret", "Work", Work);
    Session()->SetPrivateDir(Directory.Path());
    {
      TVORLEXDatabase Made(nullptr);
      Made.SetDatabaseName("Made");
      Made.SetDirectory(Work);
      Made.Open();
      CreatePeople(Made.GetHandle(), RowCount);
    }
    for (const auto& File : std::filesystem::directory_iterator(Work))
      if (File.path().stem() == "people") std::filesystem::copy(File.path(), Copy);
    Local = std::make_unique<TVORLEXDatabase>(nullptr);
    Local->SetDatabaseName("Copy");
    Local->SetDirectory(Copy);
    Local->Open();
    Relay = std::make_unique<TCuttingRelay>(ServerMainPort());
    Remote = std::make_unique<TRemoteDatabase>(Relay->Port(), "Ann", "Secret", "Work");
  }
  void TearDown() override {
    Remote.reset();
    Relay.reset();
    Local.reset();
    StopLoopbackServer();
    StopEngineComponents();
  }

  std::unique_ptr<TPeopleDataSet> OpenRemote(int Ring) {
    auto DataSet = std::make_unique<TPeopleDataSet>(Remote->Handle());
    DataSet->Open();
    DataSet->SetBufferCount(Ring);
    return DataSet;
  }
  // Requests of that code the server was sent so far.
  int Sent(std::uint16_t Code) const { return Relay->Seen(Code); }

  static std::vector<TPerson> Forward(TDataSet& DataSet) {
    std::vector<TPerson> Rows;
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) Rows.push_back(PersonOf(DataSet));
    return Rows;
  }
  static std::vector<TPerson> Backward(TDataSet& DataSet) {
    std::vector<TPerson> Rows;
    for (DataSet.Last(); !DataSet.Bof(); DataSet.Prior()) Rows.push_back(PersonOf(DataSet));
    std::reverse(Rows.begin(), Rows.end());
    return Rows;
  }

  TempDir Directory;
  std::unique_ptr<TVORLEXDatabase> Local;
  std::unique_ptr<TCuttingRelay> Relay;
  std::unique_ptr<TRemoteDatabase> Remote;
};

TEST_F(RemoteReadAheadTest, ARingSizedReadSizeAsksOncePerPageBothWays) {
  TPeopleDataSet Copy(Local->GetHandle());
  Copy.Open();
  const std::vector<TPerson> Expected = Forward(Copy);
  ASSERT_EQ(Expected.size(), std::size_t{RowCount});

  for (const int Ring : {7, 20}) {
    SCOPED_TRACE(Ring);
    auto DataSet = OpenRemote(Ring);
    DataSet->SetRemoteReadSize(Ring);
    // One request per page; the last one also finds the end, or one more
    // does when the rows fill the last page exactly.
    const int Requests = RowCount / Ring + 1;
    const int NextBefore = Sent(REQUEST_GETNEXTRECORD);
    EXPECT_EQ(Forward(*DataSet), Expected);
    EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD) - NextBefore, Requests);
    const int PriorBefore = Sent(REQUEST_GETPRIORRECORD);
    EXPECT_EQ(Backward(*DataSet), Expected);
    EXPECT_EQ(Sent(REQUEST_GETPRIORRECORD) - PriorBefore, Requests);
  }
}

TEST_F(RemoteReadAheadTest, FillingARingIsOneRequestAndScrollingUsesTheReadSize) {
  auto DataSet = OpenRemote(20);
  EXPECT_EQ(DataSet->RemoteReadSize(), 1);
  struct TStep {
    const char* What;
    std::function<void()> Move;
    std::uint16_t Code;
    int Requests;
    int ActiveID;
  };
  TPeopleDataSet& D = *DataSet;
  const TStep Steps[] = {
      {"first fills the ring", [&] { D.First(); }, REQUEST_GETNEXTRECORD, 1, 1},
      // Past the ring the read-ahead is back at the read size of 1.
      {"scroll on by 29", [&] { D.MoveBy(29); }, REQUEST_GETNEXTRECORD, 10, 30},
      {"last fills the ring", [&] { D.Last(); }, REQUEST_GETPRIORRECORD, 1, 500},
      {"scroll back by 29", [&] { D.MoveBy(-29); }, REQUEST_GETPRIORRECORD, 10, 471},
      {"read size 10", [&] { D.SetRemoteReadSize(10); }, REQUEST_GETPRIORRECORD, 0, 471},
      {"scroll back by 30", [&] { D.MoveBy(-30); }, REQUEST_GETPRIORRECORD, 3, 441},
      // A block read size is a read size too; leaving block reading keeps it.
      {"block read size 5",
       [&] {
         D.SetBlockReadSize(5);
         D.SetBlockReadSize(0);
       },
       REQUEST_GETPRIORRECORD, 0, 441},
      {"scroll back by 10", [&] { D.MoveBy(-10); }, REQUEST_GETPRIORRECORD, 2, 431},
  };
  for (const TStep& Step : Steps) {
    SCOPED_TRACE(Step.What);
    const int Before = Sent(Step.Code);
    Step.Move();
    EXPECT_EQ(Sent(Step.Code) - Before, Step.Requests);
    EXPECT_EQ(D.FieldByName("id")->AsInteger(), Step.ActiveID);
  }
  EXPECT_EQ(D.RemoteReadSize(), 5);
  EXPECT_EQ(D.State(), dsBrowse);
}

// The most records one reply of the remote cursor's session carries, as the
// refusal of a larger read size names it.
int MostPerReply(TVORLEXDataSet& DataSet) {
  const std::string Message = DatabaseErrorOf([&] { DataSet.SetRemoteReadSize(INT_MAX); });
  const std::string Before = "(at most ";
  const std::size_t At = Message.find(Before);
  if (At == std::string::npos) return 0;
  return std::stoi(Message.substr(At + Before.size()));
}

TEST_F(RemoteReadAheadTest, AReadSizeNoReplyCouldCarryIsRefusedOpenOrClosed) {
  const std::vector<TPerson> Expected = Forward(*OpenRemote(20));
  const int Most = MostPerReply(*OpenRemote(20));
  ASSERT_GT(Most, RowCount);
  const std::string TooMany = "more than one reply can carry";
  const std::string Closed = "Cannot perform this operation on a closed dataset";
  struct TCase {
    const char* What;
    bool Open;
    std::function<void(TPeopleDataSet&)> Set;
    // The start of the refusal's message; empty when the setting is taken.
    std::string Refusal;
    int ReadSize;
    int BlockReadSize;
  };
  const TCase Cases[] = {
      {"open: below one", true,
       [](TPeopleDataSet& D) {
         D.SetRemoteReadSize(0);
         D.SetRemoteReadSize(-3);
       },
       "", 50, 0},
      {"open: too large", true, [&](TPeopleDataSet& D) { D.SetRemoteReadSize(Most + 1); },
       "Remote read size " + std::to_string(Most + 1) + " is " + TooMany, 50, 0},
      {"open: at the limit", true, [&](TPeopleDataSet& D) { D.SetRemoteReadSize(Most); }, "", Most,
       0},
      {"open: block too large", true, [&](TPeopleDataSet& D) { D.SetBlockReadSize(Most + 1); },
       "Remote read size " + std::to_string(Most + 1) + " is " + TooMany, 50, 0},
      {"open: block at the limit", true, [&](TPeopleDataSet& D) { D.SetBlockReadSize(Most); }, "",
       Most, Most},
      {"closed: block size", false, [](TPeopleDataSet& D) { D.SetBlockReadSize(5); }, Closed, 50,
       0},
      // The limit depends on the cursor: a size set while closed is checked
      // by the open, which it refuses.
      {"closed: too large, then opened", false,
       [&](TPeopleDataSet& D) {
         D.SetRemoteReadSize(Most + 1);
         D.Open();
       },
       "Remote read size " + std::to_string(Most + 1) + " is " + TooMany, Most + 1, 0},
      {"closed: at the limit, then opened", false,
       [&](TPeopleDataSet& D) {
         D.SetRemoteReadSize(Most);
         D.Open();
       },
       "", Most, 0},
  };
  // Under cached updates the dataset reads a local cache, but the sizes are
  // for the remote cursor behind it: the same refusals. (Caching needs an
  // open dataset, so the closed cases run without it only.)
  for (const bool Cached : {false, true}) {
    for (const TCase& Case : Cases) {
      if (Cached && !Case.Open) continue;
      SCOPED_TRACE(std::string(Case.What) + (Cached ? ", caching" : ""));
      TPeopleDataSet D(Remote->Handle());
      D.SetRemoteReadSize(50);
      if (Case.Open) D.Open();
      if (Cached) D.BeginCachedUpdates();
      const TDataSetState Before = D.State();
      const std::string Message = DatabaseErrorOf([&] { Case.Set(D); });
      EXPECT_EQ(Message.substr(0, Case.Refusal.size()), Case.Refusal) << Message;
      EXPECT_EQ(Message.empty(), Case.Refusal.empty()) << Message;
      EXPECT_EQ(D.RemoteReadSize(), Case.ReadSize);
      EXPECT_EQ(D.BlockReadSize(), Case.BlockReadSize);
      EXPECT_EQ(D.CachingUpdates(), Cached);
      // A refusal leaves the state as it was: open and browsing, or closed.
      if (!Case.Refusal.empty()) {
        EXPECT_EQ(D.State(), Before);
      }
      D.SetBlockReadSize(0);
      if (Cached) {
        D.CancelCachedUpdates();
        EXPECT_EQ(D.RemoteReadSize(), Case.ReadSize);
      }
      // Whatever it took, the dataset opens again with its size and reads
      // every row with it.
      if (D.Active()) {
        D.Close();
        EXPECT_EQ(DatabaseErrorOf([&] { D.Open(); }), "");
      } else {
        D.SetRemoteReadSize(50);
        D.Open();
      }
      EXPECT_EQ(Forward(D), Expected);
    }
  }
}

TEST_F(RemoteReadAheadTest, ARefusedReadSizeReadsOnWithTheSizeItHad) {
  auto DataSet = OpenRemote(20);
  DataSet->SetRemoteReadSize(50);
  EXPECT_FALSE(DatabaseErrorOf([&] { DataSet->SetRemoteReadSize(INT_MAX); }).empty());
  EXPECT_EQ(DataSet->RemoteReadSize(), 50);
  const int Before = Sent(REQUEST_GETNEXTRECORD);
  DataSet->First();
  DataSet->MoveBy(RowCount);
  EXPECT_TRUE(DataSet->Eof());
  // The first request brings rows 1 to 50, nine more bring the rest and
  // one finds the end.
  EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD) - Before, 11);

  // A local cursor fetches no replies: any size is taken, open or closed.
  TPeopleDataSet Copy(Local->GetHandle());
  Copy.SetRemoteReadSize(INT_MAX - 1);
  Copy.Open();
  EXPECT_EQ(Copy.RemoteReadSize(), INT_MAX - 1);
  Copy.SetRemoteReadSize(INT_MAX);
  EXPECT_EQ(Copy.RemoteReadSize(), INT_MAX);
}

}  // namespace
}  // namespace vorlex::testing

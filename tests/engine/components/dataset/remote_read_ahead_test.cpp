// A dataset over a remote cursor against the server engine on the loopback,
// through a relay that counts the requests the server is sent: a buffer
// ring is filled by one request, a remote read size reaches the open
// cursor so that scrolling fetches that many records per request, and the
// rows read either way are those of a local dataset over a copy of the
// table.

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

TEST_F(RemoteReadAheadTest, AReadSizeNoReplyCouldCarryIsRefused) {
  auto DataSet = OpenRemote(20);
  DataSet->SetRemoteReadSize(50);
  for (const int Size : {0, -3}) {
    DataSet->SetRemoteReadSize(Size);
    EXPECT_EQ(DataSet->RemoteReadSize(), 50);
  }
  try {
    DataSet->SetRemoteReadSize(INT_MAX);
    ADD_FAILURE() << "the read size was taken";
  } catch (const EDatabaseError& E) {
    EXPECT_NE(std::string(E.what()).find("more than one reply can carry"), std::string::npos)
        << E.what();
  }
  EXPECT_EQ(DataSet->RemoteReadSize(), 50);
  // The dataset reads on with the size it had.
  const int Before = Sent(REQUEST_GETNEXTRECORD);
  DataSet->First();
  DataSet->MoveBy(RowCount);
  EXPECT_TRUE(DataSet->Eof());
  // The first request brings rows 1 to 50, nine more bring the rest and
  // one finds the end.
  EXPECT_EQ(Sent(REQUEST_GETNEXTRECORD) - Before, 11);

  // A local cursor fetches no replies: any size is taken.
  TPeopleDataSet Copy(Local->GetHandle());
  Copy.Open();
  Copy.SetRemoteReadSize(INT_MAX);
  EXPECT_EQ(Copy.RemoteReadSize(), INT_MAX);
}

}  // namespace
}  // namespace vorlex::testing

// A server with a database "Data" over a directory of the test's own, a raw
// logged-in client, and a local session on the same directory that makes
// tables with SQL and reads them back: what a client changed remotely is
// checked against what the engine sees locally.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/server/mainport/server_thread.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/sql/statement/remote_statement.h"
#include "engine/sql/statement/statement_parameters.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/session_hooks.h"
#include "tests/engine/server/dataserver/server_fixture.h"

namespace vorlex::testing {

inline constexpr std::uint32_t AllRights = 0x7FF;

inline std::uint32_t RightsOf(std::initializer_list<TServerRight> Rights) {
  std::uint32_t Mask = 0;
  for (const TServerRight Right : Rights) Mask |= std::uint32_t{1} << Right;
  return Mask;
}

class RequestTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    DataPath = PathOf("data") + "/";
    std::filesystem::create_directories(DataPath);
    Engine->Engine().AddServerDatabase("Data", "", DataPath);
    SetRights(AllRights);
    InstallDataSessionHooks();
    Engine->Engine().StartDataSession(Local);
    // A session of a server engine names its databases: the test's one
    // database is the directory.
    Local->SetGetPathCallback(reinterpret_cast<std::intptr_t>(this), LocalPath);
    LocalData = Local->OpenDataDirectory("Local", DataPath, false, true, false);
    Raw = std::make_unique<TRawClient>(Port());
    std::vector<std::string> Connected;
    ASSERT_EQ(Raw->Connect(42500, Connected), 0);
    ASSERT_EQ(Raw->Login("Tester", "Secret"), 0);
  }
  void TearDown() override {
    Raw.reset();
    if (Local != nullptr) Engine->Engine().CloseDataSession(Local);
    ServerTest::TearDown();
  }

  static bool LocalPath(std::intptr_t Owner, const std::string&, std::string& Path, int) {
    Path = reinterpret_cast<RequestTest*>(Owner)->DataPath;
    return true;
  }

  void SetRights(std::uint32_t Rights) {
    std::vector<std::string> Users;
    Engine->Engine().GetServerDatabaseUserNames("Data", Users);
    if (Users.empty()) {
      Engine->Engine().AddServerDatabaseUser("Data", "Tester", Rights);
    } else {
      Engine->Engine().ModifyServerDatabaseUser("Data", "Tester", Rights);
    }
  }

  // Runs SQL in the local session; the rows affected.
  std::int32_t Sql(const std::string& Text) {
    TQueryStatement Statement(LocalData);
    Statement.PrepareStatement(Text, 1, 1);
    std::string Plan;
    Statement.ExecuteStatement({}, {}, Plan);
    return Statement.GetRowsAffected();
  }
  // Makes table t by SQL with Columns (among them ID and Name) and fills it
  // with Rows rows: ID 1 to Rows, Name "n" and the ID.
  void MakeNamedRows(const std::string& Columns, int Rows) {
    Sql("CREATE TABLE t (" + Columns + ")");
    for (int I = 1; I <= Rows; ++I)
      Sql("INSERT INTO t (ID, Name) VALUES (" + std::to_string(I) + ", 'n" + std::to_string(I) +
          "')");
  }
  // The first column of a query's rows (integers; NULL as -1), in order.
  std::vector<std::int32_t> Integers(const std::string& Text) {
    TQueryStatement Statement(LocalData);
    Statement.PrepareStatement(Text, 1, 1);
    std::string Plan;
    TDataCursor* Cursor = Statement.ExecuteStatement({}, {}, Plan);
    std::vector<std::int32_t> Values;
    if (Cursor == nullptr) return Values;
    const TFieldDefinition& Field = *Cursor->GetFieldDefinition(1);
    std::vector<std::uint8_t> Buffer(Cursor->GetRecordSize());
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(Buffer.data()) == 0) {
      std::int32_t Value = -1;
      if (Buffer[Field.Offset] != 0) std::memcpy(&Value, &Buffer[Field.Offset + 1], 4);
      Values.push_back(Value);
    }
    return Values;
  }

  // Raw requests: the reply's code; Items gets the reply's items.
  std::uint16_t Request(std::uint16_t Code, const std::vector<std::string>& Sent) {
    return Raw->Request(Code, Sent, &Items);
  }
  template <typename T>
  static std::string Item(T Value) {
    return TRawClient::Item(Value);
  }
  template <typename T>
  T ItemAs(std::size_t Index) const {
    T Value{};
    std::memcpy(&Value, Items.at(Index).data(), std::min(sizeof Value, Items.at(Index).size()));
    return Value;
  }
  // The database's handle (request 60).
  std::string OpenDatabase() {
    EXPECT_EQ(Request(60, {"Data", Item<std::uint8_t>(0)}), 0);
    return Items.at(0);
  }
  // A cursor on the database, opened on Table: its handle; Position holds
  // the bookmark, BOF and EOF items of the open's reply.
  std::string OpenCursor(const std::string& Database, const std::string& Table,
                         bool Exclusive = false) {
    EXPECT_EQ(Request(140, {Database}), 0);
    const std::string Cursor = Items.at(0);
    EXPECT_EQ(
        Request(150, {Cursor, Table, Item<std::uint8_t>(Exclusive ? 1 : 0), Item<std::uint8_t>(0)}),
        0);
    if (Items.size() >= 4)
      Position = {Items[Items.size() - 4], Items[Items.size() - 3], Items[Items.size() - 2]};
    return Cursor;
  }
  std::string NewCursor(const std::string& Database) {
    EXPECT_EQ(Request(140, {Database}), 0);
    return Items.at(0);
  }
  // Sent items: the cursor, its position, then More.
  std::vector<std::string> AtPosition(const std::string& Cursor,
                                      const std::vector<std::string>& More) {
    std::vector<std::string> Sent = {Cursor};
    Sent.insert(Sent.end(), Position.begin(), Position.end());
    Sent.insert(Sent.end(), More.begin(), More.end());
    return Sent;
  }

  std::string DataPath;
  TDataSession* Local = nullptr;
  TDataDirectory* LocalData = nullptr;
  std::unique_ptr<TRawClient> Raw;
  std::vector<std::string> Items;
  std::vector<std::string> Position;
};

}  // namespace vorlex::testing

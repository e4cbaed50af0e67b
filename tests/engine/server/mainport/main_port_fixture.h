// A server with a configured database "Work" (a directory holding table
// "Tasks") and a scripted client speaking the main port's items by hand:
// users "Tester" (every right), "Reader" (read only) and "Saver" (read and
// backup). Table "Tasks": Name (string of 10), Count (32-bit integer, unique
// index "ByCount"), Notes (memo).
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/session_hooks.h"
#include "engine/storage/table/data_table.h"
#include "tests/engine/server/dataserver/server_fixture.h"
#include "tests/support/field_definitions.h"

namespace vorlex::testing {

// The number an item carries (a shorter item leaves the high bytes 0).
template <typename T>
T ValueOf(const std::string& Item) {
  T Value{};
  std::memcpy(&Value, Item.data(), std::min(Item.size(), sizeof Value));
  return Value;
}

// Rights bits (TDatabaseRight).
inline constexpr std::uint32_t RightRead = 1u << 0;
inline constexpr std::uint32_t RightBackup = 1u << 9;
inline constexpr std::uint32_t AllRights = 0x7FF;

struct TTasksDefinitions {
  TTasksDefinitions() {
    const TTestColumn Columns[] = {{"Name", VORLEX_TYPE_ZSTRING, 0, 10},
                                   {"Count", VORLEX_TYPE_INT32, 0, 0},
                                   {"Notes", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0}};
    Fields = MakeColumnFields(Columns);
    for (const TFieldDefinition& Field : Fields) Pointers.push_back(&Field);
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    TIndexDefinition& ByCount = Indexes[1];
    ByCount.Name = "ByCount";
    ByCount.Unique = 1;
    ByCount.FieldCount = 1;
    ByCount.FieldNumbers[0] = 2;
    ByCount.KeySize = static_cast<std::uint16_t>(1 + GetIndexedSize(&Fields[1]));
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
  }
  std::vector<TFieldDefinition> Fields;
  std::vector<const TFieldDefinition*> Pointers;
  std::array<TIndexDefinition, 32> Indexes{};
};

// What a cursor reply tells, read from its items.
struct TCursorInfo {
  std::int32_t RecordNumber = 0;
  std::int32_t RecordCount = 0;
  std::int32_t TotalCount = 0;
  std::string Bookmark;
  bool BOF = false;
  bool EOF_ = false;
};

inline constexpr std::size_t CursorInfoItems = 10;

// The cursor info at Items[First].
inline TCursorInfo ReadInfo(const std::vector<std::string>& Items, std::size_t First) {
  TCursorInfo Info;
  if (Items.size() < First + CursorInfoItems) return Info;
  Info.RecordNumber = ValueOf<std::int32_t>(Items[First]);
  Info.RecordCount = ValueOf<std::int32_t>(Items[First + 2]);
  Info.TotalCount = ValueOf<std::int32_t>(Items[First + 6]);
  Info.Bookmark = Items[First + 7];
  Info.BOF = Items[First + 8] == std::string(1, '\1');
  Info.EOF_ = Items[First + 9] == std::string(1, '\1');
  return Info;
}

// A logged-in raw client.
class TMainClient : public TRawClient {
 public:
  TMainClient(std::int32_t Port, const std::string& User, const std::string& Password = "Secret")
      : TRawClient(Port) {
    std::vector<std::string> Items;
    Connected = Connect(42500, Items) == 0 && Login(User, Password) == 0;
  }
  template <typename T>
  static std::string I(T Value) {
    return Item(Value);
  }
  std::uint32_t OpenDatabase(const std::string& Name, std::uint16_t* Code = nullptr) {
    std::vector<std::string> Reply;
    const std::uint16_t Result = Request(REQUEST_OPENDATADIR, {Name, I<std::uint8_t>(0)}, &Reply);
    if (Code != nullptr) *Code = Result;
    return Result == 0 && !Reply.empty() ? ValueOf<std::uint32_t>(Reply[0]) : 0;
  }
  // A new cursor of Database opened on Table; Reply holds the open's items.
  std::uint32_t OpenCursor(std::uint32_t Database, const std::string& Table,
                           std::vector<std::string>* Reply = nullptr,
                           std::uint16_t* Code = nullptr) {
    std::vector<std::string> Items;
    if (Request(REQUEST_CREATECURSOR, {I(Database)}, &Items) != 0 || Items.empty()) return 0;
    const auto Cursor = ValueOf<std::uint32_t>(Items[0]);
    const std::uint16_t Result = Request(
        REQUEST_OPENCURSOR, {I(Cursor), Table, I<std::uint8_t>(0), I<std::uint8_t>(0)}, &Items);
    if (Code != nullptr) *Code = Result;
    if (Reply != nullptr) *Reply = Items;
    return Cursor;
  }
  bool Connected = false;
};

class MainPortTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TDataEngine& E = Engine->Engine();
    E.AddServerUser("Reader", "Secret", "", false, 100);
    E.AddServerUser("Saver", "Secret", "", false, 100);
    E.AddServerUser("Other", "Secret", "", false, 100);
    E.AddServerDatabase("Work", "", WorkPath());
    E.AddServerDatabaseUser("Work", "Tester", AllRights);
    E.AddServerDatabaseUser("Work", "Reader", RightRead);
    E.AddServerDatabaseUser("Work", "Saver", RightRead | RightBackup);
    MakeTasks();
  }

  std::string WorkPath() const { return PathOf("work"); }

  void MakeTasks() {
    TDataSession* Local = nullptr;
    InstallDataSessionHooks();
    Engine->Engine().StartDataSession(Local);
    {
      TDataDirectory Database(Local, "Local", WorkPath() + "/");
      const TTasksDefinitions Definitions;
      TDataTable* Table =
          Database.CreateDataTable("Tasks", {.Description = "Tasks", .IndexPageSize = 1024},
                                   static_cast<std::uint16_t>(Definitions.Pointers.size()),
                                   Definitions.Pointers.data(), 1, Definitions.Indexes.data());
      Database.CloseDataTable(Table);
    }
    Engine->Engine().CloseDataSession(Local);
  }

  // A record image of Tasks with Name and Count set (Notes NULL).
  static std::string TaskRecord(std::uint16_t RecordSize, const std::string& Name,
                                std::int32_t Count) {
    const TTasksDefinitions D;
    std::string Record(RecordSize, '\0');
    Record[D.Fields[0].Offset] = 1;
    std::memcpy(&Record[D.Fields[0].Offset + 1u], Name.data(),
                std::min<std::size_t>(Name.size(), 9));
    Record[D.Fields[1].Offset] = 1;
    std::memcpy(&Record[D.Fields[1].Offset + 1u], &Count, 4);
    return Record;
  }
  static std::int32_t CountOf(const std::string& Record) {
    const TTasksDefinitions D;
    std::int32_t Count = 0;
    std::memcpy(&Count, &Record[D.Fields[1].Offset + 1u], 4);
    return Count;
  }
  // The record size of Tasks from the data header in an open's table info.
  static std::uint16_t RecordSizeOf(const std::vector<std::string>& OpenReply) {
    return ReadDataHeader(reinterpret_cast<const std::uint8_t*>(OpenReply[2].data())).RecordSize;
  }
  // The position items of a cursor info (bookmark, BOF, EOF).
  static std::vector<std::string> Position(const TCursorInfo& Info) {
    return {Info.Bookmark, std::string(1, Info.BOF ? '\1' : '\0'),
            std::string(1, Info.EOF_ ? '\1' : '\0')};
  }
  // Request items: the handle, then the rest.
  static std::vector<std::string> With(std::vector<std::string> Head,
                                       const std::vector<std::string>& Tail) {
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
  }

  // Appends the rows through the client's cursor; the last reply's info.
  TCursorInfo Append(TMainClient& Client, std::uint32_t Cursor, std::uint16_t RecordSize,
                     TCursorInfo Info, const std::vector<std::pair<std::string, int>>& Rows) {
    for (const auto& [Name, Count] : Rows) {
      std::vector<std::string> Reply;
      const std::uint16_t Code =
          Client.Request(REQUEST_APPENDRECORD,
                         With(With({TMainClient::I(Cursor)}, Position(Info)),
                              {TaskRecord(RecordSize, Name, Count), TMainClient::I<std::uint8_t>(1),
                               TMainClient::I<std::int32_t>(0)}),
                         &Reply);
      EXPECT_EQ(Code, 0) << Name;
      Info = ReadInfo(Reply, 0);
    }
    return Info;
  }
};

}  // namespace vorlex::testing

/*
 * Creates tables by running SQL in a short-lived local engine session, and writes and reads a
 * server's table through a remote cursor. The writer opens its cursor when it is built and closes
 * it when it is destroyed, while its database is still there. Rows travel as record images: fields
 * are put into or taken out of a byte buffer that the cursor reads or fills.
 */
#include "tests/engine/components/remote_writer.h"

#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {

namespace {

// Fields are numbered from 1 in the order of the table's columns.
constexpr std::uint16_t IdField = 1;
constexpr std::uint16_t NameField = 2;

}  // namespace

void RunLocalSql(const std::string& Path, const std::string& Text) {
  TDataEngine& Engine = *InstalledDataEngine();
  TDataSession* Session = nullptr;
  Engine.StartDataSession(Session);
  {
    TDataDirectory Directory(Session, "Local", Path + "/");
    TQueryStatement Statement(&Directory);
    Statement.PrepareStatement(Text, 1, 1);
    std::string Plan;
    Statement.ExecuteStatement({}, {}, Plan);
  }
  Engine.CloseDataSession(Session);
}

TRemoteWriter::TRemoteWriter(std::int32_t Port, const std::string& User,
                             const std::string& Password, const std::string& Database,
                             const std::string& Table)
    : FRemote(Port, User, Password, Database) {
  FCursor = std::make_unique<TDataCursor>(FRemote.Handle(), false);
  FCursor->SetTableName(Table);
  FCursor->OpenCursor();
}

TRemoteWriter::~TRemoteWriter() {
  FCursor->CloseCursor(false);
}

int TRemoteWriter::Append(std::int32_t Id, const std::string& Name) {
  std::vector<std::uint8_t> Image(FCursor->GetRecordSize());
  FCursor->PutField(IdField, Image.data(), &Id, false, false);
  FCursor->PutField(NameField, Image.data(), Name.c_str(), false, false);
  return ErrorCodeOf([&] { FCursor->AppendRecord(Image.data()); });
}

int TRemoteWriter::RenameFirst(const std::string& Name) {
  std::vector<std::uint8_t> Image(FCursor->GetRecordSize());
  FCursor->SetToBegin();
  FCursor->GetNextRecord(Image.data());
  FCursor->GetCurrentRecord(Image.data(), true);
  // The image holds the row as just read, so changing the name alone sends the id back unchanged.
  FCursor->PutField(NameField, Image.data(), Name.c_str(), false, false);
  return ErrorCodeOf([&] { FCursor->ModifyRecord(Image.data()); });
}

std::vector<std::string> TRemoteWriter::Rows() {
  std::vector<std::string> Result;
  std::vector<std::uint8_t> Image(FCursor->GetRecordSize());
  FCursor->SetToBegin();
  while (FCursor->GetNextRecord(Image.data()) == 0) {
    std::int32_t Id = 0;
    // Room for the 20 characters of the column and a closing zero.
    char Name[32] = {};
    bool IdNull = false;
    bool NameNull = false;
    FCursor->GetField(IdField, Image.data(), &Id, IdNull);
    FCursor->GetField(NameField, Image.data(), Name, NameNull);
    Result.push_back(std::to_string(Id) + "|" + (NameNull ? "<null>" : Name));
  }
  return Result;
}

}  // namespace vorlex::testing

// Compressed remote sessions against a server engine of the components in a
// process of its own on loopback ports: at every level a session reads the
// rows, memos included, that a local table (and so an uncompressed session)
// reads, in one reply larger than the buffers a session keeps, and what it
// posts arrives whole. Both ends keep one compressor and
// one decompressor per connection for all its frames, small and large, so
// this is where a stale compressor state would show.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/components/session/vorlex_database.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/components/table/vorlex_table.h"
#include "tests/engine/components/query/far_database.h"
#include "tests/engine/components/query/query_fixture.h"
#include "tests/support/loopback/server_process.h"

namespace vorlex::testing {
namespace {

constexpr const char* PackedUser = "Zed";
constexpr const char* PackedUserPassword = "zed secret";
constexpr int NoteRows = 120;

// Memos of every size a frame meets: none, a few bytes, a few kilobytes of
// text, incompressible kilobytes, and one beyond the kept frame buffers.
std::string NoteOf(int Id) {
  std::mt19937 Random(static_cast<unsigned>(Id));
  switch (Id % 5) {
    case 0:
      return "";
    case 1:
      return "note " + std::to_string(Id);
    case 2: {
      std::string Text;
      while (Text.size() < 3000) Text += "worked on task " + std::to_string(Random() % 50) + "; ";
      return Text;
    }
    case 3: {
      std::string Noise(20000, ' ');
      for (char& C : Noise) C = static_cast<char>('!' + Random() % 90);
      return Noise;
    }
    default:
      return Id == 4 ? std::string(200000, 'z') + "end" : "short " + std::to_string(Id);
  }
}

class RemoteCompressionTest : public QueryTest {
 public:
  void SetUp() override {
    std::filesystem::create_directories(Work);
    Server = std::make_unique<TServerProcess>(TServedDatabase{
        .User = PackedUser, .Password = PackedUserPassword, .Name = "Work", .Folder = Work});
    ASSERT_GT(Server->MainPort(), 0);
    QueryTest::SetUp();
    // Records of about 600 bytes: a reply of all the rows is beyond the
    // 64 KiB a session's buffers keep, and the cursor keeps it whole.
    Exec(
        "CREATE TABLE Notes (id INTEGER, name VARCHAR(30), body VARCHAR(500), note MEMO, "
        "PRIMARY KEY (id))");
    TVORLEXTable Notes(nullptr);
    Notes.SetDatabaseName("Main");
    Notes.SetTableName("Notes");
    Notes.Open();
    for (int Id = 1; Id <= NoteRows; ++Id) Append(Notes, Id);
    Notes.Close();
    Database->Close();
    CopyTableFiles(Directory.Path(), {"Notes"}, Work);
    Database->Open();
  }
  void TearDown() override {
    Far.reset();
    QueryTest::TearDown();
    if (Server) {
      EXPECT_TRUE(Server->Stop());
    }
  }

  static void Append(TVORLEXTable& Notes, int Id) {
    Notes.Append();
    Notes.FieldByName("id")->SetAsInteger(Id);
    Notes.FieldByName("name")->SetAsString("task " + std::to_string(Id * 7 % 31));
    Notes.FieldByName("body")->SetAsString(
        std::string(static_cast<std::size_t>(Id * 37 % 480), 'b') + std::to_string(Id));
    const std::string Note = NoteOf(Id);
    if (!Note.empty()) Notes.FieldByName("note")->SetAsString(Note);
    Notes.Post();
  }

  // A new session compressing at Level, with the server's "Work" as its
  // database; the session before it ends first.
  void Connect(std::uint8_t Level) {
    Far.reset();
    if (Remote != nullptr) Remote->Close();
    const std::string Name = "Packed" + std::to_string(++Sessions);
    Far = OpenFarDatabase({.SessionName = Name,
                           .Port = Server->MainPort(),
                           .User = PackedUser,
                           .Password = PackedUserPassword,
                           .Compression = Level},
                          &Remote);
  }
  std::unique_ptr<TVORLEXTable> Table(const std::string& SessionName,
                                      const std::string& DatabaseName) {
    auto Notes = std::make_unique<TVORLEXTable>(nullptr);
    Notes->SetSessionName(SessionName);
    Notes->SetDatabaseName(DatabaseName);
    Notes->SetTableName("Notes");
    return Notes;
  }

  const std::string Work = Directory.Path() + "/work";
  std::unique_ptr<TServerProcess> Server;
  TVORLEXSession* Remote = nullptr;
  int Sessions = 0;
  std::unique_ptr<TVORLEXDatabase> Far;
};

TEST_F(RemoteCompressionTest, EveryLevelReadsAndPostsTheRowsAnUncompressedSessionDoes) {
  std::vector<std::string> Want;
  {
    std::unique_ptr<TVORLEXTable> Local = Table("Default", "Main");
    Local->Open();
    Want = Rows(*Local);
  }
  ASSERT_EQ(Want.size(), std::size_t{NoteRows});
  // Level 0 first and last: the plain session reads what the local table
  // reads, and at the end what every compressed one posted.
  int Posted = 0;
  for (const int Level : {0, 1, 6, 9, 0}) {
    SCOPED_TRACE(::testing::Message() << "level " << Level);
    Connect(static_cast<std::uint8_t>(Level));
    std::unique_ptr<TVORLEXTable> Notes = Table(Far->GetSessionName(), Far->GetDatabaseName());
    Notes->SetRemoteReadSize(NoteRows);
    Notes->Open();
    ASSERT_EQ(Rows(*Notes), Want);
    // A post at this level, in requests compressed at the session's level:
    // a new row with kilobytes of text or of noise as its memo.
    const int Id = 1002 + 5 * Posted + Posted % 2;
    ++Posted;
    Append(*Notes, Id);
    {
      std::unique_ptr<TVORLEXTable> Local = Table("Default", "Main");
      Local->Open();
      Append(*Local, Id);
      Want = Rows(*Local);
    }
    // Read back through the same session, from the server's table.
    Notes->Close();
    Notes->Open();
    EXPECT_EQ(Rows(*Notes), Want);
  }
}

}  // namespace
}  // namespace vorlex::testing

// Encrypted tables: which session password opens them, asking the password
// callback, and the digest stored in the data header.
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/storage/table/table_fixture.h"

namespace vorlex::testing {
namespace {

TEST_F(TableTest, EncryptedTableOpensWithTheMatchingSessionPassword) {
  CreateClosed("enc", {.Encrypted = true, .Password = "Secret"});
  {
    TDataTable* Table = OpenDatabase().NewTable("enc");
    Table->SetExclusive(true);
    // The password must be in the session before the open, which looks for a match there.
    Table->GetDirectory()->AddPassword("Secret");
    Table->OpenTable();
    EXPECT_TRUE(Table->GetEncrypted());
    EXPECT_EQ(Table->GetPassword(), "Secret");
    EXPECT_NE(Table->CipherContext(), nullptr);
    // All four bytes of this ID are equal, so the search for it in the file works whatever the
    // byte order.
    AddRecord(*Table, 0x5A5A5A5A);
    Table->CloseTable();
  }
  // The record image is enciphered on disk.
  const std::string Bytes = ReadText(FileOf("enc.dat"));
  EXPECT_EQ(Bytes.find("\x5A\x5A\x5A\x5A"), std::string::npos);

  TTestDirectory& Db = OpenDatabase();
  Db.AddPassword("other");
  Db.AddPassword("Secret");
  TDataTable* Table = Db.NewTable("enc");
  Table->OpenTable();
  // The first session password does not fit and the second does; as long as one matches, the
  // callback is not asked.
  EXPECT_EQ(Db.PasswordQuestions, 0);
  TRecord* Record = nullptr;
  ASSERT_TRUE(Table->GetRecord(nullptr, 1, false, ReadNoDirection, Record));
  EXPECT_EQ(Record->Bytes()[IDOffset + 1], 0x5A);
  Table->PutRecord(Record);
  Table->ReadUnlockTable();
}

TEST_F(TableTest, PasswordCallbackIsAskedUntilItGivesUp) {
  CreateClosed("enc", {.Encrypted = true, .Password = "Secret"});
  struct {
    const char* What;
    // Returns true to have the session passwords tried again and false to give up. It receives the
    // directory so that it can add a password first.
    std::function<bool(TTestDirectory&)> Callback;
    int Code;
    int Questions;
  } Cases[] = {
      {"no callback", nullptr, VORLEX_NOTSUFFTABLERIGHTS, 1},
      {"gives up at once", [](TTestDirectory&) { return false; }, VORLEX_NOTSUFFTABLERIGHTS, 1},
      {"wrong, then right",
       [](TTestDirectory& Db) {
         // The question is counted before the callback runs: it sees 1 and adds "wrong", then sees
         // 2 and adds "Secret", which opens the table after two questions.
         Db.AddPassword(Db.PasswordQuestions == 1 ? "wrong" : "Secret");
         return true;
       },
       0, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestDirectory& Db = OpenDatabase();
    Db.PasswordCallback = C.Callback;
    TDataTable* Table = Db.NewTable("enc");
    EXPECT_EQ(ErrorCodeOf([&] { Table->OpenTable(); }), C.Code);
    // A question is counted even when no callback is set, hence the 1 in the first case.
    EXPECT_EQ(Db.PasswordQuestions, C.Questions);
    EXPECT_EQ(Table->GetIsOpen(), C.Code == 0);
    EXPECT_EQ(Table->GetUseCount(), C.Code == 0 ? 1 : 0);
  }
}

TEST_F(TableTest, StoredDigestIsThePasswordDigestUnderItsOwnKey) {
  TTestDirectory& Db = OpenDatabase();
  TDataTable* Table = Db.NewTable("enc");
  Create(*Table, {.Encrypted = true, .Password = "Secret"});
  ASSERT_EQ(Db.Passwords.size(), 1u) << "creating adds the password to the session";
  TDataHeader Header;
  Table->GetDataHeader(Header);
  TDataPassword Check(nullptr);
  Check.Initialize("Secret");
  // Check is built from the password alone. CompareDigest accepts the stored digest although its
  // bytes differ from Check.Digest, so the two must not be compared directly.
  EXPECT_TRUE(Check.CompareDigest(Header.PasswordDigest));
  EXPECT_NE(Header.PasswordDigest, Check.Digest) << "stored enciphered";

  // Changing the header to no encryption stores zeros; a password the
  // session does not know is refused.
  Table->UpdateDataHeader(0, 1, 2, false, "", "Plain", 1024, 512, 0);
  Table->GetDataHeader(Header);
  EXPECT_EQ(Header.PasswordDigest, TMD5Digest{});
  // Only "Secret" was added to this session, so a header naming another password is refused.
  EXPECT_EQ(
      ErrorCodeOf([&] { Table->UpdateDataHeader(0, 1, 2, true, "unknown", "", 1024, 512, 0); }),
      VORLEX_NOTSUFFTABLERIGHTS);
}

}  // namespace
}  // namespace vorlex::testing

// The session's table passwords: one active object per text, objects reused
// after deletion (tables keep using their cipher), and the lookup by the
// enciphered digest that an encrypted table stores.
#include <cstring>

#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/engine/data_engine.h"
#include "tests/engine/storage/session/session_fixture.h"

namespace vorlex::testing {
namespace {

using PasswordTest = SessionTest;

// Copies only the texts, in list order, so a test can compare a whole list at once.
std::vector<std::string> Texts(const std::vector<std::unique_ptr<TDataPassword>>& List) {
  std::vector<std::string> Result;
  for (const auto& Object : List) Result.push_back(Object->Password);
  return Result;
}

// The digest of Text enciphered with its own key, as a table header holds it.
TMD5Digest StoredDigest(const std::string& Text) {
  TDataPassword Key(nullptr);
  Key.Initialize(Text);
  // A copy, because the encryption works in place and would otherwise overwrite the key's own
  // digest.
  TMD5Digest Stored = Key.Digest;
  DataEngine().Encrypt(Key.Cipher, reinterpret_cast<char*>(Stored.data()),
                       static_cast<int>(Stored.size()));
  return Stored;
}

// Deleting moves the object to the recycled list instead of freeing it, and adding the same text
// moves it back. The object and cipher pointers must be unchanged, since tables may still be using
// that cipher.
TEST_F(PasswordTest, SameTextStaysOneObjectAndIsReusedAfterDeletion) {
  Session->AddPassword("alpha");
  TDataPassword* First = Session->GetDataPassword("alpha");
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Session, Session);
  void* Cipher = First->Cipher;
  Session->AddPassword("alpha");
  // Adding a text that is already active makes no second entry.
  EXPECT_EQ(Texts(Session->ActivePasswords), std::vector<std::string>{"alpha"});

  Session->DeletePassword("alpha");
  EXPECT_FALSE(Session->CheckForPassword("alpha"));
  EXPECT_EQ(Texts(Session->RecycledPasswords), std::vector<std::string>{"alpha"});

  Session->AddPassword("alpha");
  EXPECT_EQ(Session->GetDataPassword("alpha"), First);
  EXPECT_EQ(First->Cipher, Cipher);
  EXPECT_TRUE(Session->RecycledPasswords.empty());
}

// Deleting "secret" leaves "Secret" active, and the two spellings can be active side by side.
TEST_F(PasswordTest, TextsAreComparedWithCase) {
  Session->AddPassword("Secret");
  Session->DeletePassword("secret");
  EXPECT_TRUE(Session->CheckForPassword("Secret"));
  EXPECT_FALSE(Session->CheckForPassword("SECRET"));
  Session->AddPassword("secret");
  EXPECT_EQ(Texts(Session->ActivePasswords), (std::vector<std::string>{"Secret", "secret"}));
}

// An empty text creates no object, and deleting a text that was never added puts nothing in the
// recycled list.
TEST_F(PasswordTest, EmptyPasswordAndUnknownDeletionDoNothing) {
  Session->AddPassword("");
  Session->DeletePassword("never given");
  Session->DeleteAllPasswords();
  EXPECT_TRUE(Session->ActivePasswords.empty());
  EXPECT_TRUE(Session->RecycledPasswords.empty());
}

TEST_F(PasswordTest, DeleteAllRecyclesLastFirstAndStackTakesTheFirstMatch) {
  for (const char* Text : {"one", "two", "three"}) Session->AddPassword(Text);
  Session->DeleteAllPasswords();
  EXPECT_TRUE(Session->ActivePasswords.empty());
  // The texts were added as one, two, three; deleting from the end of the active list recycles
  // them in the reverse order.
  EXPECT_EQ(Texts(Session->RecycledPasswords), (std::vector<std::string>{"three", "two", "one"}));

  // The call takes the object out of the recycled list and hands it to the caller, who then has to
  // free it; hence the unique_ptr. A second call for the same text finds nothing.
  std::unique_ptr<TDataPassword> Two(Session->GetStackPassword("two"));
  ASSERT_NE(Two, nullptr);
  EXPECT_EQ(Two->Password, "two");
  EXPECT_EQ(Texts(Session->RecycledPasswords), (std::vector<std::string>{"three", "one"}));
  EXPECT_EQ(Session->GetStackPassword("two"), nullptr);

  Session->FreeAllPasswords();
  EXPECT_TRUE(Session->RecycledPasswords.empty());
}

// A 300-character text is stored as its first 255. Lookup, deletion and adding again must cut
// their argument in the same way, or the full text would never match the stored one.
TEST_F(PasswordTest, LongPasswordIsKeptAsAShortString) {
  const std::string Long(300, 'k');
  Session->AddPassword(Long);
  ASSERT_EQ(Session->ActivePasswords.size(), 1u);
  EXPECT_EQ(Session->ActivePasswords[0]->Password, Long.substr(0, 255));
  // The caller's own long text still finds, removes and brings back the
  // object made from it.
  TDataPassword* Object = Session->GetDataPassword(Long);
  EXPECT_EQ(Object, Session->ActivePasswords[0].get());
  Session->DeletePassword(Long);
  EXPECT_FALSE(Session->CheckForPassword(Long));
  ASSERT_EQ(Session->RecycledPasswords.size(), 1u);
  Session->AddPassword(Long);
  EXPECT_EQ(Session->GetDataPassword(Long), Object);
}

TEST_F(PasswordTest, DigestFindsTheFirstActivePasswordThatDeciphersIt) {
  Session->AddPassword("wrong");
  Session->AddPassword("right");
  // "wrong" comes first in the list but does not decipher the digest, so the search has to go on
  // to the second password.
  EXPECT_EQ(Session->CheckForDigest(StoredDigest("right")), Session->GetDataPassword("right"));
  EXPECT_EQ(Session->CheckForDigest(StoredDigest("absent")), nullptr);

  // A recycled password no longer opens tables.
  Session->DeletePassword("right");
  EXPECT_EQ(Session->CheckForDigest(StoredDigest("right")), nullptr);
}

// Each call becomes one request, and the active list stays empty because the server holds the
// passwords.
TEST_F(PasswordTest, RemoteSessionAsksTheServerAndKeepsNoLocalObjects) {
  GoRemote(true);
  Session->AddPassword("alpha");
  Session->DeletePassword("alpha");
  Session->DeleteAllPasswords();
  EXPECT_EQ(Remote.Calls, (std::vector<std::string>{"addpassword:alpha", "delpassword:alpha",
                                                    "delallpasswords"}));
  EXPECT_TRUE(Session->ActivePasswords.empty());

  Remote.FailOn = {"addpassword"};
  // A refusal by the server is passed on to the caller with its error code.
  EXPECT_EQ(ErrorCodeOf([&] { Session->AddPassword("beta"); }), 11288);
}

}  // namespace
}  // namespace vorlex::testing

#include "engine/foundation/crypto/data_password.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/foundation/crypto/engine_cipher.h"

namespace vorlex {
namespace {

// What a table header stores: the password's digest enciphered with the key
// made from that digest.
TMD5Digest StoredDigestFor(const std::string& Password) {
  TDataPassword Owner(nullptr);
  Owner.Initialize(Password);
  TMD5Digest Stored = Owner.Digest;
  Encrypt(Owner.Cipher, reinterpret_cast<char*>(Stored.data()), 16);
  return Stored;
}

TEST(DataPasswordTest, InitializeDigestsAndKeys) {
  TDataPassword Password(nullptr);
  EXPECT_EQ(Password.Cipher, nullptr);
  EXPECT_FALSE(Password.CompareDigest(StoredDigestFor("x"))) << "no key yet";

  Password.Initialize("Geheim");
  EXPECT_EQ(MD5DigestToString(Password.Digest), MD5DigestToString(MD5String("Geheim")));
  EXPECT_EQ(Password.CipherSize, 4184);
  EXPECT_TRUE(Password.ComparePassword("Geheim"));
  EXPECT_FALSE(Password.ComparePassword("geheim"));

  EXPECT_TRUE(Password.CompareDigest(StoredDigestFor("Geheim")));
  EXPECT_FALSE(Password.CompareDigest(StoredDigestFor("geheim")));
  EXPECT_FALSE(Password.CompareDigest(Password.Digest)) << "stored digests are enciphered";
  // Checking does not disturb the context: a second check answers the same.
  EXPECT_TRUE(Password.CompareDigest(StoredDigestFor("Geheim")));

  // A second Initialize replaces the key (the sanitizer checks the old one
  // is freed).
  Password.Initialize("other");
  EXPECT_TRUE(Password.CompareDigest(StoredDigestFor("other")));
}

TEST(DataPasswordTest, CopyOwnsItsContextAndOutlivesItsSource) {
  auto Source = std::make_unique<TDataPassword>(nullptr);
  Source->Initialize("shared");
  TDataPassword Copy(nullptr);
  Copy.Copy(Source.get());
  EXPECT_EQ(Copy.Password, "shared");
  EXPECT_EQ(Copy.Digest, Source->Digest);
  EXPECT_NE(Copy.Cipher, Source->Cipher);
  EXPECT_GT(Copy.CipherSize, 0);

  const TMD5Digest Stored = StoredDigestFor("shared");
  Source.reset();
  EXPECT_TRUE(Copy.CompareDigest(Stored));

  // And the other order: freeing the copy leaves the source intact.
  TDataPassword Source2(nullptr);
  Source2.Initialize("shared");
  {
    TDataPassword Copy2(nullptr);
    Copy2.Copy(&Source2);
  }
  EXPECT_TRUE(Source2.CompareDigest(Stored));
}

}  // namespace
}  // namespace vorlex

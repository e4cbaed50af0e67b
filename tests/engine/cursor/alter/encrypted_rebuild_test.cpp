// Rebuilding an encrypted table writes the new files enciphered under the
// table's (new) password: nothing of the records is left in the clear, and
// the rebuilt table opens with that password and only with it. A password
// the session did not hold is lent to it for the rebuild only.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/cursor/alter/alter_fixture.h"

namespace vorlex::testing {
namespace {

class EncryptedRebuildTest : public AlterTest {
 protected:
  // Items under Password (empty: not encrypted) with values to look for.
  void FillItems(const std::string& Password) {
    TCreateTableRequest Request;
    Request.Table.Encrypted = !Password.empty();
    Request.Table.Password = Password;
    CreateItems("Items", Request);
    TDataCursor& Writer = OpenWriter();
    for (int i = 1; i <= 8; ++i) Append(Writer, {i, "Needle" + std::to_string(i), Memo});
    Writer.CloseCursor(false);
  }

  // Whether a file of Items holds Text as it stands.
  bool InTheClear(const std::string& Text) const {
    for (const std::vector<char>& File : TableFiles())
      if (std::search(File.begin(), File.end(), Text.begin(), Text.end()) != File.end())
        return true;
    return false;
  }

  // The error code of opening Items (0 when it opens).
  int OpenError() {
    return ErrorCodeOf([&] {
      TDataCursor& Cursor = NewCursor();
      Cursor.OpenCursor();
      Cursor.CloseCursor(false);
    });
  }

  const std::string Memo = std::string(300, 'q') + "MemoNeedle";
};

TEST_F(EncryptedRebuildTest, ARebuiltTableIsEncipheredUnderItsPassword) {
  struct TCase {
    const char* What;
    std::string Before;  // the table's password before ("" not encrypted)
    std::string After;   // its password afterwards
    std::function<void()> Rebuild;
  };
  const auto AlterTo = [this](const std::string& Password) {
    return [this, Password] {
      TItemsStructure Structure;
      Structure.Fields[fName - 1].Size = 20;  // a table rebuild
      TAlterTableRequest Request = SameSettings();
      Request.Table.Encrypted = true;
      Request.Table.Password = Password;
      Alter(Structure, Request);
    };
  };
  const TCase Cases[] = {
      {"optimised", "secret", "secret", [this] { TTableCopy(Closed()).OptimizeTable({}); }},
      {"altered, same password", "secret", "secret", AlterTo("secret")},
      {"altered to another password", "secret", "other", AlterTo("other")},
      {"altered from plain to encrypted", "", "fresh", AlterTo("fresh")},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    Cursors.clear();
    if (Database->DataTableExists("Items", false, false)) Database->DeleteDataTable("Items");
    Session->DeleteAllPasswords();
    FillItems(Case.Before);
    const std::vector<TItemRow> Before = WithoutHashes(Rows());
    const bool Held = Session->CheckForPassword(Case.After);
    Case.Rebuild();
    Cursors.clear();

    EXPECT_FALSE(InTheClear("Needle3"));
    EXPECT_FALSE(InTheClear("MemoNeedle"));
    EXPECT_EQ(Session->CheckForPassword(Case.After), Held)
        << "a password the session did not hold is not left with it";
    Session->DeleteAllPasswords();
    EXPECT_EQ(OpenError(), VORLEX_NOTSUFFTABLERIGHTS);
    Session->AddPassword(Case.After + "x");
    EXPECT_EQ(OpenError(), VORLEX_NOTSUFFTABLERIGHTS);
    Session->AddPassword(Case.After);
    EXPECT_EQ(OpenError(), 0);
    EXPECT_EQ(WithoutHashes(Rows()), Before);
    EXPECT_TRUE(Sound());
  }
}

}  // namespace
}  // namespace vorlex::testing

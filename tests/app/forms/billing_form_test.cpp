// The billing-code form: the three required fields in one warning, a rate
// that must be more than zero and a number, searches on the code, and the
// delete that leaves codes projects still use.

#include "app/forms/rates/billing_form.h"
#include <cerrno>
#include <filesystem>
#include "engine/foundation/os/files/failure_injection.h"

#include "app/data/data_module.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"
#include "tests/app/forms/forms_fixture.h"

namespace vorlex::testing {
namespace {

// Each test drives a real form built on the started program's data module; Dialogs records the
// messages and gives the answers, so no box waits for a user.
class BillingFormTest : public FormsTest {
 public:
  void SetUp() override {
    FormsTest::SetUp();
    Start();
    Form = std::make_unique<TBillingCodes>(Program->DM(), Dialogs);
  }
  void TearDown() override {
    // A form still editing is destroyed without close(), so a test that stops halfway adds no
    // further message. The form goes before the base tears down, as it was built from that
    // program's data module.
    if (Form->isVisible() && !Form->Editing()) Form->close();
    Form.reset();
    FormsTest::TearDown();
  }
  void Fill(const QString& Code, const QString& Desc, const QString& Rate) {
    Type(Form->BillingCodeDBEdit(), Code);
    Type(Form->TitleDBEdit(), Desc);
    Type(Form->RateDBEdit(), Rate);
  }

  std::unique_ptr<TBillingCodes> Form;
};

TEST_F(BillingFormTest, EveryFieldIsCheckedAndTheRateMustBeAboveZero) {
  Form->show();
  EXPECT_EQ(Form->windowTitle(), "Billing Codes");
  Press(Form->AddBtn());
  // One Save on an empty new record must name all three fields together, not stop at the first.
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(),
            "W:The following fields need correcting:\n\n - Billing Code (required field)\n - "
            "Description must be entered (required field)\n - Rate must be entered (required "
            "field)");
  Fill("STD", "Standard", "0");
  SaveScreen(Form.get(), "billing-edit.png");
  Press(Form->SaveBtn());
  // A rate of "0" is filled in, yet gets the same "required field" text as an empty one; the other
  // two fields are no longer listed.
  EXPECT_EQ(LastMessage(),
            "W:The following fields need correcting:\n\n - Rate must be entered (required field)");
  SaveScreen(Form.get(), "billing-validation.png");
  EXPECT_TRUE(Form->Editing());

  // Letters never reach the rate: the text stays as it was.
  Type(Form->RateDBEdit(), "abc");
  EXPECT_EQ(Form->RateDBEdit()->text(), "0");
  Type(Form->RateDBEdit(), "0.01");
  Press(Form->SaveBtn());
  // LastMessage also empties the record, so "(none)" means this Save raised nothing, not even the
  // earlier warning.
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_FALSE(Form->Editing());
  EXPECT_EQ(Column("SELECT * FROM billing", "perhour"), std::vector<std::string>{"0.01"});

  Press(Form->AddBtn());
  Fill("PRO", "Professional", "45.00");
  Press(Form->SaveBtn());
  // Ordered by ID so the first row stays first. The typed "45.00" reads back as "45": trailing
  // zeros are not kept.
  EXPECT_EQ(Column("SELECT * FROM billing ORDER BY billingID", "perhour"),
            (std::vector<std::string>{"0.01", "45"}));
  SaveScreen(Form.get(), "billing-browse.png");
}

TEST_F(BillingFormTest, AnEngineFailureShowsItsMessageAndTheFormStaysEditing) {
  Form->show();
  Press(Form->AddBtn());
  Fill("STD", "Standard", "45");
  {
    // The failure is confined to this block, because the second Save below has to reach the disk.
    OSFailureInjection::Scope Disarm;
    OSFailureInjection::Arm("OSFileWrite", 1, ENOSPC, OSFailureInjection::Always);
    Press(Form->SaveBtn());
  }
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  // Finding "W:" at position 0 proves a warning; the size check after it proves that some text
  // follows the prefix. The wording itself is left open.
  EXPECT_EQ(Dialogs.Messages[0].rfind("W:", 0), 0u);
  EXPECT_GT(Dialogs.Messages[0].size(), 2u);
  EXPECT_TRUE(Form->Editing());
  Dialogs.Messages.clear();
  // Nothing is typed again: the values from Fill must have survived the failed Save.
  Press(Form->SaveBtn());
  EXPECT_TRUE(Dialogs.Messages.empty());
  EXPECT_FALSE(Form->Editing());
  EXPECT_EQ(Column("SELECT * FROM billing", "billingcode"), std::vector<std::string>{"STD"});
}

// The form shown while the rates' table file is read-only refuses to add;
// once the file is writable again, the form shown again adds and saves
// (its query does not stay read-only).
TEST_F(BillingFormTest, ATableMadeWritableAgainIsWrittenTheNextTime) {
  const std::string File = Folder() + "data/billing.dat";
  // Read before the change, since the next call replaces the whole permission set and these bits
  // are put back later.
  const std::filesystem::perms Mended = std::filesystem::status(File).permissions();
  std::filesystem::permissions(File, std::filesystem::perms::owner_read);
  Form->show();
  Press(Form->AddBtn());
  EXPECT_EQ(LastMessage(), "W:BillingQuery: Cannot modify a read-only dataset");
  EXPECT_FALSE(Form->Editing());
  // The form is closed and shown again because reopening is what must pick up the restored
  // permissions.
  Form->close();
  std::filesystem::permissions(File, Mended);
  Form->show();
  Press(Form->AddBtn());
  Fill("STD", "Standard", "45");
  Press(Form->SaveBtn());
  EXPECT_EQ(LastMessage(), "(none)");
  EXPECT_EQ(Column("SELECT * FROM billing", "billingcode"), std::vector<std::string>{"STD"});
}

TEST_F(BillingFormTest, SearchesOnTheCodeInAnyCaseWithApostrophes) {
  Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', 'a', 1)");
  // The doubled apostrophe is SQL's escape, so the stored code is O'T.
  Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('O''T', 'b', 2)");
  Form->show();
  const auto& Model = Form->BillingDBGrid()->Model();
  Type(Form->SearchEdit(), "st");
  ASSERT_EQ(Model.rowCount(), 1);
  EXPECT_EQ(Model.data(Model.index(0, 0)).toString(), "STD");
  Type(Form->SearchEdit(), "o'");
  ASSERT_EQ(Model.rowCount(), 1);
  EXPECT_EQ(Model.data(Model.index(0, 0)).toString(), "O'T");
  // No code begins with "x", and then both rows are shown rather than an empty list.
  Type(Form->SearchEdit(), "x");
  EXPECT_EQ(Model.rowCount(), 2);
}

TEST_F(BillingFormTest, ACodeProjectsUseIsNotDeletedAndAnUnusedOneIs) {
  Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('STD', 'a', 1)");
  Exec("INSERT INTO billing (billingcode, billingdesc, perhour) VALUES ('OLD', 'b', 2)");
  AddProject("One", 1, 1);
  AddProject("Two", 1, 2);
  Form->show();
  Form->BillingDBGrid()->SelectRow(0);
  Press(Form->DeleteBtn());
  // A code in use is refused with a warning that counts its projects; the "C:" question is not
  // reached.
  EXPECT_EQ(LastMessage(),
            "W:Billing STD is the default rate of 2 projects.\n\nChoose another rate for them "
            "before deleting it.");
  Form->BillingDBGrid()->SelectRow(1);
  Dialogs.Answer = false;
  Press(Form->DeleteBtn());
  EXPECT_EQ(LastMessage(), "C:Delete Billing: OLD\n\nClick YES to DELETE the Billing.");
  Dialogs.Answer = true;
  // The row is not selected again: after No, OLD must still be the current row for this press to
  // delete it.
  Press(Form->DeleteBtn());
  EXPECT_EQ(Column("SELECT * FROM billing", "billingcode"), std::vector<std::string>{"STD"});
}

}  // namespace
}  // namespace vorlex::testing

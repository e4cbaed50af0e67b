/*
 * Maintains the project table through one live query: the grid, the editors and the delete code
 * all work on that query's current row. The status filter replaces the query's SQL, and three
 * further queries feed the lookup boxes. Edit and Add go through BeginChange, and Save validates
 * the row before PostChange. Deletion runs in its own transaction, because it covers a second
 * table. The queries are opened when the form is shown and closed with it, before the main window
 * is refreshed.
 */
#include "app/forms/projects/project_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/data/data_module.h"
#include "app/data/short_query.h"
#include "app/forms/common/main_window_refresh.h"
#include "app/main/main_window.h"
#include "engine/components/engine/vorlex_engine.h"
#include "engine/foundation/os/os_clock.h"
#include "engine/foundation/os/os_text.h"
#include "platform/data/field.h"
#include "platform/dataqt/db_date_spin.h"
#include "platform/dataqt/db_edit.h"
#include "platform/dataqt/db_grid.h"
#include "platform/dataqt/db_lookup_combo.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {
namespace {

// The index is the position in the filter box, so this order must match the addItems call in the
// constructor. The first four entries select status index + 1: "Invoiced projects" is item 2 and
// reads status 3. The last entry has no condition.
const char* const StatusSQL[5] = {
    "SELECT * FROM project WHERE status = 1", "SELECT * FROM project WHERE status = 2",
    "SELECT * FROM project WHERE status = 3", "SELECT * FROM project WHERE status = 4",
    "SELECT * FROM project"};

// Closes the query before replacing its text. A filter set on the query is not touched here, which
// is why FormShow clears it separately.
void Reopen(TVORLEXQuery& Query, const char* SQL) {
  Query.Close();
  Query.SQL().Clear();
  Query.SQL().Add(SQL);
  Query.Open();
}

}  // namespace

TProject::TProject(TDM& DM, TMain& Main, TDialogs& Dialogs, QWidget* Parent)
    : TMaintenanceForm(DM.ProjectQuery(), Dialogs, Parent), FDM(DM), FMain(Main) {
  setWindowTitle("Project Maintenance");
  setObjectName("Project");
  // The search field, the buttons and their rows are used further down, so this call comes before
  // the layouts and connections.
  MakeCommonControls("Project Search", true);
  TDataSource* Source = &DM.ProjectSource();

  FProjectDBGrid = new TDBGrid(this);
  FProjectDBGrid->SetColumns({{"projectID", "ID"}, {"title", "Title"}});
  FProjectDBGrid->SetDataSource(Source);
  FTitleDBEdit = new TDBEdit(this);
  FTitleDBEdit->SetDataSource(Source);
  FTitleDBEdit->SetDataField("title");
  // Builds a box bound in two directions: Field is the project column that receives the choice,
  // while List supplies the rows, Key the stored value and Shown the visible columns. Several
  // visible columns are separated by semicolons, as in "clientname;contactname".
  auto MakeLookup = [&](const char* Field, TDataSource* List, const char* Key, const char* Shown) {
    auto* Box = new TDBLookupComboBox(this);
    Box->SetDataSource(Source);
    Box->SetDataField(Field);
    Box->SetListSource(List);
    Box->SetKeyField(Key);
    Box->SetListField(Shown);
    return Box;
  };
  FClientBox = MakeLookup("clientID", &DM.ClientSource(), "clientID", "clientname;contactname");
  FRateBox =
      MakeLookup("billingID", &DM.BillingSource(), "billingID", "billingcode;billingdesc;perhour");
  FStatusBox = MakeLookup("status", &DM.ProjectStatusSource(), "statusID", "statusdesc");
  FCreated = new TDBDateEdit(this);
  FCreated->SetDataSource(Source);
  FCreated->SetDataField("created");
  FDetailsDBMemo = new TDBMemo(this);
  FDetailsDBMemo->SetDataSource(Source);
  FDetailsDBMemo->SetDataField("details");
  FFilterComboBox = new QComboBox(this);
  FFilterComboBox->addItems({"Current projects", "Complete projects", "Invoiced projects",
                             "Paid projects", "ALL projects"});

  auto* Editors = new QFormLayout;
  Editors->addRow("Title", FTitleDBEdit);
  Editors->addRow("Client", FClientBox);
  Editors->addRow("Default rate", FRateBox);
  Editors->addRow("Status", FStatusBox);
  Editors->addRow("Created", FCreated);
  Editors->addRow("Details", FDetailsDBMemo);

  auto* Left = new QVBoxLayout;
  Left->addWidget(FFilterComboBox);
  Left->addWidget(FProjectDBGrid);
  Left->addLayout(SearchRow());
  auto* Top = new QHBoxLayout;
  Top->addLayout(Left, 1);
  Top->addLayout(Editors, 2);
  auto* Whole = new QVBoxLayout(this);
  Whole->addLayout(Top);
  Whole->addLayout(ButtonRow());
  // The filter box is in this list because changing it closes and reopens the query that a row
  // being edited belongs to.
  SetBrowseControls({FProjectDBGrid, FFilterComboBox, EditBtn(), AddBtn(), DeleteBtn()});

  connect(FFilterComboBox, &QComboBox::currentIndexChanged, this,
          [this] { Guarded([this] { FilterComboBoxChange(); }); });
  connect(SearchEdit(), &QLineEdit::textChanged, this, [this] { ProjectSearchEditChange(); });
  connect(EditBtn(), &QPushButton::clicked, this, [this] { EditBtnClick(); });
  connect(AddBtn(), &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(DeleteBtn(), &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(SaveBtn(), &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  resize(820, 480);
}

void TProject::FormShow() {
  {
    // Moving the box back to item 0 would otherwise emit currentIndexChanged and run the project
    // query early. The inner braces end the blocking before the rest of the method.
    const QSignalBlocker Blocker(FFilterComboBox);
    FFilterComboBox->setCurrentIndex(0);
  }
  // The lookup lists open before the projects, so the boxes have their rows when the first project
  // is shown.
  Reopen(FDM.ClientQuery(), "SELECT * FROM client");
  Reopen(FDM.BillingQuery(), "SELECT * FROM billing");
  Reopen(FDM.ProjectStatusQuery(), "SELECT * FROM projectstatus");
  TVORLEXQuery& Query = FDM.ProjectQuery();
  Query.Close();
  // Clears any filter text still set from earlier use, which would hide rows from the fresh list.
  // StatusSQL[0] agrees with the filter box, just set to item 0.
  Query.SetFilter("");
  Query.SetFilteredValue(true);
  Reopen(Query, StatusSQL[0]);
}

void TProject::FilterComboBoxChange() {
  const int Item = FFilterComboBox->currentIndex();
  // The lower bound matters because Qt reports -1 when no item is selected.
  if (Item >= 0 && Item < 5) Reopen(FDM.ProjectQuery(), StatusSQL[Item]);
}

void TProject::EditBtnClick() {
  BeginChange([this] { FDM.ProjectQuery().Edit(); }, FTitleDBEdit);
}

void TProject::AddBtnClick() {
  BeginChange(
      [this] {
        // Insert comes first, since the fields can be set only on the new row. Status 1 is what
        // the "Current projects" filter selects, so a project added while another status is chosen
        // is not in that list once it is read again.
        TVORLEXQuery& Query = FDM.ProjectQuery();
        Query.Insert();
        Query.FieldByName("status")->SetAsInteger(1);
        Query.FieldByName("created")->SetAsDateTime(OSLocalDateTime());
      },
      FTitleDBEdit);
}

void TProject::SaveBtnClick() {
  // The editors' contents go into the record first; if that fails, nothing is checked or posted.
  if (!Guarded([this] { UpdateRecord(); })) return;
  TVORLEXQuery& Query = FDM.ProjectQuery();
  TCorrections Corrections;
  int Found = 0;
  const bool Checked = Guarded([&] {
    // A new row has no key yet and compares with 0, while an edited one excludes itself: saving
    // project 12 under its unchanged title counts only other rows. QuotedSQLStr makes the typed
    // title a string literal, so an apostrophe in it does not end the SQL text.
    const TField* Key = Query.FieldByName("projectID");
    auto Duplicate = ShortQuery(
        false, {"SELECT COUNT(*) AS ProjectFound FROM project WHERE title = " +
                TVORLEXEngine::QuotedSQLStr(FromQString(FTitleDBEdit->text())) +
                " AND projectID <> " + std::to_string(Key->IsNull() ? 0 : Key->AsInteger())});
    Duplicate->ExecSQL();
    Found = IntegerOf(*Duplicate, "ProjectFound");
  });
  // A failed count leaves Found at 0, which would look like a unique title, so saving stops here
  // instead.
  if (!Checked) return;
  // The checks do not return one by one; all four run, and a single warning covers whatever
  // failed.
  Corrections.Check(Found > 0, "\n - Title (project title is already used)");
  Corrections.Check(FTitleDBEdit->text().trimmed().isEmpty(), "\n - Title (required field)");
  Corrections.Check(ToQString(FClientBox->Text()).trimmed().isEmpty(),
                    "\n - Client (required field)");
  Corrections.Check(ToQString(FRateBox->Text()).trimmed().isEmpty(),
                    "\n - Default rate (required field)");
  if (Corrections.Failed()) {
    Dialogs().Warning(this, Corrections.Message());
    return;
  }
  PostChange();
}

void TProject::DeleteBtnClick() {
  TVORLEXQuery& Query = FDM.ProjectQuery();
  if (!Query.Active() || Query.IsEmpty()) return;
  // The key is read while the row is still current, because the timing test and the activity
  // delete both need it.
  const int ProjectID = Query.FieldByName("projectID")->AsInteger();
  if (FMain.Timing() == 1 && FMain.ProjectTag() == ProjectID) {
    // Its activity would be stored for a project that no longer exists.
    Dialogs().Warning(this, DeleteTimedProjectText);
    return;
  }
  if (!Dialogs().Confirm(
          this, "Delete Project: " + OSToNativeText(Query.FieldByName("title")->AsString()) +
                    "\n\nWARNING: This will also DELETE all the Activity Records linked to this "
                    "file.\n\nClick YES to DELETE the Project and related Activity records."))
    return;
  TVORLEXDatabase& Database = FDM.TallybookDatabase();
  try {
    // Both deletes stand or fall together: the activities go first, then the project, and an
    // exception in either one skips the commit.
    Database.StartTransaction();
    ShortQuery(true, {"DELETE FROM activity WHERE projectID = " + std::to_string(ProjectID)})
        ->ExecSQL();
    Query.Delete();
    Database.Commit(true);
  } catch (const std::exception& E) {
    // The message is taken before the rollback, which may raise an error of its own.
    const std::string Text = OSToNativeText(E.what());
    try {
      // StartTransaction itself may have failed, in which case there is nothing to roll back.
      if (Database.GetInTransaction()) Database.Rollback();
      // The rows are back: show them again.
      if (Query.Active()) Query.Refresh();
    } catch (const std::exception&) {
      // The first error is the one the user needs to see.
    }
    Dialogs().Warning(this, Text);
  }
}

// The refresh comes last, after all four queries of the form are closed.
void TProject::FormClose() {
  CloseQuery();
  FDM.ClientQuery().Close();
  FDM.BillingQuery().Close();
  FDM.ProjectStatusQuery().Close();
  RefreshMainWindow(FMain);
}

}  // namespace vorlex

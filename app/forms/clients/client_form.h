// TClient: browses, searches, adds and edits clients with their contact
// data over the data module's live ClientQuery. Clients are not deleted
// here. The e-mail and web links open only through the link opener, so a
// stored text can reach the desktop only as an http, https or mailto
// address.
#pragma once

#include "app/forms/common/maintenance_form.h"

namespace vorlex {

class TDM;
class TDBEdit;
class TDBGrid;
class TDBLinkLabel;
class TDBMemo;

class TClient : public TMaintenanceForm {
 public:
  TClient(TDM& DM, TDialogs& Dialogs, QWidget* Parent = nullptr);

  void ClientSearchEditChange() { Search("clientname"); }
  void EditBtnClick();
  void AddBtnClick();
  void SaveBtnClick();

  TDBGrid* ClientDBGrid() const { return FClientDBGrid; }
  TDBEdit* ClientNameDBEdit() const { return FEdits[0]; }
  // 0 name, 1 contact, 2 phone, 3 fax, 4 mobile, 5 email, 6 web.
  TDBEdit* Edit(int Index) const { return FEdits[Index]; }
  TDBMemo* ClientAddressDBMemo() const { return FAddressMemo; }
  TDBMemo* ClientCommentsDBMemo() const { return FCommentsMemo; }
  TDBLinkLabel* EmailLink() const { return FEmailLink; }
  TDBLinkLabel* WebLink() const { return FWebLink; }

 protected:
  void FormShow() override;
  void FormClose() override;

 private:
  TDM& FDM;
  TDBGrid* FClientDBGrid = nullptr;
  TDBEdit* FEdits[7] = {};
  TDBMemo* FAddressMemo = nullptr;
  TDBMemo* FCommentsMemo = nullptr;
  TDBLinkLabel* FEmailLink = nullptr;
  TDBLinkLabel* FWebLink = nullptr;
};

// An e-mail link the desktop has no program for; the address follows.
inline constexpr const char* NoMailProgramText = "No e-mail program is set up to write to ";

}  // namespace vorlex

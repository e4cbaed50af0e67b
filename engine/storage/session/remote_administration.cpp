/*
 * Turns administration calls into numbered requests: the arguments are packed as items in a fixed
 * order, run through the installed road, and the reply's items are copied to the caller's outputs
 * by position. Exchange is the one gate to the road and answers false on a local session, which
 * NumberOf, TextOf, FloatOf and NamesOf turn into 0 or an empty result. Positions are the contract
 * with the wire layer's table, so packing and reading must change together with it. Server errors
 * raised by the road pass through uncaught.
 */
#include "engine/storage/session/remote_administration.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/database/installed_requests.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// constinit has the slot ready before any dynamic initializer runs, so a static object's
// constructor in another source file can already install a road. One slot serves the whole
// process, not one per session.
constinit TInstalledRequests<TRemoteAdminRequests> Installed;

// Each item helper fills one member and leaves the others at their defaults. The member must be
// the one the wire's table reads at that position; a value put in another would leave the expected
// one at 0 or empty.
TAdminItem ItemText(const std::string& Value) {
  TAdminItem Item;
  Item.Bytes = Value;
  return Item;
}

// Carries integers and booleans widened to 64 bits, so an unsigned 32-bit value such as 4294967295
// stays positive; the table's entry decides the width that is sent.
TAdminItem ItemNumber(std::int64_t Value) {
  TAdminItem Item;
  Item.Number = Value;
  return Item;
}

// Used by EventItems for a plan's dates and times, which travel as doubles.
TAdminItem ItemFloat(double Value) {
  TAdminItem Item;
  Item.Float = Value;
  return Item;
}

// An empty vector still makes an item, so the items after it keep their positions.
TAdminItem ItemNames(const std::vector<std::string>& Value) {
  TAdminItem Item;
  Item.List = Value;
  return Item;
}

// Packs one byte per flag, in order and without a length: {true, false, true} becomes the bytes 1,
// 0, 1. Zero bytes do not end the text, because std::string keeps its own size.
template <std::size_t N>
TAdminItem ItemFlags(const std::array<bool, N>& Value) {
  TAdminItem Item;
  for (const bool Flag : Value) Item.Bytes += static_cast<char>(Flag ? 1 : 0);
  return Item;
}

// The reverse of ItemFlags, tolerant of a block of another size: 2 bytes read into 7 flags set the
// first two and leave the other five false, and bytes beyond N are ignored.
template <std::size_t N>
void ReadFlags(const TAdminItem& Item, std::array<bool, N>& Value) {
  // Clearing first keeps flags of an earlier plan from surviving where the block is short.
  Value.fill(false);
  for (std::size_t I = 0; I < std::min(N, Item.Bytes.size()); ++I) Value[I] = Item.Bytes[I] != 0;
}

// Shared by AddRemoteUser and ModifyRemoteUser so that both send the same five items in the same
// order. MaxConnections is packed for every server; leaving it out for a version that does not
// take it is the road's work.
TAdminItems UserItems(const std::string& Name, const std::string& Password,
                      const std::string& Description, bool Administrator,
                      std::uint16_t MaxConnections) {
  return {ItemText(Name), ItemText(Password), ItemText(Description),
          ItemNumber(Administrator ? 1 : 0), ItemNumber(MaxConnections)};
}

// Builds the twelve items of an event for adding and modifying. GetRemoteEvent reads the same
// order without the leading name, so Description is item 1 here and item 0 there; a field added to
// the plan has to be placed in both.
TAdminItems EventItems(const std::string& Name, const TServerEventPlan& Plan) {
  return {ItemText(Name),
          ItemText(Plan.Description),
          ItemNumber(Plan.RunType),
          ItemFloat(Plan.StartDate),
          ItemFloat(Plan.EndDate),
          ItemFloat(Plan.StartTime),
          ItemFloat(Plan.EndTime),
          ItemNumber(Plan.Interval),
          ItemFlags(Plan.Days),
          ItemNumber(Plan.DayOfMonth),
          ItemNumber(Plan.DayOfWeek),
          ItemFlags(Plan.Months)};
}

}  // namespace

// Giving the returned pointer back to this function restores the earlier road, which is how a
// temporary one is undone.
TRemoteAdminRequests* InstallRemoteAdminRequests(TRemoteAdminRequests* Requests) {
  return Installed.Install(Requests);
}

// The error context is passed as a callable rather than a finished value; it captures Session by
// reference and is used during this call.
TRemoteAdminRequests& RemoteAdminRequests(const TDataSession& Session) {
  return Installed.Get([&] { return TErrorContext{.ServerAddress = Session.GetRemoteLocation()}; });
}

// The downcast needs no check at run time because the object is the base part of a TDataSession;
// the protected constructor keeps this class from being created on its own.
TDataSession& TRemoteAdministration::Session() {
  return static_cast<TDataSession&>(*this);
}

const TDataSession& TRemoteAdministration::Session() const {
  return static_cast<const TDataSession&>(*this);
}

// True means that the road ran and raised nothing, not that Reply holds any items, so callers that
// can meet an empty reply test for it themselves. On a local session Reply stays as it was passed.
bool TRemoteAdministration::Exchange(std::uint16_t Code, const TAdminItems& Request,
                                     TAdminItems& Reply) {
  // This test comes before the road is looked up, so a local session works with no road installed
  // instead of raising 11280.
  if (!Session().IsRemote) return false;
  RemoteAdminRequests(Session()).Run(Session(), Code, Request, Reply);
  return true;
}

// For operations that give nothing back: the reply is read and dropped, while a server error still
// raises.
bool TRemoteAdministration::Exchange(std::uint16_t Code, const TAdminItems& Request) {
  TAdminItems Reply;
  return Exchange(Code, Request, Reply);
}

// A local session, an empty reply and a true answer of 0 all give 0, so a caller that must tell
// them apart has to check the session first.
std::int64_t TRemoteAdministration::NumberOf(std::uint16_t Code, const TAdminItems& Request) {
  TAdminItems Reply;
  if (!Exchange(Code, Request, Reply) || Reply.empty()) return 0;
  return Reply[0].Number;
}

// Serves requests without arguments whose reply is a single text; the first item's Bytes are
// returned unchanged.
std::string TRemoteAdministration::TextOf(std::uint16_t Code) {
  TAdminItems Reply;
  if (!Exchange(Code, {}, Reply) || Reply.empty()) return {};
  return Reply[0].Bytes;
}

// The counterpart of NumberOf for replies typed as floats: such an item arrives in Float, and its
// Number would read 0.
double TRemoteAdministration::FloatOf(std::uint16_t Code) {
  TAdminItems Reply;
  if (!Exchange(Code, {}, Reply) || Reply.empty()) return 0;
  return Reply[0].Float;
}

// Fetches a reply made of one list of names and replaces the caller's list with it.
void TRemoteAdministration::NamesOf(std::uint16_t Code, const TAdminItems& Request,
                                    std::vector<std::string>& List) {
  // Cleared before the request, so List is also empty when the road raises or the session is
  // local, and old names cannot pass for an answer.
  List.clear();
  TAdminItems Reply;
  // Reply is local to this call, so its list can be moved out instead of copied.
  if (Exchange(Code, Request, Reply) && !Reply.empty()) List = std::move(Reply[0].List);
}

// --- Users ---------------------------------------------------------------------------

void TRemoteAdministration::GetRemoteUserNames(std::vector<std::string>& List) {
  NamesOf(REQUEST_GETUSERNAMES, {}, List);
}

// The reply does not repeat the name: Password is item 0, where the request of UserItems has it at
// 1.
void TRemoteAdministration::GetRemoteUser(const std::string& Name, std::string& Password,
                                          std::string& Description, bool& Administrator,
                                          std::uint16_t& MaxConnections) {
  TAdminItems Reply;
  if (!Exchange(REQUEST_GETUSER, {ItemText(Name)}, Reply)) return;
  Password = Reply[0].Bytes;
  Description = Reply[1].Bytes;
  Administrator = Reply[2].Number != 0;
  // An older server sends three items and the road leaves the fourth out, so the size decides:
  // three items give the default of 100, four give the server's own number.
  MaxConnections = Reply.size() > 3 ? static_cast<std::uint16_t>(Reply[3].Number)
                                    : DefaultRemoteUserMaxConnections;
}

void TRemoteAdministration::AddRemoteUser(const std::string& Name, const std::string& Password,
                                          const std::string& Description, bool Administrator,
                                          std::uint16_t MaxConnections) {
  Exchange(REQUEST_ADDUSER, UserItems(Name, Password, Description, Administrator, MaxConnections));
}

// Sends the whole record, not only what changed, so a caller changing one value must supply the
// others too.
void TRemoteAdministration::ModifyRemoteUser(const std::string& Name, const std::string& Password,
                                             const std::string& Description, bool Administrator,
                                             std::uint16_t MaxConnections) {
  Exchange(REQUEST_MODIFYUSER,
           UserItems(Name, Password, Description, Administrator, MaxConnections));
}

// Carries only the name and the new password, so the description, administrator mark and
// connection limit are not part of the request.
void TRemoteAdministration::ModifyRemoteUserPassword(const std::string& Name,
                                                     const std::string& Password) {
  Exchange(REQUEST_MODIFYOWNPASSWORD, {ItemText(Name), ItemText(Password)});
}

void TRemoteAdministration::DeleteRemoteUser(const std::string& Name) {
  Exchange(REQUEST_DELETEUSER, {ItemText(Name)});
}

// --- Databases -----------------------------------------------------------------------

void TRemoteAdministration::GetRemoteDatabaseNames(std::vector<std::string>& List) {
  NamesOf(REQUEST_GETDBNAMES, {}, List);
}

// Description and Path stand at 0 and 1 in the reply but at 1 and 2 in the requests that add and
// modify, which begin with the name.
void TRemoteAdministration::GetRemoteDatabase(const std::string& Name, std::string& Description,
                                              std::string& Path) {
  TAdminItems Reply;
  if (!Exchange(REQUEST_GETDB, {ItemText(Name)}, Reply)) return;
  Description = Reply[0].Bytes;
  Path = Reply[1].Bytes;
}

void TRemoteAdministration::AddRemoteDatabase(const std::string& Name,
                                              const std::string& Description,
                                              const std::string& Path) {
  Exchange(REQUEST_ADDDB, {ItemText(Name), ItemText(Description), ItemText(Path)});
}

// Name selects the database and no second name is sent, so this request cannot rename one.
void TRemoteAdministration::ModifyRemoteDatabase(const std::string& Name,
                                                 const std::string& Description,
                                                 const std::string& Path) {
  Exchange(REQUEST_MODIFYDB, {ItemText(Name), ItemText(Description), ItemText(Path)});
}

void TRemoteAdministration::DeleteRemoteDatabase(const std::string& Name) {
  Exchange(REQUEST_DELETEDB, {ItemText(Name)});
}

void TRemoteAdministration::GetRemoteDatabaseUserNames(const std::string& Database,
                                                       std::vector<std::string>& List) {
  NamesOf(REQUEST_GETDBUSERNAMES, {ItemText(Database)}, List);
}

// Rights comes back through the signed 64-bit Number; the cast restores the full unsigned 32-bit
// range that ItemNumber widened on sending.
void TRemoteAdministration::GetRemoteDatabaseUser(const std::string& Database,
                                                  const std::string& User, std::uint32_t& Rights) {
  TAdminItems Reply;
  if (Exchange(REQUEST_GETDBUSER, {ItemText(Database), ItemText(User)}, Reply))
    Rights = static_cast<std::uint32_t>(Reply[0].Number);
}

void TRemoteAdministration::AddRemoteDatabaseUser(const std::string& Database,
                                                  const std::string& User, std::uint32_t Rights) {
  Exchange(REQUEST_ADDDBUSER, {ItemText(Database), ItemText(User), ItemNumber(Rights)});
}

void TRemoteAdministration::ModifyRemoteDatabaseUser(const std::string& Database,
                                                     const std::string& User,
                                                     std::uint32_t Rights) {
  Exchange(REQUEST_MODIFYDBUSER, {ItemText(Database), ItemText(User), ItemNumber(Rights)});
}

void TRemoteAdministration::DeleteRemoteDatabaseUser(const std::string& Database,
                                                     const std::string& User) {
  Exchange(REQUEST_DELETEDBUSER, {ItemText(Database), ItemText(User)});
}

// --- Procedures ----------------------------------------------------------------------

void TRemoteAdministration::GetRemoteProcedureNames(std::vector<std::string>& List) {
  NamesOf(REQUEST_GETPROCNAMES, {}, List);
}

void TRemoteAdministration::GetRemoteProcedure(const std::string& Name, std::string& Description) {
  TAdminItems Reply;
  if (Exchange(REQUEST_GETPROC, {ItemText(Name)}, Reply)) Description = Reply[0].Bytes;
}

void TRemoteAdministration::AddRemoteProcedure(const std::string& Name,
                                               const std::string& Description) {
  Exchange(REQUEST_ADDPROC, {ItemText(Name), ItemText(Description)});
}

void TRemoteAdministration::ModifyRemoteProcedure(const std::string& Name,
                                                  const std::string& Description) {
  Exchange(REQUEST_MODIFYPROC, {ItemText(Name), ItemText(Description)});
}

void TRemoteAdministration::DeleteRemoteProcedure(const std::string& Name) {
  Exchange(REQUEST_DELETEPROC, {ItemText(Name)});
}

void TRemoteAdministration::GetRemoteProcedureUserNames(const std::string& Procedure,
                                                        std::vector<std::string>& List) {
  NamesOf(REQUEST_GETPROCUSERNAMES, {ItemText(Procedure)}, List);
}

// Uses the item layout of GetRemoteDatabaseUser, with the procedure's name in the database's
// place.
void TRemoteAdministration::GetRemoteProcedureUser(const std::string& Procedure,
                                                   const std::string& User, std::uint32_t& Rights) {
  TAdminItems Reply;
  if (Exchange(REQUEST_GETPROCUSER, {ItemText(Procedure), ItemText(User)}, Reply))
    Rights = static_cast<std::uint32_t>(Reply[0].Number);
}

void TRemoteAdministration::AddRemoteProcedureUser(const std::string& Procedure,
                                                   const std::string& User, std::uint32_t Rights) {
  Exchange(REQUEST_ADDPROCUSER, {ItemText(Procedure), ItemText(User), ItemNumber(Rights)});
}

void TRemoteAdministration::ModifyRemoteProcedureUser(const std::string& Procedure,
                                                      const std::string& User,
                                                      std::uint32_t Rights) {
  Exchange(REQUEST_MODIFYPROCUSER, {ItemText(Procedure), ItemText(User), ItemNumber(Rights)});
}

void TRemoteAdministration::DeleteRemoteProcedureUser(const std::string& Procedure,
                                                      const std::string& User) {
  Exchange(REQUEST_DELETEPROCUSER, {ItemText(Procedure), ItemText(User)});
}

// --- Events --------------------------------------------------------------------------

void TRemoteAdministration::GetRemoteEventNames(std::vector<std::string>& List) {
  NamesOf(REQUEST_GETEVENTNAMES, {}, List);
}

// Reads twelve items by position: the eleven plan fields in the order EventItems sends them, then
// the last run. On a local session both outputs keep their values.
void TRemoteAdministration::GetRemoteEvent(const std::string& Name, TServerEventPlan& Plan,
                                           double& LastRun) {
  TAdminItems Reply;
  if (!Exchange(REQUEST_GETEVENT, {ItemText(Name)}, Reply)) return;
  Plan.Description = Reply[0].Bytes;
  Plan.RunType = static_cast<std::uint8_t>(Reply[1].Number);
  Plan.StartDate = Reply[2].Float;
  Plan.EndDate = Reply[3].Float;
  Plan.StartTime = Reply[4].Float;
  Plan.EndTime = Reply[5].Float;
  Plan.Interval = static_cast<std::uint16_t>(Reply[6].Number);
  ReadFlags(Reply[7], Plan.Days);
  Plan.DayOfMonth = static_cast<std::uint8_t>(Reply[8].Number);
  Plan.DayOfWeek = static_cast<std::uint8_t>(Reply[9].Number);
  ReadFlags(Reply[10], Plan.Months);
  // The last run is reported by the server only; EventItems has no item for it, so saving a plan
  // that was read does not send it back.
  LastRun = Reply[11].Float;
}

void TRemoteAdministration::AddRemoteEvent(const std::string& Name, const TServerEventPlan& Plan) {
  Exchange(REQUEST_ADDEVENT, EventItems(Name, Plan));
}

void TRemoteAdministration::ModifyRemoteEvent(const std::string& Name,
                                              const TServerEventPlan& Plan) {
  Exchange(REQUEST_MODIFYEVENT, EventItems(Name, Plan));
}

void TRemoteAdministration::DeleteRemoteEvent(const std::string& Name) {
  Exchange(REQUEST_DELETEEVENT, {ItemText(Name)});
}

// --- Settings and log ----------------------------------------------------------------

void TRemoteAdministration::GetRemoteConfig(TServerConfigValues& Values) {
  TAdminItems Reply;
  // Returning here leaves Values untouched on a local session, including the address lists.
  if (!Exchange(REQUEST_GETCONFIG, {}, Reply)) return;
  Values.DenyLogins = Reply[0].Number != 0;
  Values.MaxConnections = static_cast<std::uint16_t>(Reply[1].Number);
  Values.ConnectTimeout = static_cast<std::uint16_t>(Reply[2].Number);
  Values.DeadSessionInterval = static_cast<std::uint16_t>(Reply[3].Number);
  Values.DeadSessionExpiration = static_cast<std::uint16_t>(Reply[4].Number);
  Values.MaxDeadSessions = static_cast<std::uint16_t>(Reply[5].Number);
  Values.TempDirectory = Reply[6].Bytes;
  // Appending means that reading twice into the same Values holds the addresses twice; a caller
  // who wants just the server's lists passes them in empty.
  for (const std::string& Address : Reply[7].List) Values.AuthorizedAddresses.push_back(Address);
  for (const std::string& Address : Reply[8].List) Values.BlockedAddresses.push_back(Address);
}

// Packs nine items in the order GetRemoteConfig reads them, so the indexes 0 to 8 there and this
// list must be changed together.
void TRemoteAdministration::ModifyRemoteConfig(const TServerConfigValues& Values) {
  Exchange(REQUEST_MODIFYCONFIG,
           {ItemNumber(Values.DenyLogins ? 1 : 0), ItemNumber(Values.MaxConnections),
            ItemNumber(Values.ConnectTimeout), ItemNumber(Values.DeadSessionInterval),
            ItemNumber(Values.DeadSessionExpiration), ItemNumber(Values.MaxDeadSessions),
            ItemText(Values.TempDirectory), ItemNames(Values.AuthorizedAddresses),
            ItemNames(Values.BlockedAddresses)});
}

std::int32_t TRemoteAdministration::GetRemoteLogCount() {
  return static_cast<std::int32_t>(NumberOf(REQUEST_GETLOGCOUNT));
}

// Starts from a zeroed buffer of the record's fixed size, so a local session or an empty reply
// yields the record decoded from zeros.
TDataLogRecord TRemoteAdministration::GetRemoteLogRecord(std::int32_t Number) {
  std::array<std::uint8_t, LogRecordSize> Bytes{};
  TAdminItems Reply;
  // The smaller of the two sizes bounds the copy: a short reply leaves the rest of the buffer
  // zero, and a long one is cut at LogRecordSize.
  if (Exchange(REQUEST_GETLOGRECORD, {ItemNumber(Number)}, Reply) && !Reply.empty())
    std::memcpy(Bytes.data(), Reply[0].Bytes.data(), std::min(Reply[0].Bytes.size(), Bytes.size()));
  return TDataLogRecord::FromBytes(Bytes);
}

// --- Listeners, identity and clock -------------------------------------------------------

void TRemoteAdministration::StartRemoteServer() {
  Exchange(REQUEST_STARTSERVER, {});
}

void TRemoteAdministration::StopRemoteServer() {
  Exchange(REQUEST_STOPSERVER, {});
}

// The count stays signed, so the server's -1 for a stopped listener arrives intact and differs
// from the 0 of a local session.
std::int64_t TRemoteAdministration::GetRemoteUpTime() {
  return NumberOf(REQUEST_GETUPTIME);
}

double TRemoteAdministration::GetRemoteMemoryUsage() {
  return FloatOf(REQUEST_GETMEMORYUSAGE);
}

std::string TRemoteAdministration::GetRemoteServerName() {
  return TextOf(REQUEST_GETSERVERNAME);
}

std::string TRemoteAdministration::GetRemoteServerDescription() {
  return TextOf(REQUEST_GETSERVERDESC);
}

std::string TRemoteAdministration::GetRemoteMainAddress() {
  return TextOf(REQUEST_GETMAINADDRESS);
}

std::string TRemoteAdministration::GetRemoteAdminAddress() {
  return TextOf(REQUEST_GETADMINADDRESS);
}

// A port is carried as Number and narrowed here; 0 is also what a local session gives.
std::int32_t TRemoteAdministration::GetRemoteMainPort() {
  return static_cast<std::int32_t>(NumberOf(REQUEST_GETMAINPORT));
}

std::int32_t TRemoteAdministration::GetRemoteAdminPort() {
  return static_cast<std::int32_t>(NumberOf(REQUEST_GETADMINPORT));
}

std::int32_t TRemoteAdministration::GetRemoteMainThreadCacheSize() {
  return static_cast<std::int32_t>(NumberOf(REQUEST_GETMAINTHREADCACHESIZE));
}

std::int32_t TRemoteAdministration::GetRemoteAdminThreadCacheSize() {
  return static_cast<std::int32_t>(NumberOf(REQUEST_GETADMINTHREADCACHESIZE));
}

// Asks the server on each call and keeps nothing, so the value is the server's clock when it
// answered.
double TRemoteAdministration::GetRemoteDateTime() {
  return FloatOf(REQUEST_GETDATETIME);
}

double TRemoteAdministration::GetRemoteUTCDateTime() {
  return FloatOf(REQUEST_GETUTCDATETIME);
}

// Built from the numbers stored in the session, which is why it can be const while the operations
// that exchange requests are not.
std::string TRemoteAdministration::GetRemoteEngineVersion() const {
  // Up to four decimals, trailing zeros dropped, then "0"s to four
  // characters: 42500 is "4.25", 41000 "4.10".
  const std::int64_t Version = Session().RemoteVersion;
  std::string Text = std::to_string(Version / 10000);
  // Adding 10000 and dropping the first digit keeps leading zeros: 40900 leaves 900, which becomes
  // 10900, then "0900", and ends as "4.09" rather than "4.9".
  std::string Decimals = std::to_string(Version % 10000 + 10000).substr(1);
  while (!Decimals.empty() && Decimals.back() == '0') Decimals.pop_back();
  // The point is added even when no decimals remain: 40000 gives "4.", which the padding below
  // turns into "4.00".
  Text += "." + Decimals;
  while (Text.size() < 4) Text += '0';
  return Text + " Build " + std::to_string(Session().RemoteBuildNumber);
}

// --- Server sessions -------------------------------------------------------------------

std::int32_t TRemoteAdministration::GetRemoteSessionCount() {
  return static_cast<std::int32_t>(NumberOf(REQUEST_GETSESSIONS));
}

std::int32_t TRemoteAdministration::GetRemoteConnectedSessionCount() {
  return static_cast<std::int32_t>(NumberOf(REQUEST_GETCONNECTEDSESSIONS));
}

// Item 0 of the reply tells whether the session exists, and the details follow from item 1.
bool TRemoteAdministration::GetRemoteSessionInfo(std::int32_t Number, TServerSessionInfo& Info) {
  TAdminItems Reply;
  // The order of the tests matters: the reply is checked for being empty before item 0 is read.
  // Leaving here keeps Info unchanged.
  if (!Exchange(REQUEST_GETSESSIONINFO, {ItemNumber(Number)}, Reply) || Reply.empty() ||
      Reply[0].Number == 0)
    return false;
  Info.Handle = static_cast<std::uint32_t>(Reply[1].Number);
  Info.CreatedOn = Reply[2].Float;
  Info.LastConnectedOn = Reply[3].Float;
  Info.UserName = Reply[4].Bytes;
  Info.Address = Reply[5].Bytes;
  Info.Encrypted = Reply[6].Number != 0;
  Info.LastAddress = Reply[7].Bytes;
  return true;
}

// A nonzero number from the server means success; false can also mean that the session is local
// and nothing was sent.
bool TRemoteAdministration::DisconnectRemoteSession(std::uint32_t SessionID) {
  return NumberOf(REQUEST_DISCONNECTSESSION, {ItemNumber(SessionID)}) != 0;
}

// Answers in the same way as DisconnectRemoteSession, under its own request code.
bool TRemoteAdministration::RemoveRemoteSession(std::uint32_t SessionID) {
  return NumberOf(REQUEST_REMOVESESSION, {ItemNumber(SessionID)}) != 0;
}

}  // namespace vorlex

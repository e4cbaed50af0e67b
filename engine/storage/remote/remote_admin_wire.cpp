/*
 * Sends administration operations through the session's connection without code for each one. A
 * table gives every request code two strings of item letters, and Run walks them to pack the
 * request and unpack the reply, matching letters to the caller's items by position. The letters
 * and their order are the wire format, so changing a row changes what both ends must agree on.
 */
#include "engine/storage/remote/remote_admin_wire.h"

#include <algorithm>
#include <iterator>

#include "engine/foundation/engine/data_log_record.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/foundation/os/short_string.h"
#include "engine/storage/remote/remote_connection.h"
#include "engine/storage/remote/remote_request.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/session/remote_admin_requests.h"

namespace vorlex {

namespace {

// Servers from this version on take and give a user's maximum connections.
constexpr std::int64_t UserMaxConnectionsVersion = 40900;

// The items of a request or a reply, one letter each:
//   t  a text (at most 255 characters)
//   b  a byte (flags and small numbers)
//   w  a 16-bit number
//   W  a 16-bit number that only servers of 4.09 on take and give
//   i  a 32-bit number
//   l  a 64-bit number
//   d  an 8-byte float (date-times)
//   s  a list: a 32-bit count, then that many texts
//   7  seven flag bytes (weekdays); m  twelve flag bytes (months)
//   r  a server log record of 416 bytes
//   ?  the items after it come only when the byte before it is not 0
struct TAdminWireEntry {
  // The key EntryOf searches for. The first match wins, so a second row with the same code would
  // have no effect.
  std::uint16_t Code;
  // Read from left to right; an empty string means that no items travel in that direction.
  const char* Request;
  const char* Reply;
};

// Shared by adding and modifying an event. The reply of REQUEST_GETEVENT differs: it has one text
// fewer at the start and one more 8-byte float at the end.
constexpr const char* EventPlanItems = "ttbddddw7bbm";

// For example, REQUEST_GETUSER sends one text and gets back two texts, a byte and, from servers
// that know it, a 16-bit number.
constexpr TAdminWireEntry AdminWireTable[] = {
    {REQUEST_GETUSERNAMES, "", "s"},
    {REQUEST_GETUSER, "t", "ttbW"},
    {REQUEST_ADDUSER, "tttbW", ""},
    {REQUEST_MODIFYUSER, "tttbW", ""},
    {REQUEST_MODIFYOWNPASSWORD, "tt", ""},
    {REQUEST_DELETEUSER, "t", ""},
    {REQUEST_GETDBNAMES, "", "s"},
    {REQUEST_GETDB, "t", "tt"},
    {REQUEST_ADDDB, "ttt", ""},
    {REQUEST_MODIFYDB, "ttt", ""},
    {REQUEST_DELETEDB, "t", ""},
    {REQUEST_GETDBUSERNAMES, "t", "s"},
    {REQUEST_GETDBUSER, "tt", "i"},
    {REQUEST_ADDDBUSER, "tti", ""},
    {REQUEST_MODIFYDBUSER, "tti", ""},
    {REQUEST_DELETEDBUSER, "tt", ""},
    {REQUEST_GETPROCNAMES, "", "s"},
    {REQUEST_GETPROC, "t", "t"},
    {REQUEST_ADDPROC, "tt", ""},
    {REQUEST_MODIFYPROC, "tt", ""},
    {REQUEST_DELETEPROC, "t", ""},
    {REQUEST_GETPROCUSERNAMES, "t", "s"},
    {REQUEST_GETPROCUSER, "tt", "i"},
    {REQUEST_ADDPROCUSER, "tti", ""},
    {REQUEST_MODIFYPROCUSER, "tti", ""},
    {REQUEST_DELETEPROCUSER, "tt", ""},
    {REQUEST_GETEVENTNAMES, "", "s"},
    {REQUEST_GETEVENT, "t", "tbddddw7bbmd"},
    {REQUEST_ADDEVENT, EventPlanItems, ""},
    {REQUEST_MODIFYEVENT, EventPlanItems, ""},
    {REQUEST_DELETEEVENT, "t", ""},
    {REQUEST_GETCONFIG, "", "bwwwwwtss"},
    {REQUEST_MODIFYCONFIG, "bwwwwwtss", ""},
    {REQUEST_GETLOGCOUNT, "", "i"},
    {REQUEST_GETLOGRECORD, "i", "r"},
    {REQUEST_STARTSERVER, "", ""},
    {REQUEST_STOPSERVER, "", ""},
    {REQUEST_GETUPTIME, "", "l"},
    {REQUEST_GETMEMORYUSAGE, "", "d"},
    {REQUEST_GETSERVERNAME, "", "t"},
    {REQUEST_GETSERVERDESC, "", "t"},
    {REQUEST_GETMAINADDRESS, "", "t"},
    {REQUEST_GETADMINADDRESS, "", "t"},
    {REQUEST_GETMAINPORT, "", "i"},
    {REQUEST_GETADMINPORT, "", "i"},
    {REQUEST_GETMAINTHREADCACHESIZE, "", "i"},
    {REQUEST_GETADMINTHREADCACHESIZE, "", "i"},
    {REQUEST_GETSESSIONS, "", "i"},
    {REQUEST_GETCONNECTEDSESSIONS, "", "i"},
    {REQUEST_GETSESSIONINFO, "i", "b?iddttbt"},
    {REQUEST_DISCONNECTSESSION, "i", "b"},
    {REQUEST_REMOVESESSION, "i", "b"},
    {REQUEST_GETDATETIME, "", "d"},
    {REQUEST_GETUTCDATETIME, "", "d"},
};

// An unknown code raises here, before Run has started a request.
const TAdminWireEntry& EntryOf(std::uint16_t Code) {
  const auto Found = std::find_if(std::begin(AdminWireTable), std::end(AdminWireTable),
                                  [&](const TAdminWireEntry& E) { return E.Code == Code; });
  if (Found == std::end(AdminWireTable)) RaiseEngineError(VORLEX_REMOTEINVREQUEST);
  return *Found;
}

// Right for '7' and 'm' alone: every other letter counts as twelve. The default branches of
// PackItem and UnpackItem end up here, so a new letter needs a case of its own in both.
std::size_t FlagCount(char Kind) {
  return Kind == '7' ? 7 : 12;
}

// There is no case for 'r', which the table uses in replies only.
void PackItem(TRemoteConnection& Connection, char Kind, const TAdminItem& Item) {
  switch (Kind) {
    case 't':
      Connection.PackText(ShortString(Item.Bytes));
      break;
    case 'b':
      // Numbers are cut to the width of the item, so the caller must keep them in range: 300
      // packed as 'b' would go out as 44.
      Connection.PackValue<std::uint8_t>(static_cast<std::uint8_t>(Item.Number));
      break;
    case 'w':
    case 'W':
      Connection.PackValue<std::uint16_t>(static_cast<std::uint16_t>(Item.Number));
      break;
    case 'i':
      Connection.PackValue<std::int32_t>(static_cast<std::int32_t>(Item.Number));
      break;
    case 'l':
      Connection.PackValue<std::int64_t>(Item.Number);
      break;
    case 'd':
      Connection.PackValue<double>(Item.Float);
      break;
    case 's':
      Connection.GetSendBuffer().PackTextList(Item.List);
      break;
    default: {  // flag bytes
      std::string Flags = Item.Bytes;
      // Brings the flags to the fixed length: five bytes given for '7' are followed by two zeros,
      // and bytes beyond the seventh are dropped.
      Flags.resize(FlagCount(Kind), '\0');
      Connection.Pack(Flags.data(), static_cast<std::uint32_t>(Flags.size()));
      break;
    }
  }
}

TAdminItem UnpackItem(TRemoteConnection& Connection, char Kind) {
  TAdminItem Item;
  switch (Kind) {
    case 't':
      Item.Bytes = Connection.UnpackText();
      break;
    case 'b':
      // Bytes and 16-bit numbers are read unsigned, so they arrive as 0 to 255 and 0 to 65,535;
      // 'i' and 'l' keep their sign.
      Item.Number = Connection.UnpackValue<std::uint8_t>();
      break;
    case 'w':
    case 'W':
      Item.Number = Connection.UnpackValue<std::uint16_t>();
      break;
    case 'i':
      Item.Number = Connection.UnpackValue<std::int32_t>();
      break;
    case 'l':
      Item.Number = Connection.UnpackValue<std::int64_t>();
      break;
    case 'd':
      Item.Float = Connection.UnpackValue<double>();
      break;
    case 's':
      Connection.GetReceiveBuffer().UnpackTextList(Item.List);
      break;
    case 'r': {
      std::string Record(LogRecordSize, '\0');
      // Cut to the size Unpack returns, so a shorter record gives a shorter text instead of one
      // padded with zeros.
      Record.resize(Connection.Unpack(Record.data(), LogRecordSize));
      Item.Bytes = std::move(Record);
      break;
    }
    default: {  // flag bytes
      // Filled with zeros first and kept at its full length, so flags that did not arrive read as
      // not set.
      std::string Flags(FlagCount(Kind), '\0');
      Connection.Unpack(Flags.data(), static_cast<std::uint32_t>(Flags.size()));
      Item.Bytes = std::move(Flags);
      break;
    }
  }
  return Item;
}

class TRemoteAdminWire final : public TRemoteAdminRequests {
 public:
  void Run(TDataSession& Session, std::uint16_t Code, const TAdminItems& Request,
           TAdminItems& Reply) override {
    const TAdminWireEntry& Entry = EntryOf(Code);
    // Decided once for both directions, so that the request and its reply treat 'W' alike.
    const bool TakesGated = Session.RemoteVersion >= UserMaxConnectionsVersion;
    RunRequest(
        Session, Code,
        [&](TRemoteConnection& Connection) {
          std::size_t Index = 0;
          for (const char* Kind = Entry.Request; *Kind != '\0'; ++Kind, ++Index) {
            // The loop still advances Index, so a skipped letter uses up its item. For an older
            // server REQUEST_ADDUSER sends items 0 to 3 and leaves item 4 out.
            if (*Kind == 'W' && !TakesGated) continue;
            // A missing item is replaced by a default one, so the frame still holds every item the
            // letters call for.
            PackItem(Connection, *Kind, Index < Request.size() ? Request[Index] : TAdminItem{});
          }
        },
        [&](TRemoteConnection& Connection) {
          Reply.clear();
          for (const char* Kind = Entry.Reply; *Kind != '\0'; ++Kind) {
            // A skipped 'W' adds nothing to Reply: REQUEST_GETUSER gives three items from an older
            // server and four from a newer one.
            if (*Kind == 'W' && !TakesGated) continue;
            if (*Kind == '?') {
              // The '?' itself adds no item. For REQUEST_GETSESSIONINFO a first byte of 0 leaves
              // Reply with that one item, any other value with eight.
              if (Reply.empty() || Reply.back().Number == 0) break;
              continue;
            }
            Reply.push_back(UnpackItem(Connection, *Kind));
          }
        });
  }
};

}  // namespace

void InstallRemoteAdminWire() {
  // Static because its address is handed out and must stay valid after this function returns.
  static TRemoteAdminWire Wire;
  InstallRemoteAdminRequests(&Wire);
}

}  // namespace vorlex

// The road of a remote session's administration requests: the session packs
// an operation's values as items, in order, and the wire layer sends them as
// the request code's entry in its table types them, raises the server's
// error, and reads the reply's items the same way. Installed by the wire
// layer next to the session road (remote_session.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

class TDataSession;

// One value of an administration request or reply. The wire's table says
// which member an item uses: numbers (bytes, 16-, 32- and 64-bit) Number,
// date-times and floats Float, texts and fixed blocks of bytes Bytes, lists
// of names List.
struct TAdminItem {
  std::int64_t Number = 0;
  double Float = 0;
  std::string Bytes;
  std::vector<std::string> List;
};
using TAdminItems = std::vector<TAdminItem>;

class TRemoteAdminRequests {
 public:
  virtual ~TRemoteAdminRequests() = default;
  // Sends request Code with Request's items under the session's request
  // lock (reconnecting first when needed), raises the server's error, and
  // fills Reply with the reply's items. An item that the server's version
  // does not take is left out of the request; one it does not send is left
  // out of Reply, which then has fewer entries.
  virtual void Run(TDataSession& Session, std::uint16_t Code, const TAdminItems& Request,
                   TAdminItems& Reply) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteAdminRequests* InstallRemoteAdminRequests(TRemoteAdminRequests* Requests);
// The installed road; raises 11280 for Session when none is installed.
TRemoteAdminRequests& RemoteAdminRequests(const TDataSession& Session);

}  // namespace vorlex

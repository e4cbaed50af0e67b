// The remote road of a cursor's filters. A remote cursor's filter lives on
// both ends: the client's filter object keeps the server's id of it, the
// server's filter holds the set. Each operation below is one request that
// carries the cursor's position where the server repositions and hands the
// reply's cursor info back to the cursor. The wire layer installs its
// implementation here; without one, a remote filter fails as a connection
// that cannot be made (11280).
#pragma once

#include <cstdint>

#include "engine/foundation/strings/plan_texts.h"

namespace vorlex {

class TCursorIdentity;
class TDataCursor;
class TExpToken;
struct TFilterOptions;

class TRemoteFilterRequests {
 public:
  virtual ~TRemoteFilterRequests() = default;
  // REQUEST_ADDEXPRFILTER with the packed tree: the server's filter id and
  // its optimisation level.
  virtual std::uint32_t AddExpressionFilter(TDataCursor& Cursor, TExpToken* Tree,
                                            const TFilterOptions& Options,
                                            TOptimizeLevel& Level) = 0;
  // REQUEST_ADDCALLBACKFILTER: the server asks the cursor's callback filter
  // about each record while it evaluates.
  virtual std::uint32_t AddCallbackFilter(TDataCursor& Cursor, const TFilterOptions& Options) = 0;
  // REQUEST_DROPFILTER, REQUEST_ACTIVATEFILTER, REQUEST_DEACTIVATEFILTER;
  // Id 0 names every filter of the cursor. Activation answers the server's
  // execution time in seconds (0 from servers before 4.06).
  virtual void DropFilter(TDataCursor& Cursor, std::uint32_t Id) = 0;
  virtual double ActivateFilter(TDataCursor& Cursor, std::uint32_t Id) = 0;
  virtual void DeactivateFilter(TDataCursor& Cursor, std::uint32_t Id) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteFilterRequests* InstallRemoteFilterRequests(TRemoteFilterRequests* Requests);
// The installed road; raises 11280 for Cursor's database when none is.
TRemoteFilterRequests& RemoteFilterRequests(const TCursorIdentity& Cursor);
// The same for a whole cursor (defined with the cursor).
TRemoteFilterRequests& RemoteFilterRequests(const TDataCursor& Cursor);

}  // namespace vorlex

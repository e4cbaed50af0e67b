// The remote road of a cursor's table streams and text files. The server
// saves, loads, imports and exports on its own cursor for this client: a
// stream travels whole in the request or the reply, a text file is one of
// the server database's own files (the server keeps it inside the
// database's directory). Each operation below is one request that carries
// the cursor's position and hands the reply's cursor info back to the
// cursor; progress and cached-update errors come back as callbacks while it
// runs. The wire layer installs its implementation here; without one, the
// operation fails as a connection that cannot be made (11280).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlex {

class TCursorIdentity;
class TDataCursor;
enum class TStreamMode : std::uint8_t;
struct TTextFileOptions;

// How a stream load is asked of the server.
struct TRemoteStreamLoad {
  bool WantsProgress = false;
  // Mode 2: the server asks the cursor's cached-update error handler about
  // each failed write instead of raising the first failure.
  bool WantsCacheErrors = false;
};

class TRemoteStreamRequests {
 public:
  virtual ~TRemoteStreamRequests() = default;
  // REQUEST_SAVETOSTREAM: the stream of the server cursor's records.
  virtual std::vector<std::uint8_t> SaveToStream(TDataCursor& Cursor, TStreamMode Mode,
                                                 bool WantsProgress) = 0;
  // REQUEST_LOADFROMSTREAM: Size bytes at Buffer loaded into the server
  // cursor's table.
  virtual void LoadFromStream(TDataCursor& Cursor, const std::uint8_t* Buffer, std::size_t Size,
                              TStreamMode Mode, const TRemoteStreamLoad& Load) = 0;
  // REQUEST_IMPORTTABLE, REQUEST_EXPORTTABLE: FileName names a file of the
  // server's database. The reply carries no count of records.
  virtual void ImportTable(TDataCursor& Cursor, const std::string& FileName,
                           const TTextFileOptions& Options) = 0;
  virtual void ExportTable(TDataCursor& Cursor, const std::string& FileName,
                           const TTextFileOptions& Options) = 0;
};

// Installs Requests (null removes it) and returns the one before.
TRemoteStreamRequests* InstallRemoteStreamRequests(TRemoteStreamRequests* Requests);
// The installed road; raises 11280 for Cursor's database when none is.
TRemoteStreamRequests& RemoteStreamRequests(const TCursorIdentity& Cursor);
// The same for a whole cursor (defined with the cursor).
TRemoteStreamRequests& RemoteStreamRequests(const TDataCursor& Cursor);

}  // namespace vorlex

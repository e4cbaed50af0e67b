// TCursorExchange: one request of a remote cursor on its session's
// connection. It holds the session's request lock from construction to
// destruction, packs the cursor's handle first (the create request packs the
// database's instead), runs the exchange serving the server's callbacks on
// the cursor (filter, progress, stepped progress, log, data lost, cached
// update error), raises the server's error, and reads the reply's items:
// the cursor info that ends most replies, records and bookmarks of their
// exact sizes, the table information.
//
// Usage: TCursorExchange X(Cursor, Code); X.PackPosition(); X.PackValue(..);
// X.Run(); then X.UnpackCursorInfo(), X.UnpackValue<..>() in reply order.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/storage/remote/remote_connection.h"

namespace vorlex {

class TDataCursor;
class TRemoteCursorState;

// Where the items of a cursor info are read from: the reply just received,
// or the saved reply of a read-ahead.
class TCursorInfoSource {
 public:
  virtual ~TCursorInfoSource() = default;
  // The next item's bytes and length (15002 past the end).
  virtual std::uint32_t View(const std::uint8_t*& Bytes) = 0;
};

// 15002 for a reply that is shorter than, or not shaped as, the request's
// reply must be.
[[noreturn]] void RaiseShortReply(const TDataCursor& Cursor);
// Reads a cursor info from Source into Cursor: the server cursor's numbers
// and bookmark, the table's counters, the crack flags.
void UnpackCursorInfo(TDataCursor& Cursor, TCursorInfoSource& Source);
// Reads the static table information of an open reply into Cursor's table.
void UnpackStaticTableInfo(TDataCursor& Cursor, TCursorInfoSource& Source);
// Reads the static table information of an open reply and leaves Cursor's
// table as it is (other cursors use its description).
void SkipStaticTableInfo(TDataCursor& Cursor, TCursorInfoSource& Source);

class TCursorExchange : private TCursorInfoSource {
 public:
  // Starts Code for Cursor. Options.Continue reads a reply that arrived
  // already (the statement that opened a result cursor holds the lock and
  // received it): nothing is locked, packed or sent then.
  struct TOptions {
    bool Continue = false;
  };
  TCursorExchange(TDataCursor& Cursor, std::uint16_t Code) : TCursorExchange(Cursor, Code, {}) {}
  TCursorExchange(TDataCursor& Cursor, std::uint16_t Code, TOptions Options);
  ~TCursorExchange() override;
  TCursorExchange(const TCursorExchange&) = delete;
  TCursorExchange& operator=(const TCursorExchange&) = delete;

  TRemoteConnection& Connection() { return FConnection; }

  // --- Packing ------------------------------------------------------------
  // The cursor's position: its bookmark as last received, BOF, EOF.
  void PackPosition();
  // Another cursor's handle and position (a move to that cursor).
  void PackOtherPosition(TDataCursor& Other);
  void Pack(const void* Bytes, std::uint32_t Length) { FConnection.Pack(Bytes, Length); }
  template <typename T>
  void PackValue(T Value) {
    FConnection.PackValue(Value);
  }
  void PackText(const std::string& Text) { FConnection.PackText(Text); }

  // Sends and receives, serving callbacks, then raises the server's error.
  // SaveReply first keeps the reply's items as the cursor's saved reply
  // (a read-ahead), also when the reply carries an error.
  void Run(bool SaveReply = false);
  // A reply arrived whole: what Run raised after it is the server's answer
  // (or this side's reading of it), not a lost connection.
  bool Replied() const { return FReplied; }

  // --- The reply ----------------------------------------------------------
  template <typename T>
  T UnpackValue() {
    return FConnection.UnpackValue<T>();
  }
  std::string UnpackText() { return FConnection.UnpackText(); }
  // An item of exactly Size bytes into Destination (15002 otherwise).
  void UnpackExact(void* Destination, std::uint32_t Size);
  // An item of exactly Size bytes skipped.
  void SkipExact(std::uint32_t Size);
  void UnpackCursorInfo() { vorlex::UnpackCursorInfo(FCursor, *this); }
  void UnpackStaticTableInfo() { vorlex::UnpackStaticTableInfo(FCursor, *this); }
  void SkipStaticTableInfo() { vorlex::SkipStaticTableInfo(FCursor, *this); }
  // Whether the reply's next items are a static table information (whose
  // first item is one byte) rather than a cursor info (whose first is four).
  bool NextIsStaticTableInfo() const;

 private:
  std::uint32_t View(const std::uint8_t*& Bytes) override {
    return FConnection.GetReceiveBuffer().UnpackView(Bytes);
  }
  // Serves one callback of Kind with the reply's items; false for a kind
  // this cursor does not serve.
  bool ServeCallback(std::uint16_t Kind);

  // Shows no value in a BLOB field of a server's record image that holds
  // the server's handle of an open value.
  void DropServerBlobHandles(std::uint8_t* Image) const;

  TDataCursor& FCursor;
  TRemoteConnection& FConnection;
  bool FContinue;
  bool FReplied = false;
  // A cached-update error was answered with "abort".
  bool FAbortAnswered = false;
  // The cached-update error handler failed; raised after the reply.
  std::exception_ptr FHandlerFailure;
};

// The codes of requests that neither move the server cursor nor change its
// records: a read-ahead block stays valid across them.
bool KeepsReadAhead(std::uint16_t Code);

}  // namespace vorlex

// Table streams against a server that reads no stream mode: a stream with
// record headers would be taken as a plain one there, so the client keeps
// it back, and the connection stays usable.
#include <gtest/gtest.h>

#include <vector>

#include "engine/cursor/streams/stream_format.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/cursor/wire/stream_wire.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/wire/cursor_peer.h"

namespace vorlex::testing {
namespace {

TEST_F(CursorPeerTest, StreamsWithRecordHeadersStayOffServersWithoutModes) {
  InstallRemoteStreamWire();
  Fill(3);
  Peer.Version = 41600;
  Connect();
  TDataCursor& Remote = OpenRemote();
  const std::vector<std::uint8_t> Stream(40, 0);
  for (const TStreamMode Mode : {TStreamMode::Identity, TStreamMode::CachedChanges}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    EXPECT_EQ(ErrorCodeOf([&] { TTableStreams(Remote).SaveToStream(Mode); }),
              VORLEX_REMOTEINVREQUEST);
    EXPECT_EQ(ErrorCodeOf([&] {
                TTableStreams(Remote).LoadFromStream(Stream.data(), Stream.size(), Mode);
              }),
              VORLEX_REMOTEINVREQUEST);
  }
  EXPECT_EQ(Remote.GetRecordCount(), 3);
}

}  // namespace
}  // namespace vorlex::testing

// The items of a remote cursor's add-index request: the data-loss byte goes
// only to servers that read it (4.25 on); an older server would take it for
// the start of the next request.
#include <gtest/gtest.h>

#include "engine/cursor/indexbuild/index_management.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/request_codes.h"
#include "tests/engine/cursor/wire/cursor_peer.h"

namespace vorlex::testing {
namespace {

using IndexRequestTest = CursorPeerTest;

TEST_F(IndexRequestTest, DataLossByteOnlyForServersThatReadIt) {
  // Handle, bookmark, BOF, EOF, definition, progress [, data lost].
  struct TCase {
    std::int64_t Version;
    std::size_t Items;
  };
  for (const TCase Case : {TCase{42500, 7}, TCase{42400, 6}}) {
    SCOPED_TRACE(Case.Version);
    Peer.Version = Case.Version;
    FirstOpen = true;
    Connect();
    RemoteCursors.push_back(std::make_unique<TDataCursor>(RemoteDatabase, false));
    TDataCursor& Remote = *RemoteCursors.back();
    Remote.SetTableName("Posts");
    Remote.Flags().Exclusive = true;
    Remote.OpenCursor();
    TIndexDefinition Definition;
    Definition.Name = "ByCount";
    Definition.FieldNumbers[0] = pCount;
    // The peer answers nothing the client can read: only the request counts.
    EXPECT_THROW(TIndexManagement(Remote).AddSecondaryIndex(Definition, {.WantDataLost = true}),
                 EVORLEXEngineError);
    std::vector<TPeerRequest> Sent;
    for (const TPeerRequest& Each : Peer.Requests())
      if (Each.Code == REQUEST_ADDSECONDARYINDEX) Sent.push_back(Each);
    ASSERT_FALSE(Sent.empty());
    const std::vector<std::string>& Items = Sent.back().Items;
    ASSERT_EQ(Items.size(), Case.Items);
    EXPECT_EQ(Items[4].size(), static_cast<std::size_t>(IndexDefinitionSize));
    EXPECT_EQ(Items[5], std::string(1, '\0'));  // no progress wanted
    if (Case.Items == 7) {
      EXPECT_EQ(Items[6], std::string(1, '\1'));
    }
    RemoteCursors.clear();
    RemoteSession->CloseDataDirectory(RemoteDatabase, false);
    RemoteDatabase = nullptr;
    RemoteSession->Logout();
    RemoteSession.reset();
  }
}

}  // namespace
}  // namespace vorlex::testing

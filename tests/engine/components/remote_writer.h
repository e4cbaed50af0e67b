// Writes through the engine alone, for tests whose event handlers work with
// the components (whose headers do not mix with the cursor's): a table made
// on a server database's directory, and a remote cursor on a server's
// database over the loopback that writes and reads the rows of a table
// (id INTEGER, name VARCHAR(20)).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/loopback/remote_database.h"

namespace vorlex {
class TDataCursor;
}  // namespace vorlex

namespace vorlex::testing {

// Runs SQL on Path's tables through a local engine session of its own.
void RunLocalSql(const std::string& Path, const std::string& Text);

class TRemoteWriter {
 public:
  TRemoteWriter(std::int32_t Port, const std::string& User, const std::string& Password,
                const std::string& Database, const std::string& Table);
  ~TRemoteWriter();
  TRemoteWriter(const TRemoteWriter&) = delete;
  TRemoteWriter& operator=(const TRemoteWriter&) = delete;

  // Each answers the code of the engine error the write raised, 0 when none.
  int Append(std::int32_t Id, const std::string& Name);
  int RenameFirst(const std::string& Name);
  // "id|name" of every row, as the server's table holds them.
  std::vector<std::string> Rows();

 private:
  TRemoteDatabase FRemote;
  std::unique_ptr<TDataCursor> FCursor;
};

}  // namespace vorlex::testing

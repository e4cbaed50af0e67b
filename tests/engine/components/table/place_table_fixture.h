// The table tests run twice, on a local database and on a server's over the
// loopback (see place_fixture.h), with table components on the case's
// database.
#pragma once

#include <memory>
#include <string>

#include "engine/components/table/vorlex_table.h"
#include "tests/engine/components/query/place_fixture.h"

namespace vorlex::testing {

class PlaceTableTest : public PlaceTest {
 public:
  // A closed table component on the case's database.
  std::unique_ptr<TVORLEXTable> Table(const std::string& Name) const {
    auto Made = std::make_unique<TVORLEXTable>(nullptr);
    Made->SetSessionName(SessionName());
    Made->SetDatabaseName(PlaceDatabase());
    Made->SetTableName(Name);
    return Made;
  }
};

}  // namespace vorlex::testing

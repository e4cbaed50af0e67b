// The update tests' table: "items" (integer key, name, quantity) with five
// rows, on the query tests' database "Main", read back in key order.
#pragma once

#include <string>
#include <vector>

#include "tests/engine/components/query/query_fixture.h"

namespace vorlex::testing {

class ItemsTest : public QueryTest {
 public:
  void SetUp() override {
    QueryTest::SetUp();
    Exec("CREATE TABLE items (id INTEGER, name VARCHAR(20), qty INTEGER, PRIMARY KEY (id))");
    Exec(
        "INSERT INTO items VALUES (1, 'one', 10); INSERT INTO items VALUES (2, 'two', 20); "
        "INSERT INTO items VALUES (3, 'three', 20); INSERT INTO items VALUES (4, 'four', 40); "
        "INSERT INTO items VALUES (5, 'five', 50)");
  }
  static std::vector<std::string> Stored() {
    return RowsOf("SELECT id, name, qty FROM items ORDER BY id");
  }
  static std::vector<std::string> Original() {
    return {"1|one|10", "2|two|20", "3|three|20", "4|four|40", "5|five|50"};
  }
  // A live query on the whole table, open.
  static std::unique_ptr<TVORLEXQuery> OpenLive() {
    auto Query = MakeQuery("SELECT * FROM items", true);
    Query->Open();
    return Query;
  }
};

}  // namespace vorlex::testing

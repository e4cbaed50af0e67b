// Another process, with an engine of its own, on the "items" table of the
// update tests: what it reads and what it changes. The engine's own headers
// stay out of the component tests, which include only these functions.
#pragma once

#include <string>
#include <vector>

namespace vorlex::testing {

// Whether a second process reads exactly Expected ("id|name|qty" per row in
// key order, NULL as "<null>") from "items" in Directory.
bool OtherProcessReadsItems(const std::string& Directory, const std::vector<std::string>& Expected);

// Whether a second process ran Statement on the database in Directory and
// it changed exactly one row.
bool OtherProcessChangesOneRow(const std::string& Directory, const std::string& Statement);

}  // namespace vorlex::testing

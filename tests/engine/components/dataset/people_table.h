// The dataset tests' table, made and read through the engine cursor: a few
// thousand people with an integer key, a case-insensitive name index, a
// float, a currency, a date, a timestamp, a memo and a graphic. The cursor's
// own headers stay out of the dataset tests, which see the cursor only as
// an opaque pointer from here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <memory>

namespace vorlex {
class TDataCursor;
class TDataDirectory;
class TQueryStatement;
}  // namespace vorlex

namespace vorlex::testing {

// Field numbers of the table.
enum TPeopleField : std::uint16_t { pID = 1, pName, pAmount, pPrice, pBorn, pStamp, pNotes, pLogo };

// One row as the bare cursor reads it (Born a day number, Stamp milliseconds).
struct TPerson {
  std::int32_t ID = 0;
  std::optional<std::string> Name;
  double Amount = 0;
  double Price = 0;
  std::int32_t Born = 0;
  double Stamp = 0;
  std::string Notes;
  std::string Logo;
  bool operator==(const TPerson&) const = default;
};

// The row the table is filled with for key I (0-based).
TPerson PersonRow(int I);

// Creates "people" in Database's directory and appends Count rows through a
// cursor, in a random key order.
void CreatePeople(TDataDirectory* Database, int Count);

// A new open cursor on "people" (the caller, or a dataset, frees it).
TDataCursor* OpenPeople(TDataDirectory* Database);

// Every row through a fresh cursor in key order (Index "" primary).
std::vector<TPerson> ReadPeople(TDataDirectory* Database, const std::string& Index = "");

// The canned result of one SELECT on Database, kept for as long as the
// object lives.
class TSelectResult {
 public:
  TSelectResult(TDataDirectory* Database, const std::string& Text);
  ~TSelectResult();
  TDataCursor* Cursor() const { return FCursor; }

 private:
  std::unique_ptr<TQueryStatement> FStatement;
  TDataCursor* FCursor = nullptr;
};

// Whether a second process, with an engine of its own, reads exactly
// Expected from the table in Directory.
bool OtherProcessReadsPeople(const std::string& Directory, const std::vector<TPerson>& Expected);

// Whether a second process, with an engine of its own, changed the name of
// the row with that key in the table in Directory.
bool OtherProcessRenames(const std::string& Directory, std::int32_t ID, const std::string& Name);

// Changes the name of the row with that key through another cursor.
void RenameThroughOtherCursor(TDataDirectory* Database, std::int32_t ID, const std::string& Name);

// The record image bytes of the row with that key, read by a fresh cursor.
std::vector<std::uint8_t> StoredImage(TDataDirectory* Database, std::int32_t ID);

}  // namespace vorlex::testing

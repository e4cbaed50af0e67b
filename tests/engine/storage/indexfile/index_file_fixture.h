// Surroundings of the index file: the test table's fields, its data file with
// a chosen page size and an index file over it, and small helpers for keys
// and definitions; a fresh engine and a private directory per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/datafile/data_file.h"
#include "engine/storage/indexfile/index_file.h"
#include "tests/support/engine_errors.h"
#include "tests/support/engine_test.h"
#include "tests/support/field_definitions.h"
#include "tests/support/file_owner.h"

namespace vorlex::testing {

// ID (integer, key part 4), Memo (memo BLOB), Name (string of 5, key part 6),
// Photo (graphic BLOB), Notes (string of 400, key part 401).
inline std::vector<TFieldDefinition> TestTableFields() {
  return {MakeField(1, "ID", 6, 0, 0, 4, 25), MakeField(2, "Memo", 3, 22, 0, 8, 30),
          MakeField(3, "Name", 1, 0, 5, 6, 39), MakeField(4, "Photo", 3, 26, 0, 8, 46),
          MakeField(5, "Notes", 1, 0, 400, 401, 55)};
}

// The fields as the index rules see them, for tests of the pure rules.
inline TIndexTableInfo TestTableInfo(std::int32_t PageSize = 1024) {
  TIndexTableInfo Info;
  Info.PageSize = PageSize;
  Info.Fields = {{"ID", 6, 0, 4},
                 {"Memo", 3, 22, 8},
                 {"Name", 1, 0, 6},
                 {"Photo", 3, 26, 8},
                 {"Notes", 1, 0, 401}};
  // A table that was never rebuilt: every field's number is its position.
  for (std::size_t i = 0; i < Info.Fields.size(); ++i)
    Info.Fields[i].FieldNo = static_cast<std::int16_t>(i + 1);
  return Info;
}

// A definition over the given field numbers; KeySize counted as the cursor
// counts it.
inline TIndexDefinition MakeIndex(const std::string& Name,
                                  std::initializer_list<std::int16_t> Fields, bool Unique,
                                  std::uint16_t KeySize) {
  TIndexDefinition D;
  D.Name = Name;
  D.Unique = Unique ? 1 : 0;
  D.KeySize = KeySize;
  int i = 0;
  for (std::int16_t F : Fields) D.FieldNumbers[static_cast<std::size_t>(i++)] = F;
  D.FieldCount = static_cast<std::uint8_t>(i);
  return D;
}

// A data file and an index file in memory only: the data header gives the
// page size and the fields; nothing is opened, so pages can be made and
// converted without any file.
struct TPageWorkbench {
  explicit TPageWorkbench(int PageSize) : Data(&Table), Index(&Table, &Data) {
    Data.UpdateHeader(0, 0, 0, false, {}, "", PageSize, 512, 0);
  }
  // Slot 1 takes these key settings; pages are initialised for it.
  void Define(std::uint16_t KeySize, bool Unique, std::uint8_t Compression,
              bool NoKeyStatistics = false) {
    TIndexDefinition& D = Index.Definitions[1];
    D.KeySize = KeySize;
    D.Unique = Unique ? 1 : 0;
    D.Compression = Compression;
    D.NoKeyStatistics = NoKeyStatistics ? 1 : 0;
  }
  std::unique_ptr<TPage> NewPage(std::uint8_t PageType) {
    auto Page = std::make_unique<TPage>(&Index);
    Page->Initialize(1);
    Page->SetPageType(PageType);
    return Page;
  }
  TTestFileOwner Table;
  TDataFile Data;
  TIndexFile Index;
};

// A fresh engine and a private directory per test.
class TIndexFileTest : public TFreshEngineTest {
 protected:
  // Creates the data file of the test table with this page size; it stays open.
  void CreateDataFile(TDataFile& File, std::int32_t PageSize) {
    File.FileName = PathOf("activity.dat");
    File.CreateFile();
    const std::vector<TFieldDefinition> Fields = TestTableFields();
    const std::vector<const TFieldDefinition*> Pointers = FieldPointers(Fields);
    File.UpdateHeader(0, 0, 0, false, {}, "", PageSize, 512, 0);
    File.AddFields(static_cast<std::uint16_t>(Pointers.size()), Pointers.data());
    File.WriteHeader(true);
    File.WriteFields();
  }
};

}  // namespace vorlex::testing

// Alter under test: the structure of "Items" to change, the data-lost
// questions an alter asks with scripted answers, and the table's files to
// compare before and after.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/alter/alter_request.h"
#include "engine/cursor/tableops/table_operations.h"
#include "tests/engine/cursor/copy/copy_fixture.h"

namespace vorlex::testing {

// One question the callback received.
struct TQuestion {
  std::uint8_t Cause = 0;
  std::string Context;
  bool operator==(const TQuestion&) const = default;
};

inline void PrintTo(const TQuestion& Q, std::ostream* Out) {
  *Out << "{" << static_cast<int>(Q.Cause) << ", '" << Q.Context << "'}";
}

// An answer: the Continue and StopAsking flags handed back.
struct TAnswer {
  bool Continue = true;
  bool StopAsking = false;
};

class AlterTest : public CopyTest {
 protected:
  // The settings Items was made with, the last autoincrement value kept.
  static TAlterTableRequest SameSettings() {
    TAlterTableRequest Request;
    Request.Table.IndexPageSize = 1024;
    Request.Table.LastAutoIncID = KeepLastAutoIncID;
    return Request;
  }

  // Alters Items to Structure through a closed exclusive cursor that asks
  // the scripted answers (none: no callback).
  void Alter(TItemsStructure& Structure, TAlterTableRequest Request = SameSettings(),
             bool WithCallback = true) {
    TDataCursor& Cursor = Closed();
    if (WithCallback)
      Cursor.SetDataLostCallback(reinterpret_cast<std::intptr_t>(this), &OnDataLost);
    auto Fields = Structure.FieldPointers();
    TTableAlter(Cursor).AlterTable(Request, static_cast<std::uint16_t>(Fields.size()),
                                   Fields.data(), Structure.IndexCount, Structure.Slots());
  }

  // The data file past its header: definitions and records.
  std::vector<char> DataBody(const std::string& Name = "Items") const {
    std::vector<char> Data = Bytes(FileOf(Name, ".dat"));
    Data.erase(Data.begin(), Data.begin() + TableFileHeaderSize);
    return Data;
  }

  // A rebuilt record gets the hash of its new layout.
  static std::vector<TItemRow> WithoutHashes(std::vector<TItemRow> Rows) {
    for (TItemRow& Row : Rows) Row.Hash.clear();
    return Rows;
  }

  std::vector<TQuestion> Questions;
  std::vector<TAnswer> Answers;  // first first; Continue once they run out

 private:
  static bool OnDataLost(std::intptr_t Self, std::uint8_t Cause, const std::string& Context,
                         bool& Continue, bool& StopAsking) {
    auto& Test = *reinterpret_cast<AlterTest*>(Self);
    Test.Questions.push_back({Cause, Context});
    if (!Test.Answers.empty()) {
      Continue = Test.Answers.front().Continue;
      StopAsking = Test.Answers.front().StopAsking;
      Test.Answers.erase(Test.Answers.begin());
    }
    return true;
  }
};

}  // namespace vorlex::testing

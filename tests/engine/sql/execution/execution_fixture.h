// The execution tests' readers of an executed statement's rows as texts
// (tables of any type come from MakeTypedTable, the same rows in a SQLite
// peer where the peer has the type): numbers in one normal form on both
// sides so that the peer's answer compares as it stands.
#pragma once

#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/foundation/types/field_types.h"
#include "tests/engine/sql/sql_fixture.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {

// Floats with 12 significant digits, shortest form: both engines' texts of
// the same double agree, and rounding noise in the last digits does not count.
inline std::string NumberText(double Value) {
  if (Value == 0) return "0";
  char Text[64];
  const auto End =
      std::to_chars(Text, Text + sizeof(Text), Value, std::chars_format::general, 12).ptr;
  std::string Out(Text, End);
  // Integral floats read "3", as the peer's integers do.
  return Out;
}

// The value of a field of a result record as text ("NULL" for NULL).
inline std::string ResultFieldText(TDataCursor& Cursor, std::uint16_t Number,
                                   const std::uint8_t* Record) {
  const TFieldDefinition& Definition = *Cursor.GetFieldDefinition(Number);
  std::vector<char> Value(static_cast<std::size_t>(Definition.PhysicalSize) + 2, 0);
  bool IsNull = false;
  Cursor.GetField(Number, Record, Value.data(), IsNull);
  if (IsNull) return "NULL";
  switch (Definition.DataType) {
    case VORLEX_TYPE_ZSTRING:
      return std::string(Value.data());
    case VORLEX_TYPE_BLOB: {
      auto* Image = const_cast<std::uint8_t*>(Record);
      const std::int32_t Size = Cursor.OpenBlob(Number, Image, {});
      std::string Text(static_cast<std::size_t>(Size), '\0');
      if (Size > 0) Cursor.GetBlob(Number, Image, 0, Text.data(), Size, TBlobFieldList::Logical);
      Cursor.FreeBlob(Number, Image, TBlobFieldList::Logical);
      return Text;
    }
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_BOOL: {
      std::int16_t X = 0;
      std::memcpy(&X, Value.data(), sizeof(X));
      return std::to_string(X);
    }
    case VORLEX_TYPE_INT64: {
      std::int64_t X = 0;
      std::memcpy(&X, Value.data(), sizeof(X));
      return std::to_string(X);
    }
    case VORLEX_TYPE_FLOAT: {
      double X = 0;
      std::memcpy(&X, Value.data(), sizeof(X));
      return NumberText(X);
    }
    default: {
      std::int32_t X = 0;
      std::memcpy(&X, Value.data(), sizeof(X));
      return std::to_string(X);
    }
  }
}

// The plan text with the footer's seconds written as "<s>".
inline std::string WithoutSeconds(std::string Plan) {
  const std::string Before = " rows affected in ";
  const std::size_t At = Plan.find(Before);
  const std::size_t End = At == std::string::npos ? At : Plan.find(" seconds", At);
  if (End != std::string::npos) {
    Plan.replace(At + Before.size(), End - At - Before.size(), "<s>");
  }
  return Plan;
}

class ExecutionTest : public SqlTest {
 protected:
  // Executes the prepared statement and returns its visible rows in the
  // result cursor's order.
  TTuples Run(const std::string& Sql, std::string* PlanText = nullptr) {
    Prepare(Sql);
    return Rows(PlanText);
  }
  TTuples Rows(std::string* PlanText = nullptr) {
    std::string Plan;
    TExecuteOptions Options;
    Options.GeneratePlan = PlanText != nullptr;
    TDataCursor& Cursor = *Statement->ExecuteStatement({}, Options, Plan);
    if (PlanText != nullptr) *PlanText = Plan;
    return CursorRows(Cursor);
  }
  static TTuples CursorRows(TDataCursor& Cursor) {
    TTuples Out;
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize());
    Cursor.SetToBegin();
    while (Cursor.GetNextRecord(Buffer.data()) == 0) {
      std::vector<std::string> Row;
      for (std::uint16_t Field = 1; Field <= Cursor.GetFieldCount(); ++Field) {
        if (Cursor.GetFieldDefinition(Field)->NoHash != 0) continue;
        Row.push_back(ResultFieldText(Cursor, Field, Buffer.data()));
      }
      Out.push_back(Row);
    }
    return Out;
  }
  static TTuples Sorted(TTuples Rows) {
    std::sort(Rows.begin(), Rows.end());
    return Rows;
  }
  // The peer's rows with its floats in the engine's normal form.
  TTuples PeerRows(const std::string& Sql, bool Ordered) {
    TTuples Rows = Peer.OrderedQuery(Sql);
    for (auto& Row : Rows) {
      for (std::string& Cell : Row) {
        if (Cell.find('.') == std::string::npos && Cell.find('e') == std::string::npos) continue;
        double Value = 0;
        const auto [End, Error] = std::from_chars(Cell.data(), Cell.data() + Cell.size(), Value);
        if (Error == std::errc() && End == Cell.data() + Cell.size()) Cell = NumberText(Value);
      }
    }
    return Ordered ? Rows : Sorted(Rows);
  }

  TSqlitePeer Peer;
};

}  // namespace vorlex::testing

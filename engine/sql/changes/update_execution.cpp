// UPDATE: each master record that a joined row passing WHERE reaches is
// rewritten once. A statement whose changes could meet its own reading
// finds all its records first and then rewrites them by their record
// numbers; any other rewrites each as it reads it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/sql/changes/change_execution.h"
#include "engine/sql/changes/changed_rows.h"
#include "engine/sql/changes/value_storing.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/row_conditions.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/storage/indexfile/page.h"

namespace vorlex {

namespace {

// The values of a joined UPDATE as each found master record's joined row
// gave them. They read columns of the other source tables (and the
// master's), which the reading has left by the time the record is changed:
// they are evaluated when the row is found and kept, so that every record
// takes the values of the tables as they stood before the statement changed
// any (a BLOB value by its content). Without joins the values read the
// master's record alone, unchanged until its own change, and are evaluated
// when it is changed.
class TFoundValues {
 public:
  explicit TFoundValues(TDataQuery& Query)
      : FQuery(Query), FKeeps(PreparedQuery(Query).GetJoinsPresent()) {}

  bool Keeps() const { return FKeeps; }

  // Evaluates the values for the current joined row and keeps them as the
  // next found row's.
  void Keep() {
    EvaluateUpdateValues(FQuery);
    FStarts.push_back(FBytes.size());
    for (const auto& Value : FQuery.UpdateValues()) {
      const TExpToken& Tree = *Value->Expression;
      // A constant holds its value for every row.
      if (Constant(Tree)) continue;
      const std::int32_t Size =
          Tree.ValueIsNull ? 0 : std::clamp(Tree.DataSize, 0, Tree.ValueBufferSize);
      const THeader Header{Size,          Tree.DataSize, Tree.ValueIsNull, Tree.ValueClipped,
                           Tree.DataType, Tree.SubType,  Tree.Scale};
      const auto* Bytes = reinterpret_cast<const std::uint8_t*>(&Header);
      FBytes.insert(FBytes.end(), Bytes, Bytes + sizeof(Header));
      const auto* Data = reinterpret_cast<const std::uint8_t*>(Tree.ValueData);
      FBytes.insert(FBytes.end(), Data, Data + Size);
    }
  }
  // Puts the values kept for the found row Place back into the values'
  // trees.
  void Restore(std::size_t Place) {
    const std::uint8_t* From = FBytes.data() + FStarts[Place];
    for (const auto& Value : FQuery.UpdateValues()) {
      TExpToken& Tree = *Value->Expression;
      if (Constant(Tree)) continue;
      THeader Header;
      std::memcpy(&Header, From, sizeof(Header));
      From += sizeof(Header);
      if (Tree.ValueBufferSize < Header.Stored) Tree.ResizeValueBuffer(Header.Stored);
      if (Header.Stored > 0) std::memcpy(Tree.ValueData, From, Header.Stored);
      From += Header.Stored;
      Tree.DataSize = Header.DataSize;
      Tree.ValueIsNull = Header.Null;
      Tree.ValueClipped = Header.Clipped;
      Tree.DataType = Header.DataType;
      Tree.SubType = Header.SubType;
      Tree.Scale = Header.Scale;
    }
  }

 private:
  struct THeader {
    std::int32_t Stored;  // value bytes that follow
    std::int32_t DataSize;
    bool Null;
    bool Clipped;
    std::uint8_t DataType;
    std::uint8_t SubType;
    std::uint8_t Scale;
  };
  static bool Constant(const TExpToken& Tree) {
    return Tree.TokenType == etCONST || Tree.TokenType == etNULL;
  }

  TDataQuery& FQuery;
  const bool FKeeps;
  std::vector<std::size_t> FStarts;  // each found row's first byte
  std::vector<std::uint8_t> FBytes;
};

// Locks and rewrites the master's current record with the values; a
// failure cancels the edit. False when the record is gone.
bool UpdateCurrentRecord(TDataQuery& Query, TSourceTable& Master, std::vector<std::uint8_t>& Work,
                         bool Evaluated) {
  TDataCursor& Cursor = *Master.GetCursor();
  std::memcpy(Work.data(), Master.GetCurRecordBuffer(), Work.size());
  if (Cursor.GetCurrentRecord(Work.data(), true) != 0) {
    Cursor.CancelRecord();
    return false;
  }
  try {
    StoreUpdateValues(Query, Cursor, Work.data(), TStoreMode::Update, {.Evaluated = Evaluated});
    Cursor.ModifyRecord(Work.data());
  } catch (...) {
    ReleaseStoredBlobs(Cursor);
    Cursor.CancelRecord();
    throw;
  }
  return true;
}

// Whether Token reads one of the master's columns numbered Numbers (a
// column without a source table counts as the master's).
bool ReadsColumn(const TExpToken* Token, const TSourceTable& Master,
                 const std::vector<std::uint16_t>& Numbers) {
  if (Token == nullptr) return false;
  if (Token->TokenType == etFIELD &&
      (Token->SourceTable == &Master || Token->SourceTable == nullptr) &&
      std::find(Numbers.begin(), Numbers.end(), Token->FieldNumber) != Numbers.end()) {
    return true;
  }
  if (ReadsColumn(Token->LeftToken, Master, Numbers) ||
      ReadsColumn(Token->RightToken, Master, Numbers)) {
    return true;
  }
  return std::any_of(
      Token->Arguments.begin(), Token->Arguments.end(),
      [&](const TExpToken* Argument) { return ReadsColumn(Argument, Master, Numbers); });
}

// Whether the statement must find all its rows before it changes the
// first: when its reading may show it records it has changed (joins,
// sub-queries), or when a change may move a record within the reading. The
// master is read in physical order, where a record keeps its place whatever
// its change, through its part of WHERE as a filter: a change of a column
// that WHERE reads may take the record out of the filter's set, and the
// reading, repositioned after the change, would lose its place. Any other
// statement changes each row as it reads it.
bool FindsRowsFirst(TDataQuery& Query, const TSourceTable& Master) {
  if (ReadingMayShowChanges(Query)) return true;
  std::vector<std::uint16_t> Numbers;
  for (const auto& Field : Query.UpdateFields()) Numbers.push_back(Field->Expression->FieldNumber);
  return ReadsColumn(PreparedQuery(Query).WhereExpression().get(), Master, Numbers);
}

}  // namespace

bool ExecuteUpdateQuery(TDataQuery& Query) {
  TSourceTable& Master = *PreparedQuery(Query).GetChangeTarget();
  TDataCursor& Cursor = *Master.GetCursor();
  Cursor.SetIndexPos(PhysicalOrderPosition);
  StartChangedRowReading(Query);
  std::vector<std::uint8_t> Work(Cursor.GetRecordSize());
  const TRowConditions Conditions(Query);
  if (!FindsRowsFirst(Query, Master)) {
    return RunChangedRowLoop(Query, Master, [&](std::int32_t) {
      if (!Conditions.Pass() || !UpdateCurrentRecord(Query, Master, Work, false)) {
        return TChangedRowStep::Skipped;
      }
      return TChangedRowStep::Changed;
    });
  }
  TFoundValues Values(Query);
  return RunFoundRowLoop(
      Query, Master,
      [&](std::int32_t) {
        if (!Conditions.Pass()) return false;
        if (Values.Keeps()) Values.Keep();
        return true;
      },
      [&](std::int32_t Number, std::size_t Place) {
        if (!StandOnFoundRecord(Master, Number)) return false;
        if (Values.Keeps()) Values.Restore(Place);
        return UpdateCurrentRecord(Query, Master, Work, Values.Keeps());
      });
}

}  // namespace vorlex

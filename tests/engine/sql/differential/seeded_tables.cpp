/*
 * Generates the rows of t1 and t2 from a random engine and stores them in two databases, the
 * engine's and a SQLite peer's. GenerateTables makes the rows once, as SQL literals in memory, and
 * WriteTables hands those same rows to both sides. The peer takes the literals as they are in
 * INSERT statements, while the engine's side turns them back into binary values and appends them
 * through a cursor.
 */
#include "tests/engine/sql/differential/seeded_tables.h"

#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::testing {

namespace {

void Run(TQueryStatement& Statement, const std::string& Sql) {
  Statement.PrepareStatement(Sql, 1, 1);
  std::string Plan;
  Statement.ExecuteStatement({}, {}, Plan);
}

// A column type in the engine's SQL and in SQLite's.
struct TTypeNames {
  const char* Engine;
  const char* Peer;
};

TTypeNames TypeNames(TValueKind Kind) {
  switch (Kind) {
    case TValueKind::Integer:
      return {"INTEGER", "INTEGER"};
    case TValueKind::Float:
      return {"FLOAT", "REAL"};
    case TValueKind::Text:
      break;
  }
  // The longest seeded word, "cherry", has six characters and fits; a new word must stay within
  // eight.
  return {"VARCHAR(8)", "TEXT"};
}

// NULL one time in Odds.
bool IsNull(std::mt19937& Random, unsigned Odds) {
  return Random() % Odds == 0;
}

void AppendRows(TDataCursor& Writer, const TSeededTable& Table) {
  std::vector<std::uint8_t> Buffer(Writer.GetRecordSize());
  for (const TRow& Row : Table.Rows) {
    // The buffer serves every row and NULL cells are skipped below, so it has to be reset first,
    // or a skipped field could keep the previous row's value.
    Writer.InitRecord(Buffer.data());
    for (std::size_t I = 0; I < Row.size(); ++I) {
      // Field numbers start at 1, while the cells are indexed from 0.
      const auto Number = static_cast<std::uint16_t>(I + 1);
      if (!Row[I]) continue;
      switch (Table.Columns[I].Kind) {
        case TValueKind::Integer: {
          // PutField receives a bare pointer, so the variable's type must match the width of the
          // column's type.
          const std::int32_t Value = std::stoi(*Row[I]);
          Writer.PutField(Number, Buffer.data(), &Value, false, false);
          break;
        }
        case TValueKind::Float: {
          const double Value = std::stod(*Row[I]);
          Writer.PutField(Number, Buffer.data(), &Value, false, false);
          break;
        }
        case TValueKind::Text: {
          // The peer's literal is quoted.
          const std::string Text = Row[I]->substr(1, Row[I]->size() - 2);
          Writer.PutField(Number, Buffer.data(), Text.c_str(), false, false);
          break;
        }
      }
    }
    Writer.AppendRecord(Buffer.data());
  }
}

}  // namespace

const std::vector<std::string>& SeededWords() {
  static const std::vector<std::string> Words = {"apple", "Apple", "berry", "cherry", "date",
                                                 "Fig",   "fig",   "grape", "kiwi",   "lemon",
                                                 "lime",  "mango", "Melon", "nut"};
  return Words;
}

// A NULL cell costs one draw and a filled one at least two, so changing the odds, the columns or
// the row counts changes all the data drawn afterwards from the same seed.
std::vector<TSeededTable> GenerateTables(std::mt19937& Random, int Rows1, int Rows2) {
  auto Word = [&] { return "'" + SeededWords()[Random() % SeededWords().size()] + "'"; };
  TSeededTable T1{"t1",
                  {{"id", TValueKind::Integer},
                   {"a", TValueKind::Integer},
                   {"b", TValueKind::Integer},
                   {"f", TValueKind::Float},
                   {"s", TValueKind::Text}},
                  {}};
  for (int Id = 1; Id <= Rows1; ++Id) {
    TRow Row{std::to_string(Id)};
    // The cast to int comes before the subtraction because the engine's draws are unsigned: a
    // remainder of 1 must become -2, not wrap to a huge number.
    Row.push_back(IsNull(Random, 7) ? TCell{} : TCell{std::to_string(int(Random() % 16) - 3)});
    Row.push_back(IsNull(Random, 5) ? TCell{} : TCell{std::to_string(Random() % 6)});
    Row.push_back(IsNull(Random, 6) ? TCell{} : TCell{FloatText((int(Random() % 49) - 8) / 4.0)});
    Row.push_back(IsNull(Random, 8) ? TCell{} : TCell{Word()});
    T1.Rows.push_back(Row);
  }
  TSeededTable T2{
      "t2", {{"id", TValueKind::Integer}, {"a", TValueKind::Integer}, {"s", TValueKind::Text}}, {}};
  for (int Id = 1; Id <= Rows2; ++Id) {
    TRow Row{std::to_string(Id)};
    // The range 0 to 12 lies within t1.a's -3 to 12, so joins on a find partners while negative
    // values find none.
    Row.push_back(IsNull(Random, 6) ? TCell{} : TCell{std::to_string(Random() % 13)});
    Row.push_back(IsNull(Random, 9) ? TCell{} : TCell{Word()});
    T2.Rows.push_back(Row);
  }
  return {T1, T2};
}

void WriteTables(TQueryStatement& Statement, const std::vector<TSeededTable>& Tables, bool Indexed,
                 TSqlitePeer& Peer) {
  for (const TSeededTable& Table : Tables) {
    std::string Columns;
    std::string PeerColumns;
    for (const TSeededColumn& Column : Table.Columns) {
      // Taken before either list grows, so one separator serves both.
      const std::string Separator = Columns.empty() ? "" : ", ";
      Columns += Separator + Column.Name + " " + TypeNames(Column.Kind).Engine;
      PeerColumns += Separator + Column.Name + " " + TypeNames(Column.Kind).Peer;
    }
    Run(Statement, "CREATE TABLE " + Table.Name + " (" + Columns + ")");
    Peer.Execute("CREATE TABLE " + Table.Name + " (" + PeerColumns + ")");
    {
      // The block ends the writer's life before the next statement runs, so the cursor is closed
      // by the time the indexes are created.
      TDataCursor Writer(Statement.GetDataDirectory(), false);
      Writer.SetTableName(Table.Name);
      Writer.OpenCursor();
      AppendRows(Writer, Table);
      Writer.CloseCursor(false);
    }
    for (const TRow& Row : Table.Rows) {
      std::string Values;
      for (const TCell& Cell : Row) Values += (Values.empty() ? "" : ", ") + CellText(Cell);
      Peer.Execute("INSERT INTO " + Table.Name + " VALUES (" + Values + ")");
    }
  }
  // The indexes are created over tables already filled, and on the engine's side alone, since an
  // index must not change an answer. The names are fixed, so Tables must include both t1 and t2.
  if (Indexed) {
    Run(Statement, "CREATE INDEX t1_a ON t1 (a)");
    Run(Statement, "CREATE INDEX t1_s ON t1 (s)");
    Run(Statement, "CREATE INDEX t2_a ON t2 (a)");
  }
}

}  // namespace vorlex::testing

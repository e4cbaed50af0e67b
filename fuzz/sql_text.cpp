// SQL text as a client sends it: prepared and, when it prepares, executed
// on a small database (two tables, an index, a memo), with the result read
// to a bound of rows and the run to a bound of time. An input is the text,
// then optionally a NUL and a parameter block bound to the markers: a count
// byte, a type byte per parameter and the block's data buffer as it stands
// (null flags and values at offsets that follow from the types, however
// long the buffer really is). The engine runs as a server's does, keeping
// the files statements name inside the database's directory; a statement
// that may have changed the database is followed by a fresh copy of it.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/session/data_session.h"
#include "fuzz/support/fuzz_harness.h"

namespace vorlex::fuzz {
namespace {

const char* const SetUp[] = {
    "CREATE TABLE t (a INTEGER, b VARCHAR(20), c FLOAT, d DATE, m MEMO, PRIMARY KEY (a))",
    "CREATE INDEX byb ON t (b)",
    "CREATE TABLE u (a INTEGER, k INTEGER, s TIMESTAMP)",
    "INSERT INTO t VALUES (1, 'one', 1.5, CAST('2000-01-02' AS DATE), 'first')",
    "INSERT INTO t VALUES (2, 'two', 2.5, NULL, NULL)",
    "INSERT INTO t VALUES (3, 'three', -3, NULL, 'third note')",
    "INSERT INTO t (a, b) VALUES (4, 'ab')",
    "INSERT INTO u VALUES (1, 10, NULL)",
    "INSERT INTO u VALUES (3, 30, NULL)",
    "INSERT INTO u VALUES (5, 50, NULL)",
};

constexpr int MaxRows = 1000;
constexpr std::chrono::milliseconds MaxTime{1000};

// The parameter types an input chooses from, with the bytes of their values.
struct TParameterType {
  std::uint8_t Type;
  std::uint8_t SubType;
  std::uint16_t Size;
};
constexpr TParameterType ParameterTypes[] = {
    {VORLEX_TYPE_INT32, 0, 4},     {VORLEX_TYPE_ZSTRING, 0, 21},
    {VORLEX_TYPE_FLOAT, 0, 8},     {VORLEX_TYPE_INT64, 0, 8},
    {VORLEX_TYPE_DATE, 0, 4},      {VORLEX_TYPE_BOOL, 0, 2},
    {VORLEX_TYPE_TIMESTAMP, 0, 8}, {VORLEX_TYPE_INT16, 0, 2},
    {VORLEX_TYPE_BYTES, 0, 6},     {VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 8}};

class TSqlWorld {
 public:
  TSqlWorld() {
    FEngine.Engine().Initialize("vorlex.lck");
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    Open();
    for (const char* Text : SetUp) {
      TQueryStatement Statement(FDatabase.get());
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    }
    FDatabase.reset();
    FPristine = SaveFiles(Directory());
    Open();
    // Statements then keep the files they name inside the directory.
    FEngine.Engine().SetServerEngine(true);
  }
  ~TSqlWorld() {
    FDatabase.reset();
    FSession.reset();
  }
  TSqlWorld(const TSqlWorld&) = delete;
  TSqlWorld& operator=(const TSqlWorld&) = delete;

  TDataDirectory& Database() { return *FDatabase; }

  // The database as made, whatever the last statement did to it.
  void Renew() {
    FDatabase.reset();
    PutFilesBack(Directory(), FPristine);
    Open();
  }

 private:
  static std::string Directory() { return Scratch() + "db"; }
  void Open() {
    std::filesystem::create_directories(Directory());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "Main", Directory() + "/");
  }

  TScopedDataEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  TSavedFiles FPristine;
};

TSqlWorld& World() {
  static TSqlWorld Shared;
  return Shared;
}

// The parameter block an input's tail describes.
struct TParameterTail {
  explicit TParameterTail(const std::string& Tail) {
    if (Tail.empty()) return;
    const std::size_t Count =
        std::min<std::size_t>(static_cast<std::uint8_t>(Tail[0]) % 9, Tail.size() - 1);
    std::uint16_t Offset = 0;
    for (std::size_t i = 0; i < Count; ++i) {
      const TParameterType& Type =
          ParameterTypes[static_cast<std::uint8_t>(Tail[1 + i]) % std::size(ParameterTypes)];
      TFieldDefinition& Definition = Definitions.emplace_back();
      Definition.DataType = Type.Type;
      Definition.SubType = Type.SubType;
      Definition.Size = Type.Type == VORLEX_TYPE_ZSTRING ? Type.Size - 1 : Type.Size;
      Definition.PhysicalSize = Type.Size;
      Definition.Offset = Offset;
      Offset = static_cast<std::uint16_t>(Offset + 1 + Type.Size);
    }
    Buffer = Tail.substr(1 + Count);
  }
  TStatementParameters Parameters() const {
    return {static_cast<std::uint16_t>(Definitions.size()), Definitions.data(), Buffer.data(),
            Buffer.size()};
  }
  std::vector<TFieldDefinition> Definitions;
  std::string Buffer;
};

// Stops a statement that runs past the time bound.
bool AbortWhenLate(std::intptr_t Started, std::uint16_t, bool& Abort) {
  const auto Now = std::chrono::steady_clock::now().time_since_epoch();
  if (Now - std::chrono::steady_clock::duration(Started) > MaxTime) Abort = true;
  return true;
}

// A parameter block as the tail of a seed: a NUL, the count, the types and
// the buffer.
std::string Tail(const std::vector<std::pair<std::uint8_t, std::string>>& Values) {
  std::string Out(1, '\0');
  Out += static_cast<char>(Values.size());
  for (const auto& [Type, Value] : Values) Out += static_cast<char>(Type);
  for (const auto& [Type, Value] : Values) Out += '\1' + Value;
  return Out;
}

template <typename T>
std::string Bytes(T Value) {
  std::string Out(sizeof Value, '\0');
  std::memcpy(Out.data(), &Value, sizeof Value);
  return Out;
}

}  // namespace

std::vector<std::string> Seeds() {
  std::vector<std::string> Out;
  for (const char* Text :
       {"SELECT * FROM t WHERE a = 3",
        "SELECT a, b FROM t WHERE b LIKE 't%' ORDER BY b DESC, a",
        "SELECT b, COUNT(*), SUM(c), AVG(c) FROM t GROUP BY b HAVING COUNT(*) > 0",
        "SELECT DISTINCT b FROM t",
        "SELECT t.a, u.k FROM t JOIN u ON t.a = u.a WHERE t.c > 1.5",
        "SELECT t.a, u.k FROM t LEFT OUTER JOIN u ON t.a = u.a ORDER BY t.a TOP 3",
        "SELECT a FROM t WHERE a IN (SELECT a FROM u WHERE k > 2) AND b <> 'ab'",
        "SELECT a FROM t UNION SELECT a FROM u",
        "SELECT a FROM t EXCEPT SELECT a FROM u WHERE a > 2",
        "SELECT UPPER(b), SUBSTRING(b FROM 1 FOR 2), a * 2 + 1, CAST(a AS VARCHAR(10)) FROM t",
        "SELECT MAX(a) * 2, MIN(b) FROM t",
        "SELECT COUNT(*) FROM t WHERE b IS NULL OR c BETWEEN 1 AND 3",
        "SELECT a FROM t, u WHERE t.a = u.a AND u.k > 5 NOJOINOPTIMIZE",
        "SELECT CASE WHEN a > 2 THEN b ELSE 'x' END, EXTRACT(YEAR FROM d) FROM t",
        "SELECT a FROM t WHERE EXISTS (SELECT * FROM u WHERE u.a = t.a)",
        "INSERT INTO t (a, b, c) VALUES (100, 'new', 1.5)",
        "INSERT INTO u SELECT a, a * 2, CURRENT_TIMESTAMP FROM t WHERE a < 5",
        "UPDATE t SET b = 'changed', c = c + 1 WHERE a >= 3",
        "UPDATE t SET m = 'memo text' WHERE a = 2",
        "DELETE FROM u WHERE k > 40",
        "CREATE INDEX byc ON t (c)",
        "ALTER TABLE u ADD x INTEGER",
        "OPTIMIZE TABLE u",
        "VERIFY TABLE t",
        "REPAIR TABLE u FORCEINDEXREBUILD",
        "EXPORT TABLE u TO [out.txt]",
        "EMPTY TABLE u",
        "RENAME TABLE u TO w",
        "DROP INDEX t.byb",
        "START TRANSACTION",
        "SELECT @@IDENTITY"})
    Out.push_back(Text);
  Out.push_back(
      "SELECT a, b FROM t WHERE a = ? OR b = ?" +
      Tail({{0, Bytes<std::int32_t>(2)}, {1, std::string("one") + std::string(18, '\0')}}));
  Out.push_back("INSERT INTO t (a, b, c, d) VALUES (?, ?, ?, ?)" +
                Tail({{0, Bytes<std::int32_t>(9)},
                      {1, "nine" + std::string(17, '\0')},
                      {2, Bytes<double>(9.5)},
                      {4, Bytes<std::int32_t>(730000)}}));
  Out.push_back("UPDATE t SET c = ? WHERE a > ?" +
                Tail({{2, Bytes<double>(-1)}, {0, Bytes<std::int32_t>(1)}}));
  Out.push_back("SELECT * FROM u WHERE k BETWEEN ? AND ? AND s IS NULL" +
                Tail({{3, Bytes<std::int64_t>(5)}, {7, Bytes<std::int16_t>(40)}}));
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  const std::string Input = fuzz::Text(Data, Size);
  const std::size_t End = Input.find('\0');
  const std::string Text = Input.substr(0, End);
  const TParameterTail Block(End == std::string::npos ? std::string() : Input.substr(End + 1));
  TSqlWorld& Shared = World();
  bool Changes = true;
  EngineErrorsOnly([&] {
    TQueryStatement Statement(&Shared.Database());
    Statement.SetAbortProgressCallback(
        static_cast<std::intptr_t>(std::chrono::steady_clock::now().time_since_epoch().count()),
        AbortWhenLate);
    Statement.SetMaxNumOfRows(MaxRows);
    Statement.PrepareStatement(Text, 1, 1);
    Changes = Statement.GetStatementKind() != skSelect;
    std::string Plan;
    TDataCursor* Result =
        Statement.ExecuteStatement(Block.Parameters(), {.GeneratePlan = true}, Plan);
    if (Result == nullptr) return;
    std::vector<std::uint8_t> Record(Result->GetRecordSize());
    Result->SetToBegin();
    for (int Rows = 0; Rows < MaxRows && Result->GetNextRecord(Record.data()) == 0; ++Rows) {
    }
  });
  if (Changes) EngineErrorsOnly([&] { Shared.Renew(); });
  return 0;
}

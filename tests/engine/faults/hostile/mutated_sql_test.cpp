// SQL text as a hostile client sends it: valid statements with tokens
// dropped, doubled, swapped or replaced, random bytes spliced in, and texts
// built to exhaust the engine (very long names and literals, deep nesting,
// long IN lists, numbers past every range). Each is prepared and executed
// against a small database; the only allowed failure is an engine error.
#include <cctype>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/expressions/tree/tree_depth.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/sql/statement/query_statement.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "tests/engine/faults/hostile/damage.h"
#include "tests/engine/faults/hostile/token_edits.h"
#include "tests/support/temp_dir.h"

namespace vorlex::hostile {
namespace {

// The database every statement runs against, made by these statements.
const char* const kSetUp[] = {
    "CREATE TABLE t (a INTEGER, b VARCHAR(20), c FLOAT, d DATE, m MEMO, PRIMARY KEY (a))",
    "CREATE INDEX byb ON t (b)",
    "CREATE TABLE u (a INTEGER, k INTEGER)",
    "INSERT INTO t VALUES (1, 'one', 1.5, NULL, 'first')",
    "INSERT INTO t VALUES (2, 'two', 2.5, NULL, NULL)",
    "INSERT INTO t VALUES (3, 'three', -3, NULL, 'third note')",
    "INSERT INTO t (a, b) VALUES (4, 'ab')",
    "INSERT INTO u VALUES (1, 10)",
    "INSERT INTO u VALUES (3, 30)",
    "INSERT INTO u VALUES (5, 50)",
};

// Valid statements over that database, the seeds of the mutations.
const char* const kCorpus[] = {
    "SELECT * FROM t WHERE a = 3",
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
    "INSERT INTO t (a, b, c) VALUES (100, 'new', 1.5)",
    "INSERT INTO u SELECT a, a * 2 FROM t WHERE a < 5",
    "UPDATE t SET b = 'changed', c = c + 1 WHERE a >= 3",
    "UPDATE t SET m = 'memo text' WHERE a = 2",
    "DELETE FROM u WHERE k > 40",
    "CREATE INDEX byc ON t (c)",
    "ALTER TABLE u ADD x INTEGER",
    "OPTIMIZE TABLE u",
    "VERIFY TABLE t",
    "REPAIR TABLE u FORCEINDEXREBUILD",
    "EXPORT TABLE u TO [out.txt]",
    "IMPORT TABLE u FROM [out.txt]",
    "SELECT @@IDENTITY",
};

// Splits Text into tokens: names and numbers, quoted literals, bracketed
// names, single other characters (spaces dropped).
std::vector<std::string> Tokens(const std::string& Text) {
  std::vector<std::string> Out;
  std::size_t At = 0;
  while (At < Text.size()) {
    const unsigned char C = static_cast<unsigned char>(Text[At]);
    std::size_t End = At + 1;
    if (std::isspace(C)) {
      ++At;
      continue;
    }
    if (std::isalnum(C) || C == '_' || C == '@' || C == '.') {
      while (End < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[End])) ||
                                   Text[End] == '_' || Text[End] == '@' || Text[End] == '.'))
        ++End;
    } else if (C == '\'' || C == '[') {
      const char Close = C == '[' ? ']' : '\'';
      End = Text.find(Close, At + 1);
      End = End == std::string::npos ? Text.size() : End + 1;
    }
    Out.push_back(Text.substr(At, End - At));
    At = End;
  }
  return Out;
}

std::string Joined(const std::vector<std::string>& Words) {
  std::string Out;
  for (const std::string& Word : Words) Out += (Out.empty() ? "" : " ") + Word;
  return Out;
}

class MutatedSqlTest : public ::testing::Test {
 protected:
  // Files the statements name without a directory (the engine's lock file,
  // export and import files, names the mutations garble) land in the
  // current directory: the test works in its own, so that the tests running
  // beside it never share them and nothing is left behind.
  void SetUp() override {
    Started = std::filesystem::current_path();
    std::filesystem::current_path(Directory.Path());
    Engine = std::make_unique<TScopedDataEngine>();
    Engine->Engine().Initialize("vorlex.lck");
    Session = std::make_unique<TDataSession>(&Engine->Engine());
    MakeDatabase();
  }
  void TearDown() override {
    Database.reset();
    Session.reset();
    Engine.reset();
    std::filesystem::current_path(Started);
  }

  // A fresh database: the old one's files gone, the set-up statements run.
  void MakeDatabase() {
    Database.reset();
    for (const auto& Entry : std::filesystem::directory_iterator(Directory.Path()))
      if (Entry.path().extension() != ".lck") std::filesystem::remove_all(Entry.path());
    Database = std::make_unique<TDataDirectory>(Session.get(), "Main", Directory.Path() + "/");
    for (const char* Text : kSetUp) {
      TQueryStatement Statement(Database.get());
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    }
  }

  // Prepares and executes Text on a statement of its own and reads every
  // row of a result; answers the engine error's code (0: it ran).
  int Run(const std::string& Text) {
    return EngineErrorOnly(Text.size() > 300 ? Text.substr(0, 300) + "..." : Text, [&] {
      TQueryStatement Statement(Database.get());
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      TDataCursor* Result = Statement.ExecuteStatement({}, {.GeneratePlan = true}, Plan);
      if (Result == nullptr) return;
      std::vector<std::uint8_t> Buffer(Result->GetRecordSize());
      Result->SetToBegin();
      int Rows = 0;
      while (Result->GetNextRecord(Buffer.data()) == 0 && ++Rows < 100000) {
      }
    });
  }

  testing::TempDir Directory;
  std::filesystem::path Started;
  std::unique_ptr<TScopedDataEngine> Engine;
  std::unique_ptr<TDataSession> Session;
  std::unique_ptr<TDataDirectory> Database;
};

TEST_F(MutatedSqlTest, TheCorpusRunsUnchanged) {
  for (const char* Text : kCorpus) EXPECT_EQ(Run(Text), 0) << Text;
}

TEST_F(MutatedSqlTest, TokenMutations) {
  std::vector<std::string> Pool;
  for (const char* Text : kCorpus)
    for (const std::string& Token : Tokens(Text)) Pool.push_back(Token);
  TTokenEdits Edits(std::move(Pool), 4242);
  for (int Round = 0; Round < 1000; ++Round) {
    if (Round % 100 == 99) MakeDatabase();  // statements drop and change what the others use
    std::vector<std::string> Words = Tokens(kCorpus[Edits.Draw(std::size(kCorpus))]);
    Edits.Edit(Words, TTokenEditKinds::TokensAndBytes);
    Run(Joined(Words));
    if (HasFailure()) return;
  }
}

// Texts built to exhaust the parser, the verifier or the evaluator: each
// must run or end in an engine error, the deep ones without overflowing
// the stack.
TEST_F(MutatedSqlTest, ExhaustingTexts) {
  const auto Repeat = [](const std::string& Part, int Count) {
    std::string Out;
    for (int i = 0; i < Count; ++i) Out += Part;
    return Out;
  };
  std::string InList = "SELECT a FROM t WHERE a IN (0";
  for (int i = 1; i < 1000; ++i) InList += ", " + std::to_string(i);
  InList += ")";
  std::string OrChain = "SELECT a FROM t WHERE a = 0";
  for (int i = 1; i < 1000; ++i) OrChain += " OR a = " + std::to_string(i);
  const std::string LongName(100000, 'n');
  const std::string LongText(1 << 16, 'x');
  // A column as deep as the bound on expression trees (a few levels below
  // it: the select list stands above the sum) runs within the stack.
  std::string AtBound = "SELECT a + 0";
  for (int i = 1; i < MaxExpressionTreeDepth - 4; ++i) AtBound += " + a";
  EXPECT_EQ(Run(AtBound + " FROM t"), 0) << "a column as deep as the bound";
  const std::string Texts[] = {
      InList,
      "SELECT a FROM t WHERE b IN (" + Repeat("'x', ", 999) + "'y')",
      "SELECT a FROM t WHERE a NOT IN (" + Repeat("1, ", 1000) + "2)",
      OrChain,
      "SELECT a FROM t WHERE " + Repeat("(", 100000) + "a = 1" + Repeat(")", 100000),
      "SELECT " + Repeat("(", 100000) + "a" + Repeat(")", 100000) + " FROM t",
      "SELECT a FROM t WHERE " + Repeat("NOT ", 100000) + "a = 1",
      "SELECT " + Repeat("-", 100000) + "1 FROM t",
      "SELECT " + Repeat("- ", 100000) + "1 FROM t",
      "SELECT " + Repeat("UPPER(", 50000) + "b" + Repeat(")", 50000) + " FROM t",
      "SELECT a FROM t WHERE a = " + Repeat("1 + ", 50000) + "1",
      "SELECT " + Repeat("(SELECT ", 5000) + "1" + Repeat(")", 5000) + " FROM t",
      "SELECT a FROM t WHERE a IN " + Repeat("(SELECT a FROM u WHERE a IN ", 2000) + "(1)" +
          Repeat(")", 2000),
      "SELECT a FROM " + Repeat("(", 100000) + "t" + Repeat(")", 100000),
      "SELECT " + LongName + " FROM t",
      "SELECT a FROM " + LongName,
      "SELECT a AS " + LongName + " FROM t",
      "CREATE TABLE " + LongName + " (a INTEGER)",
      "CREATE TABLE v (" + LongName + " INTEGER)",
      "CREATE INDEX " + LongName + " ON t (a)",
      "SELECT '" + LongText + "' FROM t",
      "SELECT a FROM t WHERE b = '" + LongText + "'",
      "SELECT a FROM t WHERE b LIKE '" + Repeat("%_", 50000) + "'",
      "INSERT INTO t (a, b) VALUES (50, '" + LongText + "')",
      "UPDATE t SET m = '" + LongText + "' WHERE a = 1",
      "SELECT [" + LongName + "] FROM t",
      "SELECT \"" + LongName + "\" FROM t",
      "SELECT a FROM t WHERE a = 99999999999999999999999999999999999999",
      "SELECT a FROM t WHERE c = 1e999999",
      "SELECT a FROM t WHERE c = -1e-999999",
      "SELECT 9223372036854775807 + 1, -2147483648 - 1, 2147483647 * 2147483647 FROM t",
      "SELECT a / 0, a % 0, c / 0, -9223372036854775808 / -1 FROM t",
      "SELECT a FROM t WHERE a = " + std::string(5000, '9'),
      "SELECT a FROM t WHERE c = 0." + std::string(5000, '1') + "e-5000",
      "SELECT CAST('" + std::string(400, '9') + "' AS INTEGER) FROM t",
      "SELECT CAST('1e400' AS FLOAT), CAST(1e300 * 1e300 AS INTEGER) FROM t",
      "SELECT CAST(a AS VARCHAR(2147483647)) FROM t",
      "SELECT CAST(a AS VARCHAR(99999999999)) FROM t",
      "CREATE TABLE w (a VARCHAR(2147483647))",
      "CREATE TABLE w (a VARCHAR(65535), b VARCHAR(65535))",
      "SELECT SUBSTRING(b FROM 2147483647 FOR 2147483647) FROM t",
      "SELECT SUBSTRING(b FROM -2147483648 FOR -1) FROM t",
      "SELECT a FROM t TOP 2147483647",
      "SELECT a FROM t TOP 99999999999",
      "UPDATE t SET a = a + 1 COMMIT INTERVAL 2147483647",
      "ALTER TABLE t LAST AUTOINC 2147483647",
      "SELECT a FROM t ORDER BY 99999",
      "SELECT a FROM t ORDER BY -1",
      "SELECT " + Repeat("a, ", 5000) + "a FROM t",
      "SELECT a FROM t GROUP BY " + Repeat("a, ", 2000) + "a",
      "SELECT a FROM " + Repeat("t, ", 300) + "t",
      "SELECT a FROM t" + Repeat(" UNION SELECT a FROM t", 100),
  };
  for (const std::string& Text : Texts) {
    Run(Text);
    if (HasFailure()) return;
    MakeDatabase();
  }
}

// Texts that coverage-guided fuzzing found leaking, and their kin: a
// constant or "*" just before an unclosed quote or bracket (the node made
// for it was not held while the next token was read), and an UPDATE or
// DELETE whose WHERE compares with an unknown table's column (the WHERE tree
// was out of its owner when the join check refused it). Each is refused
// with an engine error, and the leak check at the end of the run finds no
// block of theirs.
TEST_F(MutatedSqlTest, TextsFoundByFuzzing) {
  const char* const Texts[] = {
      "SELECT*\"",
      "SELECT NULL'",
      "SELECT TRUE\"",
      "SELECT FALSE'",
      "SELECT NULL [",
      "SELECT * FROM t WHERE a IS NULL'",
      "SELECT * FROM t WHERE b LIKE 'x' '",
      "SELECT * FROM t WHERE a BETWEEN 1 AND 2 \"",
      "SELECT * FROM t WHERE a IN (1, 2'",
      "SELECT CASE a WHEN 1 THEN 'x' END'",
      "SELECT CASE WHEN a = 1 THEN 'x' ELSE NULL [",
      "SELECT LTRIM(b) '",
      "SELECT CAST(a AS VARCHAR(10)) \"",
      "UPDATE t SET b=d WHERE b.d<d",
      "DELETE FROM t WHERE z.d<a",
      "UPDATE t SET b = 'x' WHERE a = 1 AND z.d < a",
      "DELETE FROM t WHERE NOT (z.d < a) OR a = 1",
  };
  for (const char* Text : Texts) EXPECT_NE(Run(Text), 0) << Text;
}

TEST_F(MutatedSqlTest, RandomBytesAfterValidPrefixes) {
  std::mt19937 Random(99);
  const auto Draw = [&](std::size_t Below) {
    return std::uniform_int_distribution<std::size_t>(0, Below - 1)(Random);
  };
  for (int Round = 0; Round < 800; ++Round) {
    const std::string Text = kCorpus[Draw(std::size(kCorpus))];
    std::string Mutated = Text.substr(0, Draw(Text.size() + 1));
    std::string Bytes(Draw(24), '\0');
    for (char& C : Bytes) C = static_cast<char>(Draw(256));
    Mutated += Bytes + Text.substr(std::min(Text.size(), Mutated.size() + Draw(4)));
    Run(Mutated);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace vorlex::hostile

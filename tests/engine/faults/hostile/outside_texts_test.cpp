// Everything else the engine reads from outside: delimited text files to
// import, table streams a client sends to load, locale names in SQL text,
// and table names that try to leave the database's directory. Seeded damage
// and hand-made hostile cases; the only allowed failure is an engine error,
// and a name that leads outside creates no file there.
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/engine/engine_locales.h"
#include "engine/sql/statement/query_statement.h"
#include "tests/engine/faults/hostile/damage.h"
#include "tests/engine/faults/hostile/hostile_table.h"
#include "tests/support/temp_dir.h"

namespace vorlex::hostile {
namespace {

// Feeds damaged and hand-made input to the text importer, the table stream loader, the locale
// clause of SQL and the handling of table and file names. The fixture makes a source table and an
// empty target, and saves the target's files as bytes, so that each import or stream load starts
// from the same empty table. Engine calls under test run inside EngineErrorOnly, whose code is 0
// when they ran. Where a test does not compare that code, success and an engine error are both
// accepted, and HasFailure tells whether anything else was recorded.
constexpr const char* Target = "Target";
constexpr std::int32_t SourceCount = 60;

class OutsideTextsTest : public ::testing::Test {
 protected:
  // Works in three steps whose order matters: the tables are made in a world of their own, the
  // target's files are copied once that world is gone, and only then is the world for the test
  // opened.
  void SetUp() override {
    std::filesystem::create_directories(Path());
    {
      // The inner block destroys Maker before the files below are read, so the saved bytes are
      // those left after its shutdown.
      THostileWorld Maker(Path());
      MakeHostileTable(Maker.Database(), SourceCount);
      // The table loads go into: the same fields, only a primary index, so
      // that the same values may arrive twice.
      MakeTable(Maker.Database(), Target,
                {testing::MakeColumn("Code", VORLEX_TYPE_INT32),
                 testing::MakeColumn("Name", VORLEX_TYPE_ZSTRING, 16),
                 testing::MakeColumn("Hash", VORLEX_TYPE_INT32),
                 testing::MakeColumn("Notes", VORLEX_TYPE_BLOB, 0, VORLEX_SUBTYPE_MEMO),
                 testing::MakeColumn("Price", VORLEX_TYPE_FLOAT),
                 testing::MakeColumn("Day", VORLEX_TYPE_DATE),
                 testing::MakeColumn("Stamp", VORLEX_TYPE_INT64)},
                {}, false);
    }
    // Only the files that exist are saved, each with its extension, and ResetTarget later writes
    // back exactly this list.
    for (const char* Extension : {".dat", ".idx", ".blb"})
      if (std::filesystem::exists(Path() + Target + Extension))
        EmptyTarget.emplace_back(Extension, FileBytes(Path() + Target + Extension));
    World = std::make_unique<THostileWorld>(Path());
  }
  void TearDown() override { World.reset(); }

  // The database directory: one level below the private directory, so that
  // a name escaping it by ".." lands where the test can look.
  std::string Path() const { return Dir.Path() + "/db/"; }
  std::string Outside() const { return Dir.Path() + "/"; }

  // Empties the target by putting back its files as made.
  void ResetTarget() {
    // The old world must go before its files are overwritten. The assignment below would not do
    // that alone, since make_unique builds the new world before the old one is released.
    World.reset();
    for (const auto& [Extension, Bytes] : EmptyTarget)
      PutFileBytes(Path() + Target + Extension, Bytes);
    World = std::make_unique<THostileWorld>(Path());
  }

  // Runs Body on an open cursor of the target; answers the engine error's
  // code (0: it ran).
  template <typename TBody>
  int OnTarget(const std::string& Where, TBody&& Body) {
    // Declared outside the lambda so that the cursor survives an error thrown by Body and can
    // still be closed below.
    std::unique_ptr<TDataCursor> Cursor;
    const int Code = EngineErrorOnly(Where, [&] {
      Cursor = OpenFaultCursor(World->Database(), Target, true);
      Body(*Cursor);
      auto Buffer = BufferOf(*Cursor);
      Cursor->SetToBegin();
      int Count = 0;
      // When Body succeeds, the rows it left are read to the end as well: damaged input that was
      // accepted must still give a table that can be read.
      while (Cursor->GetNextRecord(Buffer.data()) == 0) {
        ReadPost(*Cursor, Buffer);
        // Bounds the loop should the records never end. ASSERT_LE leaves only the lambda, so
        // OnTarget goes on to close the cursor and callers learn of the failure from HasFailure.
        ASSERT_LE(++Count, 100000);
      }
    });
    // Closing may meet an engine error of its own, which is tolerated but not answered: Code stays
    // that of the open, the body and the reading. The cursor is null when opening failed.
    if (Cursor) EngineErrorOnly(Where + ", close", [&] { Cursor->CloseCursor(false); });
    return Code;
  }

  std::string ExportedText(const TTextFileOptions& Options) {
    auto Cursor = OpenFaultCursor(World->Database(), HostileTable);
    TTextImportExport(*Cursor).ExportTable(Path() + "out.txt", Options);
    Cursor->CloseCursor(false);
    return FileBytes(Path() + "out.txt");
  }

  // Resets the target first, so no rows of an earlier case remain, then imports Text by way of a
  // file in the database directory.
  int Import(const std::string& Where, const std::string& Text, const TTextFileOptions& Options) {
    ResetTarget();
    PutFileBytes(Path() + "in.txt", Text);
    return OnTarget(Where, [&](TDataCursor& Cursor) {
      TTextImportExport(Cursor).ImportTable(Path() + "in.txt", Options);
    });
  }

  // Prepares and executes Text; answers the engine error's code.
  int Sql(const std::string& Text) {
    // Only the label is cut to 200 characters; the whole text is prepared, which matters for names
    // of 100000 characters.
    return EngineErrorOnly(Text.substr(0, 200), [&] {
      TQueryStatement Statement(&World->Database());
      Statement.PrepareStatement(Text, 1, 1);
      std::string Plan;
      Statement.ExecuteStatement({}, {}, Plan);
    });
  }

  // Members are destroyed in reverse order, so Dir outlives World even without TearDown.
  testing::TempDir Dir;
  std::unique_ptr<THostileWorld> World;
  std::vector<std::pair<std::string, std::string>> EmptyTarget;
};

TEST_F(OutsideTextsTest, DamagedImportFiles) {
  TTextFileOptions Options;
  Options.Headers = true;
  Options.FieldNames = {"Code", "Name", "Hash", "Notes", "Price", "Day", "Stamp"};
  const std::string Text = ExportedText(Options);
  Options.FieldNames.clear();
  // Shows that the undamaged export imports cleanly, so an error in the rounds below comes from
  // the damage.
  ASSERT_EQ(Import("undamaged", Text, Options), 0);
  for (int Seed = 1; Seed <= 60; ++Seed) {
    // A new generator for each seed lets one failing round be replayed alone from the seed in its
    // message.
    std::mt19937 Random(static_cast<std::uint32_t>(Seed));
    const TDamage Done = Damage(Text, Random, 256);
    Import("import seed " + std::to_string(Seed) + " (" + Done.Description + ")", Done.Bytes,
           Options);
    if (HasFailure()) return;
  }
}

TEST_F(OutsideTextsTest, HostileImportFiles) {
  const std::string Header = "Code,Name,Hash,Notes,Price,Day,Stamp\r\n";
  std::string ManyColumns;
  for (int i = 0; i < 10000; ++i) ManyColumns += "Code,";
  const struct {
    const char* Name;
    // A std::string, not a pointer, because one case holds nul bytes. Its length of 12 counts the
    // eleven characters written and the literal's own ending nul.
    std::string Text;
  } Cases[] = {
      {"a line longer than the read window", Header + std::string(70000, '1') + "\r\n"},
      {"a quoted value longer than the window",
       Header + "1,\"" + std::string(70000, 'x') + "\",1,,1,2000-01-01,1\r\n"},
      {"a value longer than a value may be", Header + "1," + std::string(600, 'x') + ",1\r\n"},
      {"a quote never closed", Header + "1,\"abc,1,2\r\n2,x\r\n"},
      {"a lone quote at the end", Header + "1,\""},
      {"doubled quotes only", Header + "1,\"\"\"\"\"\"\"\r\n"},
      {"nul bytes", Header + std::string("1,a\0b,\0,\0\r\n", 12)},
      {"an unknown field in the header", "Code,Nothing,Name\r\n1,2,x\r\n"},
      {"one field ten thousand times", ManyColumns + "\r\n1\r\n"},
      {"only the header", Header},
      {"an empty file", ""},
      {"line ends without returns", Header + "1,a,1,,1,2000-01-01,1\n2,b,1,,1,2000-01-01,1\n"},
      {"returns only", Header + "1,a\r2,b\r\r\r"},
      {"delimiters only", Header + std::string(5000, ',') + "\r\n"},
      {"numbers out of range",
       Header + "99999999999,a,-99999999999,,1e999,2000-01-01,999999999999999999999\r\n"},
      {"signs alone", Header + "-,+,-,,-,-,+\r\n"},
      {"impossible dates", Header + "1,a,1,,1,9999-99-99,1\r\n2,b,1,,1,0000-00-00,1\r\n"},
      {"more values than fields", Header + "1,a,1,,1,2000-01-01,1,1,1,1,1,1,1,1\r\n"},
  };
  TTextFileOptions Options;
  Options.Headers = true;
  for (const auto& Case : Cases) {
    Import(Case.Name, Case.Text, Options);
    if (HasFailure()) return;
  }
  // Formats come from the caller, as a client sends them.
  for (const char* Format : {"", "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "%s%n%x", "dddd mmmm",
                             "\"unclosed", "'", "yy/mm/dd hh:nn:ss.zzz ampm"}) {
    // The row stays valid and only the formats vary, with fresh options for each one.
    TTextFileOptions Formats;
    Formats.Headers = true;
    Formats.DateFormat = Format;
    Formats.TimeFormat = Format;
    Import(std::string("date format ") + Format, Header + "1,a,1,,1,2000-01-01,1\r\n", Formats);
    if (HasFailure()) return;
  }
}

TEST_F(OutsideTextsTest, DamagedStreams) {
  for (const TStreamMode Mode : {TStreamMode::Plain, TStreamMode::Identity}) {
    std::vector<std::uint8_t> Stream;
    {
      // The block ends the cursor's life before the first ResetTarget destroys the world it was
      // opened in.
      auto Cursor = OpenFaultCursor(World->Database(), HostileTable);
      Stream = TTableStreams(*Cursor).SaveToStream(Mode);
      Cursor->CloseCursor(false);
    }
    const std::string Bytes(Stream.begin(), Stream.end());
    for (int Seed = 1; Seed <= 50; ++Seed) {
      std::mt19937 Random(static_cast<std::uint32_t>(Seed));
      const TDamage Done = Damage(Bytes, Random, 256);
      ResetTarget();
      OnTarget("stream mode " + std::to_string(static_cast<int>(Mode)) + " seed " +
                   std::to_string(Seed) + " (" + Done.Description + ")",
               [&](TDataCursor& Cursor) {
                 TTableStreams(Cursor).LoadFromStream(
                     reinterpret_cast<const std::uint8_t*>(Done.Bytes.data()), Done.Bytes.size(),
                     Mode);
               });
      if (HasFailure()) return;
    }
  }
}

TEST_F(OutsideTextsTest, HostileLocaleNames) {
  ASSERT_EQ(Sql("CREATE TABLE t (a INTEGER, b VARCHAR(10))"), 0);
  // Each text is put after LOCALE as it stands, so quotes belong to the entry and the last one
  // leaves the clause without a name. 4294967295 is the largest unsigned 32-bit number, and
  // 2147483648 is one above the largest signed one.
  const std::string Names[] = {"''",
                               "'" + std::string(100000, 'A') + "'",
                               std::string(100000, 'A'),
                               "'ANSI" + std::string(1, '\0') + "x'",
                               "'\xFF\xFE\x80'",
                               "CODE 4294967295",
                               "CODE 2147483648",
                               "CODE -1",
                               "CODE 99999999999999999999999",
                               "CODE 'x'",
                               "CODE",
                               ""};
  for (const std::string& Name : Names) {
    Sql("SELECT a FROM t LOCALE " + Name);
    Sql("CREATE TABLE l (a VARCHAR(10)) LOCALE " + Name);
    // The CREATE may have succeeded, and a table left behind would make the next one fail for its
    // name rather than its locale.
    Sql("DROP TABLE IF EXISTS l");
    if (HasFailure()) return;
  }
  // Random names of 0 to 39 bytes go straight to the locale functions, past the SQL parser, and
  // are converted only if the validity check accepts them.
  std::mt19937 Random(5);
  for (int Round = 0; Round < 500; ++Round) {
    std::string Name(Random() % 40, '\0');
    for (char& C : Name) C = static_cast<char>(Random() % 256);
    EngineErrorOnly("locale constant", [&] {
      if (IsValidLocaleConstant(World->Engine(), Name))
        ConvertLocaleConstantToID(World->Engine(), Name);
    });
  }
}

// Names that lead out of the database's directory: a cursor names tables
// of its own database only, so each such table name is refused; a server
// engine keeps the files its statements export to and import from inside
// the directory. Nothing appears outside it.
TEST_F(OutsideTextsTest, NamesCannotLeaveTheDirectory) {
  // The table must exist, or the exports and imports below would be refused for want of it and not
  // for the file name.
  ASSERT_EQ(Sql("CREATE TABLE t (a INTEGER)"), 0);
  const std::string Names[] = {
      "../escape",   "..\\escape", "..",        "sub/escape",   "/tmp/escape",
      "./../escape", " ../escape", "escape/..", "\\..\\escape", ""};
  for (const std::string& Name : Names)
    EXPECT_NE(EngineErrorOnly(Name, [&] { OpenFaultCursor(World->Database(), Name); }), 0) << Name;
  // Both marks are set before the statements run, as the confinement of export and import files is
  // expected of a server engine.
  World->Database().GetDataSession()->MarkServesClient();
  World->Engine().SetServerEngine(true);
  for (const std::string Name :
       {"../escape.txt", "..\\escape.txt", "..", "sub/escape.txt", "/tmp/escape.txt",
        "./../escape.txt", " ../escape.txt", "escape.txt/..", ""}) {
    // Brackets keep slashes, dots and spaces together as one name.
    const std::string Quoted = "[" + Name + "]";
    for (const std::string& Text : {"EXPORT TABLE t TO " + Quoted, "IMPORT TABLE t FROM " + Quoted})
      EXPECT_NE(Sql(Text), 0) << Text;
  }
  World->Engine().SetServerEngine(false);
  // The private directory held only "db" at the start, so any other entry is a file that escaped
  // by one level.
  for (const auto& Entry : std::filesystem::directory_iterator(Outside()))
    EXPECT_EQ(Entry.path().filename(), "db") << "a file outside the database: " << Entry.path();
  // The absolute path lies outside the private directory, so the listing above cannot show it.
  EXPECT_FALSE(std::filesystem::exists("/tmp/escape.txt"));
}

}  // namespace
}  // namespace vorlex::hostile

// EXPORT and IMPORT TABLE: files read and written by Python's csv module as
// the standard peer, the file options each reaching the transfer, the
// column list, the file names a server session may use, and a table in use
// elsewhere refusing EXCLUSIVE.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/textio/python_csv.h"
#include "tests/engine/sql/definition_fixture.h"

namespace vorlex::testing {
namespace {

// Runs EXPORT TABLE and IMPORT TABLE in a database directory and compares the files on disk and
// the table's rows with what each statement should leave. File gives the path a test reads or
// writes directly, and Named puts the same path into brackets for the statement text, so statement
// and check meet at one file. PeopleRows feeds both the people table and the comparisons after an
// import, so a round trip is measured against the very rows that went in. Run's result is taken as
// the number of rows transferred, while RunError and PrepareError give the error of a refused
// statement.
class TransferStatementTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(8))");
    // The later counts build on this single row: an export of t gives 1, and an import of two
    // lines leaves three rows.
    AppendRows("t", {{std::int32_t{1}, std::string("one")}});
  }
  std::string File(const std::string& Name) const { return Directory.Path() + "/" + Name; }
  // Name as a bracketed file name in the database's directory (a local
  // session takes a relative name from the working directory).
  std::string Named(const std::string& Name) const { return "[" + File(Name) + "]"; }

  // The people table: values a CSV reader must take apart (a delimiter and
  // quotes inside strings, NULLs, negative floats).
  void MakePeople() {
    Run("CREATE TABLE people (id INTEGER, name VARCHAR(20), score FLOAT, PRIMARY KEY (id))");
    AppendRows("people", PeopleRows());
  }
  // TValue{} is NULL, in the score of row 3 and the name of row 4, so both a numeric and a string
  // column are tried with one.
  static std::vector<TRow> PeopleRows() {
    return {{std::int32_t{1}, std::string("plain"), 1.5},
            {std::int32_t{2}, std::string("a,b"), -2.25},
            {std::int32_t{3}, std::string("say \"hi\""), TValue{}},
            {std::int32_t{4}, TValue{}, 0.125},
            {std::int32_t{5}, std::string("x y"), 1000.0}};
  }
};

TEST_F(TransferStatementTest, PythonReadsTheExportAsTheTable) {
  MakePeople();
  // The header line is not counted: the file has six lines, the result is 5.
  EXPECT_EQ(Run("EXPORT TABLE people TO " + Named("people.csv") + " WITH HEADERS"), 5);
  EXPECT_FALSE(Statement->GetQuery()->ExportOptions().ColumnNames.has_value())
      << "a statement without COLUMNS keeps no column list";
  // The csv module returns each field as text, so this shows the exact spelling: NULL is an empty
  // field, and 1000.0 is written as 1000 without decimals.
  EXPECT_EQ(PythonRows(File("people.csv")), (TTable{{"id", "name", "score"},
                                                    {"1", "plain", "1.5"},
                                                    {"2", "a,b", "-2.25"},
                                                    {"3", "say \"hi\"", ""},
                                                    {"4", "", "0.125"},
                                                    {"5", "x y", "1000"}}));
}

TEST_F(TransferStatementTest, ACsvPythonWritesImportsToTheSameRows) {
  MakePeople();
  Run("CREATE TABLE copy (id INTEGER, name VARCHAR(20), score FLOAT, PRIMARY KEY (id))");
  // The file's columns stand in the order name, score, id, unlike the table's, so the rows only
  // come out right if the import goes by the header names.
  Python(
      "import csv, sys\n"
      "with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:\n"
      "    w = csv.writer(f)\n"
      "    w.writerow(['name', 'score', 'id'])\n"
      "    w.writerow(['plain', 1.5, 1])\n"
      "    w.writerow(['a,b', -2.25, 2])\n"
      "    w.writerow(['say \"hi\"', '', 3])\n"
      "    w.writerow(['', 0.125, 4])\n"
      "    w.writerow(['x y', 1000.0, 5])\n",
      File("python.csv"));
  // Makes sure Python really doubled the inner quotes; without that the import below would not be
  // tried on an escaped string.
  ASSERT_NE(ReadFile(File("python.csv")).find("\"say \"\"hi\"\"\""), std::string::npos);
  EXPECT_EQ(Run("IMPORT TABLE copy FROM " + Named("python.csv") + " WITH HEADERS"), 5);
  // The empty fields in the lines of ids 3 and 4 must arrive as NULL, since PeopleRows holds
  // TValue{} there.
  EXPECT_EQ(Rows("copy"), PeopleRows());

  // And our own export of it reads back the same way.
  Run("EMPTY TABLE copy");
  // No headers this time, so fields are matched by position, which fits because both tables
  // declare id, name, score in that order.
  EXPECT_EQ(Run("EXPORT TABLE people TO " + Named("people.txt")), 5);
  EXPECT_EQ(Run("IMPORT TABLE copy EXCLUSIVE FROM " + Named("people.txt")), 5);
  EXPECT_EQ(Rows("copy"), PeopleRows());
}

TEST_F(TransferStatementTest, EachFileOptionReachesTheTransfer) {
  Run("CREATE TABLE typed (day DATE, price FLOAT, n INTEGER, at TIME)");
  WriteFile(File("typed.txt"), "24.12.2025;3,25;-4;13.05.09\r\n01.02.1999;0,5;7;00.00.00\r\n");
  // With ";" as the delimiter the comma is free to be the decimal sign: 3,25 is one field and
  // becomes 3.25. These two rows are the source of every export below.
  EXPECT_EQ(Run("IMPORT TABLE typed FROM " + Named("typed.txt") +
                " DELIMITER ';' DATE 'dd.mm.yyyy' "
                "TIME 'hh.mm.ss' DECIMAL ','"),
            2);
  struct TCase {
    const char* Options;
    const char* Text;
  };
  // All four cases export the same two rows. The first must give back the imported text byte for
  // byte; the third asks for DAY but expects the header "day", the table's own spelling.
  const TCase Cases[] = {
      {"DELIMITER ';' DATE 'dd.mm.yyyy' TIME 'hh.mm.ss' DECIMAL ','",
       "24.12.2025;3,25;-4;13.05.09\r\n01.02.1999;0,5;7;00.00.00\r\n"},
      {"DELIMITER '|' DATE 'yyyy/mm/dd' TIME 'hh:mm:ss'",
       "2025/12/24|3.25|-4|13:05:09\r\n1999/02/01|0.5|7|00:00:00\r\n"},
      {"WITH HEADERS COLUMNS (n, DAY) DATE 'mm-dd-yyyy'",
       "n,day\r\n-4,12-24-2025\r\n7,02-01-1999\r\n"},
      // Only the first character of each counts.
      {"DELIMITER ';,' COLUMNS (n, price) DECIMAL ',.'", "-4;3,25\r\n7;0,5\r\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Options);
    // Each case writes the same out.txt, so an export must replace the file that is there;
    // appended or left-over text would break the exact comparison.
    EXPECT_EQ(Run(std::string("EXPORT TABLE typed TO " + Named("out.txt") + " ") + Case.Options),
              2);
    EXPECT_EQ(ReadFile(File("out.txt")), Case.Text);
  }

  // COLUMNS on import: the file's columns in list order.
  WriteFile(File("listed.txt"), "\"x\",5\r\n\"y\",6\r\n");
  EXPECT_EQ(Run("IMPORT TABLE t FROM " + Named("listed.txt") + " COLUMNS (b, a)"), 2);
  EXPECT_EQ(Statement->GetQuery()->ExportOptions().ColumnNames,
            (std::vector<std::string>{"b", "a"}));
  // An import adds to the table: the row from SetUp is still there, and the line "x",5 read
  // through (b, a) becomes a = 5, b = x.
  EXPECT_EQ(Rows("t"), (std::vector<TRow>{{std::int32_t{1}, std::string("one")},
                                          {std::int32_t{5}, std::string("x")},
                                          {std::int32_t{6}, std::string("y")}}));
}

TEST_F(TransferStatementTest, FailuresLeaveNoFileAndNoRows) {
  const auto Entries = DirectoryEntries();
  // Column a exists and x does not, so a valid start of the list must not leave a partly written
  // out.txt behind.
  const TReportedError Error =
      RunError("EXPORT TABLE t TO " + Named("out.txt") + " COLUMNS (a, x)");
  EXPECT_EQ(Error.Code, VORLEX_OUTOFRANGE);
  EXPECT_NE(Error.What.find("x"), std::string::npos) << Error.What;
  EXPECT_EQ(RunError("IMPORT TABLE t FROM " + Named("missing.txt")).Code != 0, true);
  EXPECT_EQ(DirectoryEntries(), Entries);
  // in.txt is never created: with the table missing, IF EXISTS ends the import with 0 before the
  // absent file becomes an error.
  for (const std::string& Text : {"EXPORT TABLE IF EXISTS missing TO " + Named("out.txt"),
                                  "IMPORT TABLE IF EXISTS missing FROM " + Named("in.txt")}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(Run(Text), 0);
  }
  EXPECT_EQ(DirectoryEntries(), Entries);

  // A line the table cannot take: the error names it, the lines before it stay.
  WriteFile(File("bad.txt"), "2,\"two\"\r\nthree,\"3\"\r\n");
  const TReportedError Bad = RunError("IMPORT TABLE t FROM " + Named("bad.txt"));
  EXPECT_EQ(Bad.Code, VORLEX_IMPORTERROR);
  EXPECT_EQ(Bad.Line, 2);
  EXPECT_EQ(Rows("t").size(), 2u);
}

TEST_F(TransferStatementTest, ATableInUseRefusesOnlyTheExclusiveTransfer) {
  // This cursor stays open to the end of the test, so the plain export at the bottom succeeds
  // while the table is still in use.
  auto Elsewhere = OpenTable("t");
  WriteFile(File("t.txt"), "2,\"two\"\r\n");
  const auto Before = TableFiles("t");
  const auto Entries = DirectoryEntries();
  for (const std::string& Text :
       {"EXPORT TABLE t EXCLUSIVE TO " + Named("out.txt") + " DELIMITER ';'",
        "IMPORT TABLE t EXCLUSIVE FROM " + Named("t.txt")}) {
    SCOPED_TRACE(Text);
    EXPECT_NE(RunError(Text).Code, 0);
  }
  EXPECT_EQ(DirectoryEntries(), Entries);
  EXPECT_EQ(TableFiles("t"), Before);
  EXPECT_EQ(Run("EXPORT TABLE t TO " + Named("shared.txt")), 1);
  EXPECT_EQ(ReadFile(File("shared.txt")), "1,\"one\"\r\n");
}

TEST_F(TransferStatementTest, LocalSessionsKeepAnyPath) {
  TempDir Elsewhere;
  const std::string Path = Elsewhere.Path() + "/out.txt";
  EXPECT_EQ(Run("EXPORT TABLE t TO [" + Path + "]"), 1);
  EXPECT_EQ(ReadFile(Path), "1,\"one\"\r\n");
  // Only prepared, not run, so ../in.txt need not exist; the name must be kept as written, not
  // resolved to a full path.
  EXPECT_EQ(Prepare("IMPORT TABLE t FROM [../in.txt]").ExportOptions().FileName, "../in.txt");
}

TEST_F(TransferStatementTest, AServerSessionKeepsTheFileInsideTheDatabase) {
  TempDir Outside;
  std::filesystem::create_directory(Directory.Path() + "/sub");
  std::filesystem::create_directory_symlink(Outside.Path(), Directory.Path() + "/away");
  std::filesystem::create_symlink(Outside.Path() + "/secret.txt", Directory.Path() + "/link.txt");
  WriteFile(Outside.Path() + "/secret.txt", "7,\"secret\"\r\n");
  Session->MarkServesClient();
  Engine->Engine().SetServerEngine(true);
  // Any path, even one staying inside, and the engine's own files are
  // refused when the statement is prepared.
  const auto Entries = DirectoryEntries();
  // The names differ in how they go astray: sub/in.txt stays inside but has a path,
  // sub/../../in.txt climbs out, away/out.txt passes through a linked folder, link.txt is a bare
  // name whose link points outside, missing/ is no folder, and t.dat is the table's own data file.
  for (const char* Text :
       {"IMPORT TABLE t FROM [sub/in.txt]", "EXPORT TABLE t TO [t.dat]",
        "EXPORT TABLE t TO [/tmp/out.txt]", "EXPORT TABLE t TO [../out.txt]",
        "IMPORT TABLE t FROM [sub/../../in.txt]", "EXPORT TABLE t TO [away/out.txt]",
        "IMPORT TABLE t FROM [link.txt]", "EXPORT TABLE t TO [missing/out.txt]"}) {
    SCOPED_TRACE(Text);
    EXPECT_EQ(PrepareError(Text).Code, VORLEX_OSEACCES);
  }
  EXPECT_EQ(DirectoryEntries(), Entries);
  // A bare name is a file of the database's directory, both ways.
  EXPECT_EQ(Run("EXPORT TABLE t TO [out.txt]"), 1);
  EXPECT_EQ(Run("IMPORT TABLE t FROM [out.txt]"), 1);
  Engine->Engine().SetServerEngine(false);
  EXPECT_EQ(ReadFile(File("out.txt")), "1,\"one\"\r\n");
  // The exported row was imported into the table it came from; t has no primary key, so the second
  // (1, "one") is accepted.
  EXPECT_EQ(Rows("t").size(), 2u);
  EXPECT_EQ(ReadFile(Outside.Path() + "/secret.txt"), "7,\"secret\"\r\n");
}

}  // namespace
}  // namespace vorlex::testing

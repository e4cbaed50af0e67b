// Delimited text: our exports read by Python's csv module, files it writes
// imported, the import's errors with their lines, formats, files of the
// wrong kind, and the file names a server session may use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/cursor/streams/notes_fixture.h"
#include "tests/engine/cursor/textio/python_csv.h"

namespace vorlex::testing {
namespace {

// Drives TTextImportExport in both directions, comparing files byte for byte and tables row by
// row. Every test starts with a default notes table; further tables are made where a test needs an
// empty target or a different set of columns. The options name the fields in file order, and an
// import given no names takes them from the header line. After a failure the tests also look at
// what remains in the table or on disk.
class TextTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    MakeNotes();
  }
  std::string File(const std::string& Name) const { return Directory / Name; }

  // An empty string among Names marks a column of the file that the import reads past. An empty
  // list works only for an import with Headers set; otherwise the operation is refused for having
  // no fields.
  static TTextFileOptions Columns(std::vector<std::string> Names, bool Headers = false) {
    TTextFileOptions Options;
    Options.FieldNames = std::move(Names);
    Options.Headers = Headers;
    return Options;
  }
};

TEST_F(TextTest, PythonReadsOurExportWithTheSameValues) {
  TDataCursor& Cursor = Open();
  for (const TNote& Note : std::vector<TNote>{{7, "ab", "memo"},
                                              {-2, "", std::nullopt},
                                              {300, "q\"t,", std::nullopt},
                                              {std::nullopt, " sp ", std::nullopt}})
    Append(Cursor, Note);
  const std::string Path = File("notes.txt");
  // The field order differs from that of TNote, so the file shows that the options decide the
  // order of the columns. The result counts records, not the header line.
  EXPECT_EQ(TTextImportExport(Cursor).ExportTable(Path, Columns({"Name", "Code", "Memo"}, true)),
            4);
  const std::string Text = ReadFile(Path);
  // Strings are quoted with inner quotes doubled, while numbers stay bare. An empty string and a
  // NULL number both become nothing between the delimiters. The memo column stays empty even for
  // the first row, which has a memo, and the trailing blank of the last name is gone.
  EXPECT_EQ(Text, "Name,Code,Memo\r\n\"ab\",7,\r\n,-2,\r\n\"q\"\"t,\",300,\r\n\" sp\",,\r\n");
  EXPECT_EQ(PythonRows(Path), (TTable{{"Name", "Code", "Memo"},
                                      {"ab", "7", ""},
                                      {"", "-2", ""},
                                      {"q\"t,", "300", ""},
                                      {" sp", "", ""}}));

  // And back: the same rows, the BLOB column NULL.
  MakeNotes("Again");
  TDataCursor& Again = Open("Again");
  // No names are given, so the columns come from the header line that the export wrote.
  EXPECT_EQ(TTextImportExport(Again).ImportTable(Path, Columns({}, true)), 4);
  EXPECT_EQ(Rows(Again), (std::vector<TNote>{{7, "ab", std::nullopt},
                                             {-2, "", std::nullopt},
                                             {300, "q\"t,", std::nullopt},
                                             {std::nullopt, " sp", std::nullopt}}));
}

TEST_F(TextTest, FilesPythonWritesImport) {
  const std::string Path = File("python.csv");
  Python(
      "import csv, sys\n"
      "with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:\n"
      "    w = csv.writer(f)\n"
      "    w.writerow(['Code', 'Name'])\n"
      "    w.writerow([1, 'plain'])\n"
      "    w.writerow([2, 'a,b'])\n"
      "    w.writerow([3, 'say \"hi\"'])\n"
      "    w.writerow([4, ''])\n"
      "    w.writerow([-5, 'x y'])\n",
      Path);
  // The import wants CR LF, which Python's csv writer puts out by default. ReadFile answers an
  // empty string for a file that cannot be opened, so this also stops the test when the script
  // wrote nothing.
  ASSERT_NE(ReadFile(Path).find("\r\n"), std::string::npos);
  TDataCursor& Cursor = Open();
  EXPECT_EQ(TTextImportExport(Cursor).ImportTable(Path, Columns({}, true)), 5);
  // Doubled quotes are undone before the name is cut: the file holds \"\"hi\"\" inside the quoted
  // value, and the six characters kept are s, a, y, a blank, one quote and h.
  EXPECT_EQ(Rows(Cursor), (std::vector<TNote>{{1, "plain", std::nullopt},
                                              {2, "a,b", std::nullopt},
                                              {3, "say \"h", std::nullopt},
                                              {4, "", std::nullopt},
                                              {-5, "x y", std::nullopt}}))
      << "names are cut to the field's 6 characters";
}

TEST_F(TextTest, ImportCasesAndTheirErrors) {
  struct TCase {
    const char* What;
    std::string Text;
    TTextFileOptions Options;
    int Code;              // 0: imported
    // When empty, the message is not examined at all.
    std::string Message;   // part of the message
    // 0 also stands for a failure whose line is not checked, such as one found in the header or
    // the field list.
    int Line;              // of the error
    // Counts the rows that stay after a failure too, since an import does not take back what it
    // appended before the bad line.
    std::size_t Appended;  // records in the table afterwards
  };
  // Long enough to overrun the part of the file the import holds at one time.
  const std::string Long(70000, 'x');
  const TTextFileOptions Both = Columns({"Code", "Name"});
  const TCase Cases[] = {
      {"a last line without CR LF", "1,\"a\"\r\n2,'b'", Both, 0, "", 0, 2},
      {"empty values keep the defaults", "1,\r\n,\"z\"\r\n", Both, 0, "", 0, 2},
      {"a skipped column", "1,\"skip\",\"kept\"\r\n", Columns({"Code", "", "Name"}), 0, "", 0, 1},
      {"blank lines", "\r\n1,a\r\n\r\n", Both, 0, "", 0, 1},
      {"a CR without LF at the end", "1,a\r\n2,b\r", Both, VORLEX_IMPORTERROR, "Missing", 2, 1},
      {"a CR without LF inside", "1,a\r2,b\r\n", Both, VORLEX_IMPORTERROR, "Expected", 1, 0},
      {"a line feed alone", "1,a\n2,b\r\n", Both, VORLEX_IMPORTERROR, "Invalid expression", 1, 0},
      {"more values than fields", "1,a\r\n2,b,c\r\n", Both, VORLEX_IMPORTERROR,
       "Invalid number of fields", 2, 1},
      {"a value that is no number", "1,a\r\nx,b\r\n", Both, VORLEX_IMPORTERROR,
       "Invalid expression", 2, 1},
      {"a line longer than the window", "1,a\r\n2," + Long + "\r\n3,c\r\n", Both,
       VORLEX_IMPORTERROR, "Invalid expression", 1, 1},
      {"a NUL in the data", std::string("1,a\r\n2,b\0c\r\n", 12), Both, VORLEX_IMPORTERROR,
       "Invalid expression", 2, 1},
      {"an unclosed quote", "1,\"abc\r\n", Both, VORLEX_IMPORTERROR,
       "Expected \" but instead found \"ab", 1, 0},
      {"a header naming an unknown field", "Code,Nope\r\n1,a\r\n", Columns({}, true),
       VORLEX_OUTOFRANGE, "", 0, 0},
      {"an empty header line", "\r\n1,a\r\n", Columns({}, true), VORLEX_IMPORTERROR,
       "No fields specified", 0, 0},
      {"no fields and no header", "1,a\r\n", Columns({}), VORLEX_IMPORTERROR, "No fields specified",
       0, 0},
      {"an unknown field", "1\r\n", Columns({"Nope"}), VORLEX_OUTOFRANGE, "", 0, 0},
  };
  int Table = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    // A table of its own for each case, so that Appended counts nothing left by an earlier one.
    const std::string Name = "Case" + std::to_string(++Table);
    MakeNotes(Name);
    TDataCursor& Cursor = Open(Name);
    const std::string Path = File(Name + ".txt");
    WriteFile(Path, Case.Text);
    // The error is caught rather than left to end the test, because the table is inspected after
    // failures as well.
    const auto Error = ErrorOf([&] { TTextImportExport(Cursor).ImportTable(Path, Case.Options); });
    EXPECT_EQ(Error ? Error->ErrorCode : 0, Case.Code);
    if (Error && !Case.Message.empty()) {
      EXPECT_NE(Error->ErrorMessage.find(Case.Message), std::string::npos) << Error->ErrorMessage;
      // The text also has to say that an import was under way, whatever the particular fault.
      EXPECT_NE(Error->ErrorMessage.find("import data"), std::string::npos) << Error->ErrorMessage;
    }
    if (Error && Case.Line != 0) {
      EXPECT_EQ(Error->ErrorLine, Case.Line);
    }
    // Read through the cursor that did the import, after success and failure alike.
    EXPECT_EQ(Rows(Cursor).size(), Case.Appended);
  }
}

TEST_F(TextTest, FormatsApplyBothWays) {
  MakeTable("Typed", {{"Day", VORLEX_TYPE_DATE},
                      {"Price", VORLEX_TYPE_FLOAT},
                      {"Count", VORLEX_TYPE_INT32},
                      {"At", VORLEX_TYPE_TIME}});
  const std::string Path = File("typed.txt");
  // The comma is the decimal separator here, so the delimiter has to be another character; with a
  // comma, 3,25 would be two values. Day 24 cannot be taken for a month, which a round trip with
  // day and month swapped both ways might otherwise hide.
  WriteFile(Path, "24.12.2025;3,25;-4;13.05.09\r\n01.02.1999;0,5;7;00.00.00\r\n");
  TTextFileOptions Options = Columns({"Day", "Price", "Count", "At"});
  Options.Delimiter = ';';
  Options.DateFormat = "dd.mm.yyyy";
  Options.TimeFormat = "hh.mm.ss";
  Options.DecimalSeparator = ',';
  TDataCursor& Cursor = Open("Typed");
  EXPECT_EQ(TTextImportExport(Cursor).ImportTable(Path, Options), 2);
  const std::string Out = File("typed-out.txt");
  EXPECT_EQ(TTextImportExport(Cursor).ExportTable(Out, Options), 2);
  // The bytes can be equal because the input is already in the form the export writes: two-digit
  // days and times, no padding zeros on the numbers and a CR LF after the last line.
  EXPECT_EQ(ReadFile(Out), ReadFile(Path));
}

TEST_F(TextTest, ExportEdges) {
  TDataCursor& Cursor = Open();
  const std::string Path = File("empty.txt");
  // A table without records still gets its header line, and the count is 0.
  EXPECT_EQ(TTextImportExport(Cursor).ExportTable(Path, Columns({"Code", "Name"}, true)), 0);
  EXPECT_EQ(ReadFile(Path), "Code,Name\r\n");
  const auto Error = ErrorOf([&] { TTextImportExport(Cursor).ExportTable(Path, Columns({})); });
  ASSERT_TRUE(Error);
  EXPECT_EQ(Error->ErrorCode, VORLEX_EXPORTERROR);
  EXPECT_NE(Error->ErrorMessage.find("No fields specified for export data"), std::string::npos);
  EXPECT_EQ(ErrorCodeOf([&] { TTextImportExport(Cursor).ExportTable(Path, Columns({"Nope"})); }),
            VORLEX_OUTOFRANGE);
  // An export replaces the file.
  Append(Cursor, {1, "a", std::nullopt});
  // The file held 11 bytes from the header and now gets 3, so anything left of the old content
  // would show in the comparison.
  EXPECT_EQ(TTextImportExport(Cursor).ExportTable(Path, Columns({"Code"})), 1);
  EXPECT_EQ(ReadFile(Path), "1\r\n");
  // As a backup does, an export to a symbolic link (also one to a file not
  // there yet) writes the file it leads to and keeps the link.
  namespace fs = std::filesystem;
  // The targets are relative, so they are resolved from the folder of the link, not from the
  // working directory of the test.
  fs::create_symlink("empty.txt", File("existing-link"));
  fs::create_symlink("made.txt", File("dangling-link"));
  for (const auto& [Link, Target] :
       {std::pair{"existing-link", "empty.txt"}, std::pair{"dangling-link", "made.txt"}}) {
    SCOPED_TRACE(Link);
    EXPECT_EQ(TTextImportExport(Cursor).ExportTable(File(Link), Columns({"Name"})), 1);
    EXPECT_TRUE(fs::is_symlink(File(Link)));
    // Read under the target's own name, which proves that the data went to that file. For the
    // second link the file exists only because the export made it.
    EXPECT_EQ(ReadFile(File(Target)), "\"a\"\r\n");
  }
}

// A folder, a pipe or a missing file where the text file belongs is
// refused by what stands there, naming it, before anything is read or
// written (a pipe is never opened, so nothing waits on it).
TEST_F(TextTest, AFileOfTheWrongKindIsRefusedNamingIt) {
  namespace fs = std::filesystem;
  TDataCursor& Cursor = Open();
  Append(Cursor, {1, "a", std::nullopt});
  fs::create_directory(File("folder"));
  ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);
  // Also used below as if it were a folder, in file.txt/out.txt.
  WriteText(File("file.txt"), "2,\"b\"\r\n");
  // Takes names and, for regular files, sizes, so a file created, removed or changed in length
  // makes two listings differ. They are sorted because a directory walk promises no order.
  const auto Listing = [&] {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::recursive_directory_iterator(Directory.Path()))
      Names.push_back(Entry.path().string() + " " +
                      (Entry.is_regular_file() ? std::to_string(Entry.file_size()) : ""));
    std::sort(Names.begin(), Names.end());
    return Names;
  };
  // Taken after the folder, the pipe and the file are in place, so later differences come from the
  // refused calls.
  const std::vector<std::string> Before = Listing();
  const struct {
    bool Export;
    std::string Path;
    int Code;
  } Cases[] = {
      {true, File("folder"), VORLEX_OSEACCES},
      {true, File("pipe"), VORLEX_OSENODEV},
      {true, File("missing/out.txt"), VORLEX_OSENOENT},
      {true, File("file.txt/out.txt"), VORLEX_OSENOENT},
      {false, File("folder"), VORLEX_OSEACCES},
      {false, File("pipe"), VORLEX_OSENODEV},
      {false, File("missing.txt"), VORLEX_OSENOENT},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE((Case.Export ? "export to " : "import from ") + Case.Path);
    const TTextFileOptions Options = Columns({"Code", "Name"});
    const auto Error = ErrorOf([&] {
      if (Case.Export)
        TTextImportExport(Cursor).ExportTable(Case.Path, Options);
      else
        TTextImportExport(Cursor).ImportTable(Case.Path, Options);
    });
    ASSERT_TRUE(Error);
    EXPECT_EQ(Error->ErrorCode, Case.Code);
    // For these failures the table name of the error carries the path as the caller gave it.
    EXPECT_EQ(Error->ErrorTableName, Case.Path);
    EXPECT_EQ(Listing(), Before);
    // The one record appended above: a refused import adds nothing and a refused export removes
    // nothing.
    EXPECT_EQ(Cursor.GetRecordCount(), 1);
  }
}

TEST_F(TextTest, AServerSessionUsesOnlyBareNamesInTheDatabase) {
  TDataCursor& Cursor = Open();
  Append(Cursor, {1, "a", std::nullopt});
  // A second table to import into, so that the export and the import below each have a cursor of
  // their own.
  MakeNotes("Other");
  TDataCursor& Other = Open("Other");
  Cursor.GetDataSession()->MarkServesClient();
  Engine->Engine().SetServerEngine(true);
  // Refused although it points into the test directory: the form of the name decides, not where it
  // leads.
  const std::string Absolute = File("abs.txt");
  // The list covers both kinds of slash, an absolute path, several reserved extensions, the lock
  // file, the parent folder and an empty name. Notes.IDX shows that capitals do not get an
  // extension past the check.
  for (const std::string& Name :
       {std::string("../x.txt"), std::string("a/b.txt"), std::string("a\\b.txt"), Absolute,
        std::string("t.dat"), std::string("Notes.IDX"), std::string("x.blb"), std::string("x.dbk"),
        std::string("x.bup"), std::string("vorlex.lck"), std::string(".."), std::string("")}) {
    SCOPED_TRACE(Name);
    // Export and import must refuse the same names, the first before it writes and the second
    // before it reads.
    EXPECT_EQ(ErrorCodeOf([&] { TTextImportExport(Cursor).ExportTable(Name, Columns({"Code"})); }),
              VORLEX_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { TTextImportExport(Cursor).ImportTable(Name, Columns({"Code"})); }),
              VORLEX_OSEACCES);
  }
  EXPECT_EQ(TTextImportExport(Cursor).ExportTable("bare.txt", Columns({"Code", "Name"})), 1);
  EXPECT_EQ(TTextImportExport(Other).ImportTable("bare.txt", Columns({"Code", "Name"})), 1);
  // The flag belongs to the engine, not to a cursor, so it is put back before the fixture is taken
  // down.
  Engine->Engine().SetServerEngine(false);
  // The bare name was resolved against the database folder, not the working directory of the
  // process.
  EXPECT_EQ(ReadFile(Path() + "bare.txt"), "1,\"a\"\r\n");
}

}  // namespace
}  // namespace vorlex::testing

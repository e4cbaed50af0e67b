// The record of a swap of a table's files that its operation left behind (as
// a process that died leaves it): the next user of the table puts every
// moved file back before the commit and drops the old files after it, a
// unit's leader decides for its other tables, a rename's record puts the
// renamed table's files back under its name and never deletes them, and a
// record is hostile input: one that names files other than the table's own
// (or a temporary table's, or for a rename the renamed table's only) moves
// and deletes nothing, and goes (as one cut short as it was written does)
// unless a live operation holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/storage/journal/journal_format.h"
#include "engine/storage/journal/table_swap_record.h"
#include "tests/support/engine_test.h"
#include "tests/support/second_process.h"

namespace vorlex::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t ID = 0xC0FFEE;
// The swap's own temporary table, named after its id.
const std::string Temp = SwapTableName(ID);

// A record as its stored layout has it.
struct TStoredRecord {
  std::uint8_t Phase = 1;
  std::uint8_t Flags[3] = {3, 3, 0};  // data and index: old aside, new in
  std::uint8_t Fate = 0;
  std::uint64_t Unit = 77;
  std::string Leader;
  std::vector<std::string> Members;
  std::string Files[3][3] = {{"t.dat", "t.dat.replaced", Temp + ".dat"},
                             {"t.idx", "t.idx.replaced", Temp + ".idx"},
                             {"t.blb", "t.blb.replaced", ""}};
  std::string Journal = Temp + ".vjn";
  // A rename's record (version 2): the renamed table.
  std::string Source;
};

void Put(std::vector<char>& Out, std::uint64_t Value, int Bytes) {
  for (int i = 0; i < Bytes; ++i) Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

void PutName(std::vector<char>& Out, const std::string& Name) {
  Put(Out, Name.size(), 2);
  Out.insert(Out.end(), Name.begin(), Name.end());
}

std::vector<char> Encode(const TStoredRecord& Record) {
  std::vector<char> Out = {'V', 'X', 'S', 'W', 'A', 'P', '\r', '\n'};
  Put(Out, Record.Source.empty() ? 1 : 2, 4);
  Put(Out, ID, 8);
  Out.push_back(static_cast<char>(Record.Phase));
  for (const std::uint8_t Flag : Record.Flags) Out.push_back(static_cast<char>(Flag));
  Out.push_back(static_cast<char>(Record.Fate));
  Put(Out, Record.Unit, 8);
  PutName(Out, Record.Leader);
  Put(Out, Record.Members.size(), 2);
  for (const std::string& Member : Record.Members) PutName(Out, Member);
  if (!Record.Source.empty()) PutName(Out, Record.Source);
  for (const auto& File : Record.Files)
    for (const std::string& Name : File) PutName(Out, Name);
  PutName(Out, Record.Journal);
  // The checksum leaves out the phase and flag bytes, written in place.
  std::vector<char> Covered(Out.begin(), Out.begin() + 20);
  Covered.insert(Covered.end(), Out.begin() + 24, Out.end());
  Put(Out, JournalChecksum(ID, Covered.data(), Covered.size()), 4);
  return Out;
}

// Makes Record a rename's from Source, its new data and index files named
// Data and Index.
void Renaming(TStoredRecord& Record, const char* Source, const char* Data, const char* Index) {
  Record.Source = Source;
  Record.Journal.clear();
  Record.Files[0][2] = Data;
  Record.Files[1][2] = Index;
}

class SwapRecordTest : public TFreshEngineTest {
 protected:
  void Write(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Path() + Name, std::ios::binary) << Bytes;
  }
  void WriteRecord(const std::string& Table, const TStoredRecord& Record) const {
    const std::vector<char> Image = Encode(Record);
    std::ofstream(Path() + Table + ".vsw", std::ios::binary)
        .write(Image.data(), static_cast<std::streamsize>(Image.size()));
  }
  // Every file of the folder with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> Out;
    for (const auto& Entry : fs::directory_iterator(Path())) {
      std::ifstream In(Entry.path(), std::ios::binary);
      Out[Entry.path().filename().string()] = {std::istreambuf_iterator<char>(In), {}};
    }
    return Out;
  }
  bool Recover(const std::string& Table) const {
    return RecoverTableSwap(
        {.Path = Path(), .TableName = Table, .ShownName = Table, .DatabaseName = "db"});
  }
  // A swap of t cut short after the data file moved aside and the new one
  // moved in: the index files are still where they were.
  void HalfSwapped() const {
    Write("t.dat.replaced", "old data");
    Write("t.dat", "new data");
    Write("t.idx", "old index");
    Write(Temp + ".idx", "new index");
    Write(Temp + ".vjn", "");
  }
};

TEST_F(SwapRecordTest, BeforeItsCommitEveryMovedFileGoesBackAndTheNewTablesFilesGo) {
  HalfSwapped();
  WriteRecord("t", {});
  EXPECT_TRUE(Recover("t"));
  EXPECT_EQ(Files(),
            (std::map<std::string, std::string>{{"t.dat", "old data"}, {"t.idx", "old index"}}));
  EXPECT_FALSE(Recover("t"));
}

TEST_F(SwapRecordTest, AfterItsCommitTheOldFilesGoOrStayKept) {
  for (const std::uint8_t Fate : {0, 1}) {
    SCOPED_TRACE(Fate == 0 ? "dropped" : "kept");
    for (const auto& [Name, Bytes] : Files()) fs::remove(Path() + Name);
    Write("t.dat.replaced", "old data");
    Write("t.idx.replaced", "old index");
    Write("t.dat", "new data");
    Write("t.idx", "new index");
    TStoredRecord Record;
    Record.Phase = 2;
    Record.Fate = Fate;
    WriteRecord("t", Record);
    EXPECT_TRUE(Recover("t"));
    std::map<std::string, std::string> Expected = {{"t.dat", "new data"}, {"t.idx", "new index"}};
    if (Fate == 1) {
      Expected["t.dat.replaced"] = "old data";
      Expected["t.idx.replaced"] = "old index";
    }
    EXPECT_EQ(Files(), Expected);
  }
}

TEST_F(SwapRecordTest, AUnitsLeaderDecidesForItsOtherTables) {
  // u's record follows its leader t: t not committed, u goes back, even
  // though u's own phase says swapped, and then t (the whole unit); t gone,
  // u goes forward.
  const auto Member = [](std::uint8_t Phase) {
    TStoredRecord Record;
    Record.Phase = Phase;
    Record.Leader = "t";
    Record.Files[0][0] = "u.dat";
    Record.Files[0][1] = "u.dat.replaced";
    Record.Files[0][2] = "u.dat.restoring";
    Record.Files[1][0] = "u.idx";
    Record.Files[1][1] = "u.idx.replaced";
    Record.Files[1][2] = "";
    Record.Files[2][0] = "u.blb";
    Record.Files[2][1] = "u.blb.replaced";
    Record.Flags[1] = 0;
    Record.Journal.clear();
    return Record;
  };
  Write("u.dat.replaced", "old u");
  Write("u.dat", "new u");
  TStoredRecord Leader;
  Leader.Members = {"u"};
  Leader.Phase = 1;
  Leader.Flags[0] = Leader.Flags[1] = 0;
  WriteRecord("t", Leader);
  WriteRecord("u", Member(2));
  EXPECT_TRUE(Recover("u"));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"u.dat", "old u"}}));

  // The leader going back brings its others back first.
  Write("u.dat.replaced", "old u");
  Write("u.dat", "new u");
  WriteRecord("t", Leader);
  WriteRecord("u", Member(1));
  EXPECT_TRUE(Recover("t"));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"u.dat", "old u"}}));

  Write("u.dat.replaced", "old u");
  Write("u.dat", "new u");
  WriteRecord("u", Member(1));
  EXPECT_TRUE(Recover("u"));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"u.dat", "new u"}}));
}

// A rename of s to t over an existing t, cut short when the data files
// had moved (t's aside, s's in) and the index files not: whichever name
// the next user takes, s stands whole again and t as it was. After the
// commit the replaced files go, and a file under s's name (a table made
// since) stays.
TEST_F(SwapRecordTest, ARenamesRecordsPutTheRenamedTablesFilesBackAndNeverDeleteThem) {
  TStoredRecord Renamed;
  Renaming(Renamed, "s", "s.dat", "s.idx");
  Renamed.Files[2][2] = "s.blb";
  Renamed.Members = {"s"};
  Renamed.Flags[1] = 3;
  TStoredRecord Source;
  Source.Leader = "t";
  Source.Flags[0] = Source.Flags[1] = 0;
  for (std::size_t Kind = 0; Kind < 3; ++Kind) {
    const char* Extension[] = {".dat", ".idx", ".blb"};
    Source.Files[Kind][0] = std::string("s") + Extension[Kind];
    Source.Files[Kind][1] = Source.Files[Kind][0] + ".replaced";
    Source.Files[Kind][2].clear();
  }
  Source.Journal.clear();
  for (const char* User : {"s", "t"}) {
    SCOPED_TRACE(std::string("the next user of ") + User);
    for (const auto& [Name, Bytes] : Files()) fs::remove(Path() + Name);
    Write("t.dat.replaced", "old t data");
    Write("t.dat", "s data");
    Write("s.idx", "s index");
    Write("t.idx", "old t index");
    WriteRecord("t", Renamed);
    WriteRecord("s", Source);
    EXPECT_TRUE(Recover(User));
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"s.dat", "s data"},
                                                           {"s.idx", "s index"},
                                                           {"t.dat", "old t data"},
                                                           {"t.idx", "old t index"}}));
  }

  for (const auto& [Name, Bytes] : Files()) fs::remove(Path() + Name);
  Write("t.dat.replaced", "old t data");
  Write("t.idx.replaced", "old t index");
  Write("t.dat", "s data");
  Write("t.idx", "s index");
  Write("s.dat", "a new s");
  Renamed.Phase = 2;
  WriteRecord("t", Renamed);
  EXPECT_TRUE(Recover("t"));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{
                         {"s.dat", "a new s"}, {"t.dat", "s data"}, {"t.idx", "s index"}}));
}

// A record that cannot be read (naming files that are not its own, or not
// whole) moves and deletes nothing, and goes: nothing was done under it.
TEST_F(SwapRecordTest, ARecordNamingOtherFilesMovesAndDeletesNothingAndGoes) {
  const std::pair<const char*, std::function<void(TStoredRecord&)>> Cases[] = {
      {"another table's file", [](TStoredRecord& R) { R.Files[0][0] = "other.dat"; }},
      {"a table named by digits", [](TStoredRecord& R) { R.Files[0][2] = "123.dat"; }},
      {"a table whose name starts with the table's",
       [](TStoredRecord& R) { R.Files[1][2] = "t.x.idx"; }},
      {"the same as an old file", [](TStoredRecord& R) { R.Files[0][0] = "t.x.dat"; }},
      {"another swap's temporary table",
       [](TStoredRecord& R) { R.Files[0][2] = SwapTableName(ID + 1) + ".dat"; }},
      {"a temporary table as an old file", [](TStoredRecord& R) { R.Files[0][1] = Temp + ".dat"; }},
      {"a path out of the folder", [](TStoredRecord& R) { R.Files[1][2] = "../123.idx"; }},
      {"an absolute path", [](TStoredRecord& R) { R.Files[0][1] = "/tmp/t.dat.replaced"; }},
      {"the lock file", [](TStoredRecord& R) { R.Files[1][2] = "vorlex.lck"; }},
      {"the table's journal", [](TStoredRecord& R) { R.Files[1][2] = "t.vjn"; }},
      {"a journal not a temporary table's", [](TStoredRecord& R) { R.Journal = "t.vjn"; }},
      {"another table's journal", [](TStoredRecord& R) { R.Journal = "123.vjn"; }},
      {"a leader out of the folder", [](TStoredRecord& R) { R.Leader = "../t"; }},
      // An earlier build's temporary names, but those of the table "123",
      // whose files stand beside the table's new ones.
      {"an earlier build's names of another table",
       [](TStoredRecord& R) {
         R.Files[0][2] = "123.dat";
         R.Files[1][2] = "123.idx";
         R.Journal = "123.vjn";
       }},
      // A rename's record: its new files are the renamed table's only.
      {"a rename's new files a temporary table's",
       [](TStoredRecord& R) { Renaming(R, "s", "123.dat", "123.idx"); }},
      {"a rename's new file another table's",
       [](TStoredRecord& R) { Renaming(R, "s", "s.dat", "other.dat"); }},
      {"a rename's new file a table's starting with the source's",
       [](TStoredRecord& R) { Renaming(R, "s", "s.dat", "s.x.idx"); }},
      {"a rename's source out of the folder",
       [](TStoredRecord& R) { Renaming(R, "../s", "s.dat", "s.idx"); }},
      {"a rename of the table onto itself",
       [](TStoredRecord& R) { Renaming(R, "T", "T.dat", "T.idx"); }},
      {"a rename with a made table's journal",
       [](TStoredRecord& R) {
         Renaming(R, "s", "s.dat", "s.idx");
         R.Journal = Temp + ".vjn";
       }},
  };
  const auto Check = [&](const std::string& Label, const std::vector<char>& Image) {
    SCOPED_TRACE(Label);
    for (const auto& [Name, Bytes] : Files()) fs::remove(Path() + Name);
    HalfSwapped();
    for (const char* Other : {"other.dat", "123.dat", "123.idx", "t.x.dat", "t.x.idx", "s.x.idx"})
      Write(Other, std::string("the table ") + Other);
    Write("vorlex.lck", "locks");
    Write("t.vjn", "a journal");
    Write("123.vjn", "another journal");
    const auto Before = Files();
    std::ofstream(Path() + "t.vsw", std::ios::binary)
        .write(Image.data(), static_cast<std::streamsize>(Image.size()));
    EXPECT_FALSE(Recover("t"));
    EXPECT_EQ(Files(), Before);
  };
  for (const auto& [Label, Break] : Cases) {
    TStoredRecord Record;
    Break(Record);
    Check(Label, Encode(Record));
  }
  // Records not whole: a writer killed as it wrote them.
  const std::vector<char> Whole = Encode({});
  for (const std::size_t Cut : {std::size_t{0}, std::size_t{1}, std::size_t{8}, std::size_t{24},
                                Whole.size() / 2, Whole.size() - 1})
    Check("cut at " + std::to_string(Cut),
          std::vector<char>(Whole.begin(), Whole.begin() + static_cast<std::ptrdiff_t>(Cut)));
}

// A record an earlier build left, its new table under that build's
// temporary names: the table's own files are put back, and nothing under
// those names, which another table may bear, is deleted.
TEST_F(SwapRecordTest, AnEarlierBuildsRecordPutsTheTableBackAndDeletesNoOtherName) {
  Write("t.dat.replaced", "old data");
  Write("t.dat", "new data");
  Write("t.idx", "old index");
  Write("12345.idx", "new index");
  Write("12345.vjn", "");
  TStoredRecord Earlier;
  Earlier.Files[0][2] = "12345.dat";
  Earlier.Files[1][2] = "12345.idx";
  Earlier.Journal = "12345.vjn";
  WriteRecord("t", Earlier);
  EXPECT_TRUE(Recover("t"));
  EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"t.dat", "old data"},
                                                         {"t.idx", "old index"},
                                                         {"12345.dat", "new data"},
                                                         {"12345.idx", "new index"},
                                                         {"12345.vjn", ""}}));
}

// A record that cannot be read stays while its writer (another process)
// holds it: the writer may still be writing it.
TEST_F(SwapRecordTest, ARecordThatIsHeldStaysWhateverItHolds) {
  Write("t.dat", "data");
  Write("t.vsw", "");
  SecondProcess Writer([&](SecondProcess& Self) {
    TEngineFile Record;
    Record.FileName = Path() + "t.vsw";
    Record.Exclusive = true;
    Record.OpenFile();
    Self.Ready();
    Self.WaitRelease();
    return true;
  });
  ASSERT_TRUE(Writer.WaitReady());
  EXPECT_FALSE(Recover("t"));
  EXPECT_TRUE(fs::exists(Path() + "t.vsw"));
  EXPECT_EQ(Writer.Finish(), 0);
  EXPECT_FALSE(Recover("t"));
  EXPECT_FALSE(fs::exists(Path() + "t.vsw"));
}

}  // namespace
}  // namespace vorlex::testing

// The stored journal and what an opener does with journals it finds: torn
// tails are cut at the last whole record, a damaged or foreign record ends
// the journal, hostile journals are refused before anything is written, the
// first member's journal decides whether a unit committed, and a journal
// holding all of its unit's cut records is rolled forward.
#include <fstream>

#include "engine/foundation/errors/error_codes.h"
#include "engine/storage/journal/journal_format.h"
#include "tests/engine/storage/journal/journal_fixture.h"

namespace vorlex::testing {
namespace {

constexpr std::uint64_t Unit = 0x1234'5678'9ABC'DEF0ull;

TJournalUnitInfo UnitOf(std::vector<std::string> Members, std::uint16_t Index = 0,
                        std::uint64_t ID = Unit) {
  return {ID, Index, std::move(Members)};
}

// A journal image and the end offset of its header and of each record.
struct TBuilt {
  std::vector<char> Image;
  std::vector<std::size_t> Ends;
};

TBuilt Build() {
  TBuilt Out;
  Out.Image = EncodeJournalHeader(UnitOf({"Items", "Other"}, 1));
  Out.Ends.push_back(Out.Image.size());
  EncodeFileRecord(Unit, JournalDataFile, 4096, "Items.dat", Out.Image);
  Out.Ends.push_back(Out.Image.size());
  for (int i = 0; i < 3; ++i) {
    const std::string Bytes(static_cast<std::size_t>(100 + i), static_cast<char>('a' + i));
    EncodeImageRecord(Unit, JournalDataFile, 512 + 100 * i, Bytes.data(), Bytes.size(), Out.Image);
    Out.Ends.push_back(Out.Image.size());
  }
  return Out;
}

TEST(JournalFormat, EveryCutKeepsTheWholeRecordsBeforeIt) {
  const TBuilt Built = Build();
  const auto Whole = DecodeJournal(Built.Image);
  ASSERT_TRUE(Whole);
  EXPECT_EQ(Whole->Unit.UnitID, Unit);
  EXPECT_EQ(Whole->Unit.MemberIndex, 1);
  EXPECT_EQ(Whole->Unit.Members, (std::vector<std::string>{"Items", "Other"}));
  ASSERT_EQ(Whole->Records.size(), 4u);
  EXPECT_EQ(Whole->Records[0].Name, "Items.dat");
  EXPECT_EQ(Whole->Records[0].Offset, 4096);
  EXPECT_EQ(Whole->Records[3].Offset, 712);
  EXPECT_EQ(Whole->Records[3].Bytes, std::vector<char>(102, 'c'));

  for (std::size_t Cut = 0; Cut < Built.Image.size(); ++Cut) {
    const std::vector<char> Torn(Built.Image.begin(),
                                 Built.Image.begin() + static_cast<std::ptrdiff_t>(Cut));
    const auto Decoded = DecodeJournal(Torn);
    if (Cut < Built.Ends[0]) {
      EXPECT_FALSE(Decoded) << "cut at " << Cut;
      continue;
    }
    ASSERT_TRUE(Decoded) << "cut at " << Cut;
    std::size_t Kept = 0;
    while (Kept + 1 < Built.Ends.size() && Built.Ends[Kept + 1] <= Cut) ++Kept;
    EXPECT_EQ(Decoded->Records.size(), Kept) << "cut at " << Cut;
  }
}

TEST(JournalFormat, ADamagedOrForeignRecordEndsTheJournal) {
  const TBuilt Built = Build();
  // One flipped byte in each record in turn: the records before it stay.
  for (std::size_t Record = 1; Record < Built.Ends.size(); ++Record) {
    std::vector<char> Damaged = Built.Image;
    Damaged[(Built.Ends[Record - 1] + Built.Ends[Record]) / 2] ^= 0x10;
    const auto Decoded = DecodeJournal(Damaged);
    ASSERT_TRUE(Decoded);
    EXPECT_EQ(Decoded->Records.size(), Record - 1);
  }
  // A damaged header is no journal at all.
  std::vector<char> Header = Built.Image;
  Header[20] ^= 0x01;
  EXPECT_FALSE(DecodeJournal(Header));
  // A record of another unit (an older journal's bytes) does not belong.
  std::vector<char> Mixed = Built.Image;
  EncodeImageRecord(Unit + 1, JournalDataFile, 0, "x", 1, Mixed);
  EXPECT_EQ(DecodeJournal(Mixed)->Records.size(), 4u);
}

TEST(JournalFormat, CutRecordsFollowTheOthersAndDecode) {
  TBuilt Built = Build();
  EncodeCutRecord(Unit, JournalIndexFile, 2048, 2, Built.Image);
  EncodeCutRecord(Unit, JournalDataFile, 1024, 2, Built.Image);
  const auto Decoded = DecodeJournal(Built.Image);
  ASSERT_TRUE(Decoded);
  ASSERT_EQ(Decoded->Records.size(), 6u);
  const TJournalRecord& Cut = Decoded->Records[4];
  EXPECT_EQ(Cut.Type, JournalCutRecord);
  EXPECT_EQ(Cut.Kind, JournalIndexFile);
  EXPECT_EQ(Cut.Offset, 2048);
  EXPECT_EQ(Cut.CutCount, 2);
  EXPECT_EQ(Decoded->Records[5].Kind, JournalDataFile);
  // Torn inside the second cut record: the first alone is kept.
  Built.Image.pop_back();
  EXPECT_EQ(DecodeJournal(Built.Image)->Records.size(), 5u);
}

class JournalRecoveryTest : public JournalTest {
 protected:
  void SetUp() override {
    JournalTest::SetUp();
    for (const char* Name : {"A", "B"}) {
      CreateItems(*World->Database, Name);
      TDataTable* Table = World->Open(Name);
      for (int i = 1; i <= 5; ++i)
        InsertItem(*Table, World->CursorOf(Table), {Name + std::to_string(i), i});
    }
    World.reset();
    for (const char* Name : {"A", "B"}) Old[Name] = FileBytes(Name);
    World = std::make_unique<TJournalWorld>(Path());
    for (const char* Name : {"A", "B"}) {
      TDataTable* Table = World->Open(Name);
      for (int i = 6; i <= 40; ++i)
        InsertItem(*Table, World->CursorOf(Table), {Name + std::to_string(i), i});
    }
    World.reset();
    for (const char* Name : {"A", "B"}) New[Name] = FileBytes(Name);
  }

  // A journal that would put Table's data and index files back to Old.
  std::vector<char> JournalBack(const std::string& Table, const TJournalUnitInfo& Info) {
    std::vector<char> Out = EncodeJournalHeader(Info);
    for (std::uint8_t Kind : {JournalDataFile, JournalIndexFile}) {
      const std::string& Bytes = Old[Table][Kind];
      EncodeFileRecord(Info.UnitID, Kind, static_cast<std::int64_t>(Bytes.size()),
                       Table + (Kind == JournalDataFile ? ".dat" : ".idx"), Out);
      EncodeImageRecord(Info.UnitID, Kind, 0, Bytes.data(), Bytes.size(), Out);
    }
    return Out;
  }
  void PutFiles(const std::string& Table, const std::vector<std::string>& Files) {
    for (const char* Extension : {".dat", ".idx"}) {
      const std::string& Bytes = Files[Extension == std::string(".dat") ? 0 : 1];
      std::ofstream(Path() + Table + Extension, std::ios::binary | std::ios::trunc)
          .write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    }
  }
  void Put(const std::string& Table, const std::vector<char>& Image) {
    std::ofstream(JournalOf(Table), std::ios::binary)
        .write(Image.data(), static_cast<std::streamsize>(Image.size()));
  }
  int OpenCode(const std::string& Table) {
    TJournalWorld Opener(Path());
    return ErrorCodeOf([&] { Opener.Open(Table); });
  }

  std::map<std::string, std::vector<std::string>> Old, New;
};

TEST_F(JournalRecoveryTest, TheFirstMembersJournalDecidesWhetherAUnitCommitted) {
  // Both journals there: not committed, and opening either table undoes both.
  Put("A", JournalBack("A", UnitOf({"A", "B"}, 0)));
  Put("B", JournalBack("B", UnitOf({"A", "B"}, 1)));
  EXPECT_EQ(OpenCode("B"), 0);
  EXPECT_EQ(FileBytes("A"), Old["A"]);
  EXPECT_EQ(FileBytes("B"), Old["B"]);
  EXPECT_FALSE(Exists(JournalOf("A")));
  EXPECT_FALSE(Exists(JournalOf("B")));
}

TEST_F(JournalRecoveryTest, AMemberJournalWithoutItsFirstMemberIsOfACommittedUnit) {
  Put("B", JournalBack("B", UnitOf({"A", "B"}, 1)));
  // Member 0's name taken by a journal of another unit changes nothing.
  Put("A", EncodeJournalHeader(UnitOf({"A"}, 0, Unit + 7)));
  EXPECT_EQ(OpenCode("B"), 0);
  EXPECT_EQ(FileBytes("B"), New["B"]);
  EXPECT_FALSE(Exists(JournalOf("B")));
  // A torn header: the writer died before any table write.
  std::vector<char> Torn = JournalBack("A", UnitOf({"A"}));
  Torn.resize(20);
  Put("A", Torn);
  EXPECT_EQ(OpenCode("A"), 0);
  EXPECT_EQ(FileBytes("A"), New["A"]);
  EXPECT_FALSE(Exists(JournalOf("A")));
}

TEST_F(JournalRecoveryTest, AnEmptyingWhoseCutsAreAllRecordedIsRolledForward) {
  // Table A emptied whole, for the headers an emptying writes.
  std::vector<std::string> Emptied;
  {
    TJournalWorld Writer(Path());
    Writer.Open("A", true)->EmptyTable();
  }
  Emptied = FileBytes("A");
  // The files as an emptying killed after its headers were written leaves
  // them: emptied headers on files still long.
  std::vector<std::string> Long = New["A"];
  for (std::size_t Kind : {0u, 1u}) Long[Kind].replace(0, Emptied[Kind].size(), Emptied[Kind]);
  const auto Journal = [&](int Cuts) {
    std::vector<char> Out = EncodeJournalHeader(UnitOf({"A"}));
    for (std::uint8_t Kind : {JournalDataFile, JournalIndexFile}) {
      const std::string& Bytes = New["A"][Kind];
      EncodeFileRecord(Unit, Kind, static_cast<std::int64_t>(Bytes.size()),
                       Kind == JournalDataFile ? "A.dat" : "A.idx", Out);
      EncodeImageRecord(Unit, Kind, 0, Bytes.data(), Emptied[Kind].size(), Out);
    }
    for (std::uint8_t Kind : {JournalIndexFile, JournalDataFile})
      if (Cuts-- > 0)
        EncodeCutRecord(Unit, Kind, static_cast<std::int64_t>(Emptied[Kind].size()), 2, Out);
    return Out;
  };
  // Both cuts recorded: the files are cut, the emptied headers kept.
  PutFiles("A", Long);
  Put("A", Journal(2));
  EXPECT_EQ(OpenCode("A"), 0);
  EXPECT_EQ(FileBytes("A"), Emptied);
  EXPECT_FALSE(Exists(JournalOf("A")));
  // One of two: torn before any cut, the old headers are put back.
  PutFiles("A", Long);
  Put("A", Journal(1));
  EXPECT_EQ(OpenCode("A"), 0);
  EXPECT_EQ(FileBytes("A"), New["A"]);
  EXPECT_FALSE(Exists(JournalOf("A")));
  // A file already cut is not cut again, nor made longer.
  PutFiles("A", {Emptied[0], Long[1]});
  Put("A", Journal(2));
  EXPECT_EQ(OpenCode("A"), 0);
  EXPECT_EQ(FileBytes("A"), Emptied);
}

TEST_F(JournalRecoveryTest, HostileJournalsAreRefusedBeforeAnythingIsWritten) {
  struct TCase {
    const char* What;
    std::vector<char> Image;
  };
  std::vector<TCase> Cases;
  Cases.push_back({"a member name leading out", JournalBack("A", UnitOf({"A", "../B"}, 0))});
  Cases.push_back({"another table's journal", JournalBack("A", UnitOf({"B"}, 0))});
  const auto WithFile = [&](const std::string& Name) {
    std::vector<char> Out = EncodeJournalHeader(UnitOf({"A"}));
    EncodeFileRecord(Unit, JournalDataFile, 10, Name, Out);
    EncodeImageRecord(Unit, JournalDataFile, 0, "xxxxxxxxxx", 10, Out);
    return Out;
  };
  Cases.push_back({"another table's file", WithFile("B.dat")});
  Cases.push_back({"a path", WithFile(Path() + "A.dat")});
  Cases.push_back({"another kind's file", WithFile("A.idx")});
  std::vector<char> Beyond = EncodeJournalHeader(UnitOf({"A"}));
  EncodeFileRecord(Unit, JournalDataFile, 10, "A.dat", Beyond);
  EncodeImageRecord(Unit, JournalDataFile, 5, "xxxxxxxxxx", 10, Beyond);
  Cases.push_back({"an image past the old size", Beyond});
  std::vector<char> NoFile = EncodeJournalHeader(UnitOf({"A"}));
  EncodeImageRecord(Unit, JournalDataFile, 0, "xxxxxxxxxx", 10, NoFile);
  Cases.push_back({"an image of no file", NoFile});
  // Cut records: each of a file the journal records, shortening it, last,
  // agreeing on their number, and only in a unit of one table.
  struct TCut {
    std::uint8_t Kind;
    std::int64_t Size;
    std::uint8_t Count;
  };
  const auto WithCuts = [&](const std::vector<TCut>& Cuts, bool ImageAfter = false,
                            const TJournalUnitInfo& Info = UnitOf({"A"})) {
    std::vector<char> Out = EncodeJournalHeader(Info);
    EncodeFileRecord(Unit, JournalDataFile, 10, "A.dat", Out);
    EncodeImageRecord(Unit, JournalDataFile, 0, "xxxxxxxxxx", 10, Out);
    for (const TCut& Cut : Cuts) EncodeCutRecord(Unit, Cut.Kind, Cut.Size, Cut.Count, Out);
    if (ImageAfter) EncodeImageRecord(Unit, JournalDataFile, 0, "xxxxxxxxxx", 10, Out);
    return Out;
  };
  Cases.push_back({"a cut of an unknown kind", WithCuts({{7, 4, 1}})});
  Cases.push_back({"a cut to a negative size", WithCuts({{JournalDataFile, -1, 1}})});
  Cases.push_back({"a cut past the old size", WithCuts({{JournalDataFile, 11, 1}})});
  Cases.push_back({"a cut of a file not recorded", WithCuts({{JournalIndexFile, 4, 1}})});
  Cases.push_back(
      {"two cuts of one file", WithCuts({{JournalDataFile, 4, 2}, {JournalDataFile, 4, 2}})});
  Cases.push_back({"no cut counted", WithCuts({{JournalDataFile, 4, 0}})});
  Cases.push_back({"more cuts than files", WithCuts({{JournalDataFile, 4, 4}})});
  Cases.push_back({"an image after the cuts", WithCuts({{JournalDataFile, 4, 1}}, true)});
  Cases.push_back({"cuts in a unit of two tables",
                   WithCuts({{JournalDataFile, 4, 1}}, false, UnitOf({"A", "B"}, 0))});
  std::vector<char> Disagree = EncodeJournalHeader(UnitOf({"A"}));
  EncodeFileRecord(Unit, JournalDataFile, 10, "A.dat", Disagree);
  EncodeFileRecord(Unit, JournalIndexFile, 10, "A.idx", Disagree);
  EncodeCutRecord(Unit, JournalDataFile, 4, 2, Disagree);
  EncodeCutRecord(Unit, JournalIndexFile, 4, 3, Disagree);
  Cases.push_back({"cuts that disagree on their number", Disagree});
  for (const TCase& Case : Cases) {
    Put("A", Case.Image);
    EXPECT_EQ(OpenCode("A"), VORLEX_FILECORRUPT) << Case.What;
    EXPECT_EQ(FileBytes("A"), New["A"]) << Case.What;
    EXPECT_EQ(FileBytes("B"), New["B"]) << Case.What;
    EXPECT_TRUE(Exists(JournalOf("A"))) << Case.What;
  }
}

}  // namespace
}  // namespace vorlex::testing

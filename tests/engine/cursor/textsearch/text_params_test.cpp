// The full-text parameters: the defaults of a table that stores none, and
// stored ones read back after close and reopen, over chains of data pages.
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/textindex/text_index_defaults.h"
#include "engine/storage/indexfile/page.h"
#include "tests/engine/cursor/textsearch/text_fixture.h"

namespace vorlex::testing {
namespace {

class TextParamsTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    MakeDocs();
  }

  static std::vector<std::string> Items(const TEngineStringList& List) {
    std::vector<std::string> Result;
    for (int i = 0; i < List.Count(); ++i) Result.push_back(List.Strings(i));
    return Result;
  }

  // Pages of the data chain, from the data-root page along the right links.
  static std::vector<std::int32_t> Chain(TDataCursor& Cursor) {
    std::vector<std::int32_t> Pages;
    TIndexTree& Tree = Cursor.Tree();
    std::int32_t Number = Tree.GetDataRootPageNumber();
    while (Number != 0 && Pages.size() < 100) {
      Pages.push_back(Number);
      TPage* Page = Tree.GetDataPage(Number);
      EXPECT_NE(Page, nullptr);
      EXPECT_EQ(Page->GetPageType(), PageFullTextData);
      Number = Page->GetRightNumber();
      Tree.PutPage(Page);
    }
    Cursor.ReadUnlockTable();
    return Pages;
  }
};

TEST_F(TextParamsTest, DefaultsWithoutStoredParameters) {
  TDataCursor& Cursor = OpenDocs();
  TLocaleStringList Defaults;
  TCharSet Space;
  TCharSet Include;
  GetDefaultTextIndexParams(Defaults, Space, Include);
  EXPECT_EQ(Items(Cursor.GetTextStopWords()), Items(Defaults));
  EXPECT_EQ(Cursor.GetTextStopWords().Count(), 22);
  TCharSet Got;
  Cursor.GetTextSpaceChars(Got);
  EXPECT_EQ(Got, Space);
  Cursor.GetTextIncludeChars(Got);
  EXPECT_EQ(Got, Include);
  // Closing without a change writes nothing.
  Cursor.CloseCursor(false);
  Cursor.OpenCursor();
  EXPECT_TRUE(Chain(Cursor).empty());
}

TEST_F(TextParamsTest, StoredParametersReadBackOverThreePages) {
  // A 1024-byte page holds 1011 bytes of items: 24 words of 100 characters
  // (104 bytes each with their length) and the sets need three pages.
  TEngineStringList Words;
  for (int i = 0; i < 24; ++i) Words.Add(std::string(99, static_cast<char>('A' + i)) + "Z");
  Words.Add("STOP");
  Words.Add("stop");  // equal to "STOP" under the locale: kept once
  const TCharSet Space = StringToCharSet(" ,;");
  const TCharSet Include = StringToCharSet("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ'");
  {
    TDataCursor& Writer = OpenDocs();
    Writer.SetTextIndexParams(&Words, Space, Include);
    Writer.CloseCursor(false);
  }
  TDataCursor& Reader = OpenDocs();
  std::vector<std::string> Expected;
  for (int i = 0; i < 24; ++i) Expected.push_back(Words.Strings(i));
  Expected.insert(Expected.begin() + 19, "STOP");  // after the S word
  EXPECT_EQ(Items(Reader.GetTextStopWords()), Expected);
  TCharSet Got;
  Reader.GetTextSpaceChars(Got);
  EXPECT_EQ(Got, Space);
  Reader.GetTextIncludeChars(Got);
  EXPECT_EQ(Got, Include);
  EXPECT_EQ(Chain(Reader).size(), 3u);
  // The stored parameters govern the keys: "'" is now part of words, "-"
  // no separator and dropped, "STOP" a stop word.
  const std::int32_t Number = Insert(Reader, "don't stop well-known", "");
  EXPECT_EQ(KeyWords(TextKeys(Reader), Number), (std::vector<std::string>{"DON'T", "WELLKNOWN"}));

  // A shorter list rewrites the chain from its start; the longer chain's
  // pages stay linked.
  TEngineStringList Few;
  Few.Add("only");
  Reader.SetTextIndexParams(&Few, Space, Include);
  Reader.CloseCursor(false);
  Reader.OpenCursor();
  EXPECT_EQ(Items(Reader.GetTextStopWords()), (std::vector<std::string>{"only"}));
  EXPECT_EQ(Chain(Reader).size(), 3u);
}

TEST_F(TextParamsTest, OverlongStopWordIsCutToAPage) {
  TEngineStringList Words;
  Words.Add(std::string(1500, 'w'));
  {
    TDataCursor& Writer = OpenDocs();
    Writer.SetTextIndexParams(&Words, TCharSet{}, TCharSet{});
    Writer.CloseCursor(false);
  }
  TDataCursor& Reader = OpenDocs();
  EXPECT_EQ(Items(Reader.GetTextStopWords()), (std::vector<std::string>{std::string(1011, 'w')}));
}

TEST_F(TextParamsTest, BrokenChainIsIndexCorruption) {
  TEngineStringList Words;
  for (int i = 0; i < 20; ++i) Words.Add(std::string(100, static_cast<char>('a' + i)));
  {
    TDataCursor& Writer = OpenDocs();
    Writer.SetTextIndexParams(&Words, TCharSet{}, TCharSet{});
    Writer.CloseCursor(false);
  }
  struct TDamage {
    const char* Name;
    std::function<void(TPage&)> Apply;
  };
  const TDamage Damages[] = {
      {"cut after the first page", [](TPage& Page) { Page.SetRightNumber(0); }},
      {"link past the file", [](TPage& Page) { Page.SetRightNumber(100000); }},
      {"link to itself", [](TPage& Page) { Page.SetRightNumber(Page.Number); }},
      {"negative word count",
       [](TPage& Page) {
         PutImageInt32(reinterpret_cast<std::uint8_t*>(Page.Data.data()), 0, -1);
       }},
      {"root of another type", [](TPage& Page) { Page.SetPageType(PageLeaf); }},
  };
  for (const TDamage& Damage : Damages) {
    SCOPED_TRACE(Damage.Name);
    TDataCursor& Cursor = OpenDocs();
    TDataTable& Table = *Cursor.GetTable();
    Table.WriteLockTable();
    TPage* Page = Cursor.Tree().GetDataPage(Cursor.Tree().GetDataRootPageNumber());
    ASSERT_NE(Page, nullptr);
    const TPageHeader Saved = Page->Header;
    const std::vector<char> SavedData = Page->Data;
    Damage.Apply(*Page);
    Page->Modified = true;
    Cursor.Tree().PutPage(Page);
    Publish(Cursor);
    const auto Error = ErrorOf([&] { Cursor.ReadTextIndexParams(); });
    ASSERT_TRUE(Error.has_value());
    EXPECT_EQ(Error->ErrorCode, VORLEX_INDEXCORRUPT);
    // Mended again for the next case.
    Table.WriteLockTable();
    Page = Cursor.Tree().GetDataPage(Cursor.Tree().GetDataRootPageNumber());
    ASSERT_NE(Page, nullptr);
    Page->Header = Saved;
    Page->Data = SavedData;
    Page->Modified = true;
    Cursor.Tree().PutPage(Page);
    Publish(Cursor);
    Cursor.ReadTextIndexParams();
    EXPECT_EQ(Cursor.GetTextStopWords().Count(), 20);
    Cursor.CloseCursor(false);
  }
}

}  // namespace
}  // namespace vorlex::testing

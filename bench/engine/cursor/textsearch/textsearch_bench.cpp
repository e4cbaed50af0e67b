// What full-text work costs, on documents of seeded words (a title and a
// memo body of about 40 words from a vocabulary of 2,000) in a table whose
// full-text index covers both:
//   BM_IndexWords       documents posted through AppendRecord by a shared
//                       cursor, each post keying its words and written out
//                       as it ends (other processes' readers see it);
//                       words indexed per second.
//   BM_IndexWordsExclusive  the same through an exclusive cursor, whose
//                       posts stay cached until the table is flushed once
//                       at the end.
//   BM_TextSearchScan   a filter TEXTSEARCH('<word>' IN Body) activated on
//                       the same documents in a table without a full-text
//                       index, judging record by record; records judged per
//                       second.
//   BM_TextSearchIndex  the same filter on the table whose full-text index
//                       covers Body, served by the index; records covered
//                       per second.
// Both search rows print "by_index" (1 when the optimiser served the filter
// from the full-text index) and, where SQLite's compile options list
// ENABLE_FTS5, compare with the same documents in an FTS5 table of the same
// run: "vs_sqlite_fts5" is SQLite's time for the same MATCH count divided by
// this engine's (above 1: faster); "selected" and "sqlite_selected" show
// both found the same documents.
// Sizes: 10,000 and 100,000 documents; VORLEX_BENCH_SMALL=1 runs 1,000 only
// (for CI).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/filter.h"
#include "engine/foundation/types/field_types.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/record_image.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "tests/support/field_definitions.h"
#include "tests/support/fresh_engine.h"

namespace vorlex {
namespace {

constexpr std::int32_t EnglishUS = 0x0409;
constexpr int VocabularySize = 2000;
constexpr int WordsPerBody = 40;
enum TDocField : std::uint16_t { fTitle = 1, fBody };

// Word N of the vocabulary: letters only, 3 to 9 of them.
std::string Word(std::uint32_t N) {
  std::uint32_t State = N * 2654435761u + 99u;
  std::string Text;
  const int Length = 3 + static_cast<int>(N % 7);
  for (int i = 0; i < Length; ++i) {
    State = State * 1103515245u + 12345u;
    Text += static_cast<char>('a' + (State >> 16) % 26);
  }
  return Text + static_cast<char>('a' + N % 26);
}

struct TDocument {
  std::string Title;
  std::string Body;
};

// Document I: a three-word title and a body of WordsPerBody words, the
// words drawn with a skew so that some are common and most are rare.
TDocument Document(std::int64_t I) {
  std::uint32_t State = static_cast<std::uint32_t>(I) * 747796405u + 2891336453u;
  auto Next = [&] {
    State = State * 1103515245u + 12345u;
    const std::uint32_t A = (State >> 8) % VocabularySize;
    State = State * 1103515245u + 12345u;
    return std::min(A, (State >> 8) % VocabularySize);
  };
  TDocument Doc;
  const auto Add = [&](std::string& Text, int Words) {
    for (int w = 0; w < Words; ++w) {
      if (w > 0) Text.push_back(' ');
      Text += Word(Next());
    }
  };
  Add(Doc.Title, 3);
  Add(Doc.Body, WordsPerBody);
  return Doc;
}

// Whether a table's full-text index covers the documents' words.
enum class TTextIndex { None, TitleAndBody };
// How the posting cursor holds its table: shared, each post is written out
// for other processes' readers as it ends; exclusive, the posts stay cached
// until the table is flushed or closed.
enum class TTableUse { Shared, Exclusive };

class TEngineDocs {
 public:
  TEngineDocs() {
    FSession = std::make_unique<TDataSession>(&FEngine.Engine());
    FDatabase = std::make_unique<TDataDirectory>(FSession.get(), "TextBench", FEngine.Path());
  }
  ~TEngineDocs() {
    FCursors.clear();
    FDatabase.reset();
    FSession.reset();
  }
  TEngineDocs(const TEngineDocs&) = delete;
  TEngineDocs& operator=(const TEngineDocs&) = delete;

  std::string Path() const { return FEngine.Path(); }

  // A new empty table of documents and a cursor on it, owned here; with
  // TTextIndex::None the table has no full-text index.
  TDataCursor& NewTable(TTextIndex Index = TTextIndex::TitleAndBody,
                        TTableUse Use = TTableUse::Shared) {
    const std::string Name = "docs" + std::to_string(++FTables);
    Make(Name, Index);
    FCursors.push_back(std::make_unique<TDataCursor>(FDatabase.get(), false));
    TDataCursor& Cursor = *FCursors.back();
    Cursor.SetTableName(Name);
    Cursor.Flags().Exclusive = Use == TTableUse::Exclusive;
    Cursor.OpenCursor();
    return Cursor;
  }

  // A cursor on the table of Count documents, filled on first use.
  TDataCursor& Filled(std::int64_t Count, TTextIndex Index = TTextIndex::TitleAndBody) {
    TDataCursor*& Cursor = FFilled[{Count, Index}];
    if (Cursor == nullptr) {
      Cursor = &NewTable(Index);
      for (std::int64_t I = 0; I < Count; ++I) Post(*Cursor, Document(I));
    }
    return *Cursor;
  }

  static void Post(TDataCursor& Cursor, const TDocument& Doc) {
    std::vector<std::uint8_t> Buffer(Cursor.GetRecordSize(), 0);
    Cursor.InitRecord(Buffer.data());
    Cursor.PutField(fTitle, Buffer.data(), Doc.Title.c_str(), false, false);
    Cursor.OpenBlob(fBody, Buffer.data(), {.Mode = TBlobOpenMode::ReadWrite});
    Cursor.PutBlob(fBody, Buffer.data(), 0, Doc.Body.data(),
                   static_cast<std::int32_t>(Doc.Body.size()), TBlobFieldList::Logical);
    Cursor.AppendRecord(Buffer.data());
    Cursor.FreeAllBlobs(TBlobsToFree::All);
  }

 private:
  void Make(const std::string& Name, TTextIndex Index) {
    const testing::TTestColumn Columns[] = {{"Title", VORLEX_TYPE_ZSTRING, 0, 120},
                                            {"Body", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0}};
    const std::vector<TFieldDefinition> Fields = testing::MakeColumnFields(Columns);
    const std::vector<const TFieldDefinition*> Pointers = testing::FieldPointers(Fields);
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    Indexes[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    Indexes[FullTextIndexSlot] = MakeFullTextIndex();
    if (Index == TTextIndex::TitleAndBody) {
      Indexes[FullTextIndexSlot].FieldCount = 2;
      Indexes[FullTextIndexSlot].FieldNumbers[0] = fTitle;
      Indexes[FullTextIndexSlot].FieldNumbers[1] = fBody;
    }
    FDatabase->CloseDataTable(FDatabase->CreateDataTable(
        Name, {.LocaleID = EnglishUS, .IndexPageSize = 4096},
        static_cast<std::uint16_t>(Pointers.size()), Pointers.data(), 0, Indexes.data()));
  }

  testing::TFreshEngine FEngine;
  std::unique_ptr<TDataSession> FSession;
  std::unique_ptr<TDataDirectory> FDatabase;
  std::vector<std::unique_ptr<TDataCursor>> FCursors;
  std::map<std::pair<std::int64_t, TTextIndex>, TDataCursor*> FFilled;
  int FTables = 0;
};

TEngineDocs& Docs() {
  static TEngineDocs Instance;
  return Instance;
}

// SQLite's FTS5 table of the same documents; null without FTS5.
class TLiteDocs {
 public:
  explicit TLiteDocs(const std::string& Where) {
    sqlite3_open((Where + "peer_fts.db").c_str(), &FDb);
    sqlite3_exec(FDb, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_stmt* Options = nullptr;
    sqlite3_prepare_v2(FDb, "PRAGMA compile_options", -1, &Options, nullptr);
    while (sqlite3_step(Options) == SQLITE_ROW) {
      const auto* Text = reinterpret_cast<const char*>(sqlite3_column_text(Options, 0));
      if (Text != nullptr && std::string(Text) == "ENABLE_FTS5") FHasFts5 = true;
    }
    sqlite3_finalize(Options);
  }
  ~TLiteDocs() { sqlite3_close(FDb); }
  TLiteDocs(const TLiteDocs&) = delete;
  TLiteDocs& operator=(const TLiteDocs&) = delete;

  bool HasFts5() const { return FHasFts5; }

  // The FTS5 table of Count documents, made on first use.
  std::string Table(std::int64_t Count) {
    const std::string Name = "docs" + std::to_string(Count);
    if (FMade[Count]) return Name;
    FMade[Count] = true;
    sqlite3_exec(FDb, ("CREATE VIRTUAL TABLE " + Name + " USING fts5(title, body)").c_str(),
                 nullptr, nullptr, nullptr);
    sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* Insert = nullptr;
    sqlite3_prepare_v2(FDb, ("INSERT INTO " + Name + " VALUES(?, ?)").c_str(), -1, &Insert,
                       nullptr);
    for (std::int64_t I = 0; I < Count; ++I) {
      const TDocument Doc = Document(I);
      sqlite3_bind_text(Insert, 1, Doc.Title.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(Insert, 2, Doc.Body.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(Insert);
      sqlite3_reset(Insert);
    }
    sqlite3_finalize(Insert);
    sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
    return Name;
  }

  // Seconds for counting the documents whose body holds Sought, and the count.
  double CountSeconds(std::int64_t Count, const std::string& Sought, std::int64_t& Found) {
    const std::string Name = Table(Count);
    sqlite3_stmt* Select = nullptr;
    sqlite3_prepare_v2(
        FDb, ("SELECT count(*) FROM " + Name + " WHERE body MATCH '\"" + Sought + "\"'").c_str(),
        -1, &Select, nullptr);
    const auto Start = std::chrono::steady_clock::now();
    Found = sqlite3_step(Select) == SQLITE_ROW ? sqlite3_column_int64(Select, 0) : -1;
    const std::chrono::duration<double> Elapsed = std::chrono::steady_clock::now() - Start;
    sqlite3_finalize(Select);
    return Elapsed.count();
  }

 private:
  sqlite3* FDb = nullptr;
  bool FHasFts5 = false;
  std::map<std::int64_t, bool> FMade;
};

TLiteDocs& Lite() {
  static TLiteDocs Instance(Docs().Path());
  return Instance;
}

void IndexWords(benchmark::State& State, TTableUse Use) {
  const std::int64_t Count = State.range(0);
  std::int64_t Words = 0;
  for (auto _ : State) {
    State.PauseTiming();
    TDataCursor& Cursor = Docs().NewTable(TTextIndex::TitleAndBody, Use);
    State.ResumeTiming();
    for (std::int64_t I = 0; I < Count; ++I) TEngineDocs::Post(Cursor, Document(I));
    // The posts are on disk, as after the shared cursor's last post.
    Cursor.FlushBuffers(
        {.Force = true, .DataChanged = true, .IndexChanged = true, .BlobChanged = true});
    Words += Count * (3 + WordsPerBody);
  }
  State.SetItemsProcessed(Words);
  State.counters["words_per_second"] =
      benchmark::Counter(static_cast<double>(Words), benchmark::Counter::kIsRate);
}

void BM_IndexWords(benchmark::State& State) {
  IndexWords(State, TTableUse::Shared);
}

void BM_IndexWordsExclusive(benchmark::State& State) {
  IndexWords(State, TTableUse::Exclusive);
}

// Activates TEXTSEARCH for a word of middling frequency on the table of
// State.range(0) documents made with Index, and compares with FTS5.
void SearchDocuments(benchmark::State& State, TTextIndex Index) {
  const std::int64_t Count = State.range(0);
  TDataCursor& Cursor = Docs().Filled(Count, Index);
  const std::string Sought = Word(VocabularySize / 3);
  TFilter* Filter = Cursor.AddFilter({.Text = "TEXTSEARCH('" + Sought + "' IN Body)"});
  State.counters["by_index"] = Filter->GetOptimizeLevel() == olFull ? 1 : 0;
  std::int64_t Scans = 0;
  std::chrono::duration<double> EngineSeconds{0};
  for (auto _ : State) {
    const auto Start = std::chrono::steady_clock::now();
    Cursor.ActivateFilter(Filter);
    EngineSeconds += std::chrono::steady_clock::now() - Start;
    ++Scans;
  }
  const std::int64_t Selected = Cursor.GetRecordCount();
  Cursor.DropFilter(Filter);
  State.SetItemsProcessed(Scans * Count);
  State.counters["selected"] = static_cast<double>(Selected);
  if (Lite().HasFts5()) {
    std::int64_t Found = 0;
    Lite().Table(Count);
    const double LiteSeconds = Lite().CountSeconds(Count, Sought, Found);
    State.counters["sqlite_selected"] = static_cast<double>(Found);
    // SQLite's seconds per search over this engine's.
    const double PerScan =
        EngineSeconds.count() / static_cast<double>(std::max<std::int64_t>(1, Scans));
    State.counters["vs_sqlite_fts5"] = PerScan > 0 ? LiteSeconds / PerScan : 0;
  }
}

void BM_TextSearchScan(benchmark::State& State) {
  SearchDocuments(State, TTextIndex::None);
}

void BM_TextSearchIndex(benchmark::State& State) {
  SearchDocuments(State, TTextIndex::TitleAndBody);
}

void Sizes(benchmark::internal::Benchmark* B) {
  const char* Small = std::getenv("VORLEX_BENCH_SMALL");
  if (Small != nullptr && std::string(Small) == "1") {
    B->Arg(1000);
    return;
  }
  B->Arg(10000)->Arg(100000);
}

BENCHMARK(BM_IndexWords)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexWordsExclusive)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextSearchScan)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextSearchIndex)->Apply(Sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorlex

// Making, filling and applying a cursor's cache of updates.
#include "engine/cursor/cachedupdates/cached_updates.h"

#include <array>
#include <string>
#include <vector>

#include "engine/cursor/cachedupdates/cache_indexes.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/maintenance/table_maintenance.h"
#include "engine/cursor/streams/stream_format.h"
#include "engine/cursor/streams/table_streams.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

// The stored fields a cache table takes over from its source: all but
// those kept out of the record hash.
struct TCacheFields {
  std::vector<TFieldDefinition> Fields;
  std::vector<std::uint16_t> NewPosition;  // source position - 1 -> cache position (0: left out)
};

// Copies the definitions in position order and closes the gaps of the skipped fields. Of three
// fields with NoHash set on the second, the cache gets two, numbered 1 and 2, and NewPosition
// becomes {1, 0, 2}.
TCacheFields CacheFieldsOf(TDataCursor& Source) {
  TCacheFields Result;
  const std::uint16_t Count = Source.Records().GetPhysicalFieldCount();
  Result.NewPosition.assign(Count, 0);
  for (std::uint16_t Pos = 1; Pos <= Count; ++Pos) {
    const TFieldDefinition& Field = *Source.GetPhysicalFieldDefinitionByPos(Pos);
    if (Field.NoHash != 0) continue;
    TFieldDefinition Copy = Field;
    Copy.FieldNo = static_cast<std::uint16_t>(Result.Fields.size() + 1);
    // Without this the copy would still point at the source definition's tree.
    Copy.ExpressionTree = nullptr;
    Result.Fields.push_back(Copy);
    Result.NewPosition[Pos - 1u] = Copy.FieldNo;
  }
  return Result;
}

}  // namespace

// CreateCache leaves an open but empty table; the records come from the fill after it. When only
// the fill fails, the cache cursor stays and the next call goes straight to filling.
TDataCursor& TCachedUpdates::GetCachedUpdatesCursor() {
  if (Owner.CacheState().GetCacheCursor() == nullptr) CreateCache();
  PopulateCachedUpdates();
  return *Owner.CacheState().GetCacheCursor();
}

// Session, directory and cursor are made in this order, as each needs the one before it. Each goes
// into the owner's state as soon as it exists, so that the handler at the end can free whatever
// was reached.
void TCachedUpdates::CreateCache() {
  TCachedUpdateState& State = Owner.CacheState();
  try {
    TDataSession* OwnerSession = Owner.GetDataSession();
    if (State.GetSession() == nullptr) {
      TDataSession* Made = nullptr;
      DataEngine().StartDataSession(Made);
      State.SetSession(Made);
      if (OwnerSession != nullptr) Made->SetPrivateDirectory(OwnerSession->GetPrivateDirectory());
    }
    TDataSession* Session = State.GetSession();
    if (State.GetDatabase() == nullptr)
      State.SetDatabase(
          Session->OpenDataDirectory("", Session->GetPrivateDirectory(), false, true, false));
    TDataDirectory* Database = State.GetDatabase();
    State.SetCacheCursor(std::make_unique<TDataCursor>(Database, false));

    TCacheFields Fields = CacheFieldsOf(Owner);
    // These pointers lead into Fields.Fields, which must not grow or move until CreateTable has
    // returned.
    std::vector<TFieldDefinition*> FieldPointers;
    for (TFieldDefinition& Field : Fields.Fields) FieldPointers.push_back(&Field);
    TDataTable& Table = *Owner.GetTable();
    std::vector<const TIndexDefinition*> SourceIndexes;
    // The bound is inclusive: with two secondary indexes the list holds slots 0, 1 and 2. Its
    // positions must equal the slot numbers, since MapSourceIndexes knows the primary index by its
    // position.
    for (int Slot = PrimaryIndexSlot; Slot <= Table.GetIndexCount(); ++Slot)
      SourceIndexes.push_back(Table.GetIndexDefinition(Slot));
    std::array<TIndexDefinition, IndexSlotCount> Indexes{};
    const std::uint8_t IndexCount = MapSourceIndexes(
        SourceIndexes, Fields.NewPosition, Table.GetIndexDefinition(FullTextIndexSlot), Indexes);
    // Slots past IndexCount stay null, apart from the full text one.
    std::array<TIndexDefinition*, IndexSlotCount> Slots{};
    for (int Slot = 0; Slot <= IndexCount; ++Slot)
      Slots[static_cast<std::size_t>(Slot)] = &Indexes[static_cast<std::size_t>(Slot)];
    Slots[FullTextIndexSlot] = &Indexes[FullTextIndexSlot];

    TDataHeader Header;
    std::string Password;
    TTableMaintenance(Owner).GetDataHeader(Header, Password);
    TCreateTableRequest Request;
    Request.Table = {.LocaleID = Header.LocaleID,
                     .UserMajorVersion = Header.UserMajorVersion,
                     .UserMinorVersion = Header.UserMinorVersion,
                     .Encrypted = Header.Encrypted != 0,
                     .Password = Password,
                     .Description = Header.Description,
                     .IndexPageSize = Header.IndexPageSize,
                     .BlobBlockSize = Header.BlobBlockSize,
                     .LastAutoIncID = Header.LastAutoIncID};
    const TLocaleStringList& StopWords = Owner.GetTextStopWords();
    // Set even when the owner has no stop words: the request then carries an empty list rather
    // than none.
    Request.StopWords.emplace();
    for (int i = 0; i < StopWords.Count(); ++i) Request.StopWords->push_back(StopWords.Strings(i));
    Owner.GetTextSpaceChars(Request.SpaceChars);
    Owner.GetTextIncludeChars(Request.IncludeChars);
    Request.Existing = TExistingTable::Replace;

    std::string Name = Database->GetTempDataTableName();
    // Cuts only from the last dot on: "a.b.tmp" becomes "a.b".
    if (const std::size_t Dot = Name.rfind('.'); Dot != std::string::npos) Name.resize(Dot);
    TDataCursor& Cache = *State.GetCacheCursor();
    Cache.SetTableName(Name);
    Cache.SetErrorTableName(Owner.GetTableName());
    TCursorFlags& Flags = Cache.Flags();
    Flags.IsTemporary = true;
    Flags.Exclusive = true;
    Flags.NoTriggers = true;

    // An encrypted source's password is lent to the private session for
    // the creation.
    const bool LendPassword =
        Request.Table.Encrypted && !Password.empty() && !Session->CheckForPassword(Password);
    // A password the session knew already is not added, and so not deleted afterwards either.
    if (LendPassword) Session->AddPassword(Password);
    try {
      TTableMaintenance(Cache).CreateTable(Request,
                                           static_cast<std::uint16_t>(FieldPointers.size()),
                                           FieldPointers.data(), IndexCount, Slots);
      Cache.OpenCursor();
    } catch (...) {
      if (LendPassword) Session->DeletePassword(Password);
      throw;
    }
    if (LendPassword) Session->DeletePassword(Password);
    // Set only once the table is created and open; Refill takes it off again while it loads.
    Flags.IsCacheTable = true;
    const std::string& IndexName = Owner.Tree().GetIndexName();
    // The cache takes on the owner's active index only if that index came over as a secondary one.
    // It may have been left out, or have become the primary index and lost its name.
    if (!Owner.GetIsPhysicalNavigation() && !IndexName.empty()) {
      for (int Slot = 1; Slot <= IndexCount; ++Slot)
        if (Indexes[static_cast<std::size_t>(Slot)].Name == IndexName)
          Cache.SetIndexName(IndexName);
    }
  } catch (...) {
    // With the half-made cache gone, the next GetCachedUpdatesCursor finds no cursor and starts
    // from the beginning.
    try {
      State.FreeCachedUpdates();
    } catch (...) {
      // The creation's failure is the one to report.
    }
    throw;
  }
}

void TCachedUpdates::PopulateCachedUpdates() {
  Refill();
}

// Swaps the cache's records for the owner's present ones by way of a stream in memory, and numbers
// the slots to match.
std::vector<std::int32_t> TCachedUpdates::Refill() {
  TDataCursor* Made = Owner.CacheState().GetCacheCursor();
  if (Made == nullptr) return {};
  TDataCursor& Cache = *Made;
  // Off while the table is emptied and loaded, so that the source's records do not count as cached
  // changes.
  Cache.Flags().IsCacheTable = false;
  std::vector<std::int32_t> Numbers;
  try {
    // Saved before the cache is emptied: if the save fails, the old records are still there.
    const std::vector<std::uint8_t> Stream =
        TTableStreams(Owner).SaveToStream(TStreamMode::Identity, false);
    // Cleared first, so that the old numbers do not stand beside an emptied or partly filled table
    // when a later step fails.
    Cache.CacheState().SetSourceNumbers({});
    TTableMaintenance(Cache).EmptyTable();
    // The stream's record headers carry the source numbers (also when a
    // server saved it).
    TTableStreams(Cache).LoadFromStream(Stream.data(), Stream.size(), TStreamMode::Identity,
                                        {.Numbers = &Numbers});
    // The emptied table takes the records into slots 1, 2, ... in order.
    Cache.CacheState().SetSourceNumbers(Numbers);
  } catch (...) {
    // Must come back on after a failure too, or ApplyCachedUpdatesToCursor would return without
    // sending anything.
    Cache.Flags().IsCacheTable = true;
    try {
      Cache.ForceRefresh();
    } catch (...) {
      // The fill's failure is the one to report.
    }
    throw;
  }
  Cache.Flags().IsCacheTable = true;
  Cache.ForceRefresh();
  return Numbers;
}

void TCachedUpdates::RefreshCachedUpdates() {
  TDataCursor* Made = Owner.CacheState().GetCacheCursor();
  if (Made == nullptr) return;
  TDataCursor& Cache = *Made;
  // Must be taken before Refill, which empties the table that holds these changes.
  const std::vector<std::uint8_t> Changes =
      TTableStreams(Cache).SaveToStream(TStreamMode::CachedChanges, false);
  std::vector<std::int32_t> Sources = Refill();
  std::vector<std::int32_t> Added;
  try {
    Added = TTableStreams(Cache).ReplayCachedChanges(Changes.data(), Changes.size(), Sources);
  } catch (...) {
    // A pending change that no longer fits the refilled records (a unique
    // key another session has taken since) must not be lost: the cache
    // keeps only the pending changes, each in a slot of its own, and the
    // failure is raised.
    Cache.Flags().IsCacheTable = false;
    TTableMaintenance(Cache).EmptyTable();
    // Back on before the replay, so that the changes go in as pending ones, just as on the normal
    // path, where Refill has set it.
    Cache.Flags().IsCacheTable = true;
    // The table was just emptied, so the replay's answer numbers the slots from 1 on and replaces
    // the whole list instead of extending it.
    Cache.CacheState().SetSourceNumbers(
        TTableStreams(Cache).ReplayCachedChanges(Changes.data(), Changes.size(), {}));
    throw;
  }
  // Added records sit behind the refilled ones: after three refilled records, the first added one
  // has slot 4 and the fourth number.
  Sources.insert(Sources.end(), Added.begin(), Added.end());
  Cache.CacheState().SetSourceNumbers(std::move(Sources));
}

// Owner is the cache cursor here, not the source cursor as in the other methods. Nothing in this
// method clears the cache afterwards.
void TCachedUpdates::ApplyCachedUpdatesToCursor(TDataCursor& Target) {
  if (!Owner.Flags().IsCacheTable) return;
  const std::vector<std::uint8_t> Stream =
      TTableStreams(Owner).SaveToStream(TStreamMode::CachedChanges, false);
  TTableStreams(Target).LoadFromStream(Stream.data(), Stream.size(), TStreamMode::CachedChanges);
}

}  // namespace vorlex

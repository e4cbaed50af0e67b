// ALTER TABLE: the table's options, fields and indexes copied and changed
// as the statement says; the table is rewritten only when something changed.
#include <algorithm>
#include <memory>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/sql/definitions/alter_operation.h"
#include "engine/sql/definitions/definition_queries.h"
#include "engine/sql/definitions/statement_callbacks.h"
#include "engine/sql/definitions/table_settings.h"
#include "engine/sql/definitions/target_table.h"
#include "engine/sql/definitions/working_definitions.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/table_definitions.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"

namespace vorlex {

namespace {

using TWorkingFields = TTableDefinitions::TFields;

TExpressionVerifier& Verifier(TDataQuery& Query) {
  return *Query.GetStatement()->GetVerifier();
}

// Position (from 0) of the field named Name, or Fields.size().
std::size_t FindField(const TWorkingFields& Fields, const std::string& Name) {
  // Case is ignored, so a column written as "name" finds an existing "NAME".
  const auto Found = std::find_if(Fields.begin(), Fields.end(), [&](const auto& Definition) {
    return SameTextIgnoringCase(Definition->Name, Name);
  });
  return static_cast<std::size_t>(Found - Fields.begin());
}

// Options not written take the table's values; each one written marks the
// table for restructuring.
void TakeTableOptions(TDataQuery& Query, TDataCursor& Cursor) {
  TTableOptions& Options = Query.TableOptions();
  TDataHeader Header;
  std::string Password;
  TTableMaintenance(Cursor).GetDataHeader(Header, Password);
  bool Given = false;
  // One flag covers both encryption and password: a statement silent on encryption carries the
  // table's password over together with the setting.
  if (Options.EncryptedGiven) {
    Given = true;
  } else {
    Options.Encrypted = Header.Encrypted != 0;
    Options.Password = Password;
  }
  // Writing an option is enough to set Given, even when it equals the table's value: naming the
  // current locale still causes a rewrite.
  const auto Take = [&Given](bool WasGiven, auto& Value, auto Current) {
    if (WasGiven) {
      Given = true;
    } else {
      Value = Current;
    }
  };
  Take(Options.LocaleGiven, Options.LocaleID, Header.LocaleID);
  Take(Options.IndexPageSizeGiven, Options.IndexPageSize, Header.IndexPageSize);
  Take(Options.BlobBlockSizeGiven, Options.BlobBlockSize, Header.BlobBlockSize);
  Take(Options.DescriptionGiven, Options.Description, Header.Description);
  Take(Options.UserMajorVersionGiven, Options.UserMajorVersion, Header.UserMajorVersion);
  Take(Options.UserMinorVersionGiven, Options.UserMinorVersion, Header.UserMinorVersion);
  TTextIndexOptions& Text = Query.TextIndexOptions();
  // A text index clause alone counts as a change, but the table's sets are loaded only when at
  // least one text option is written.
  if (TextOptionsGiven(Text) || Query.TextIndex()) Given = true;
  if (TextOptionsGiven(Text)) {
    // The options not written keep the table's own, so that changing one
    // of them never resets the others to the engine's defaults.
    Cursor.GetTextIndexParams();
    if (!Text.StopWordsGiven) {
      const TLocaleStringList& Words = Cursor.GetTextStopWords();
      Text.StopWords.clear();
      for (int At = 0; At < Words.Count(); ++At) Text.StopWords.push_back(Words.Strings(At));
    }
    // The cast passes the byte as a char, so code 200 is looked up as -56 where char is signed;
    // both name the same byte.
    const auto Keep = [](std::bitset<256>& Bits, const TCharSet& Set) {
      Bits.reset();
      for (std::size_t Code = 0; Code < Bits.size(); ++Code) {
        if (Set.Contains(static_cast<char>(Code))) Bits.set(Code);
      }
    };
    TCharSet Set;
    if (!Text.SpaceCharsGiven) {
      Cursor.GetTextSpaceChars(Set);
      Keep(Text.SpaceChars, Set);
    }
    if (!Text.IncludeCharsGiven) {
      Cursor.GetTextIncludeChars(Set);
      Keep(Text.IncludeChars, Set);
    }
  }
  // The mark is only ever set here, never cleared; without it from this or a later step, execution
  // returns before touching the table.
  if (Given) PreparedQuery(Query).SetRestructure();
}

// LargestFieldNo is shared by all ADDs of the statement: from 7, two new columns get 8 and 9.
// Dropping a column does not lower it, so a number dropped in the same statement is not handed out
// again, and the new column cannot pick up the old one's values.
void AddColumn(TDataQuery& Query, const TCreateField& Column, std::uint16_t& LargestFieldNo) {
  TWorkingFields& Fields = WorkingDefinitions(Query).Fields();
  if (FindField(Fields, Column.FieldName) < Fields.size()) {
    // The lookup sees the working list, so a DROP written before the ADD frees the name. With IF
    // NOT EXISTS, an existing column is left as it is and no rewrite is asked for.
    if (Column.IfNotExists) return;
    Verifier(Query).GeneralError(Column.Expression.get(),
                                 "Duplicate " + Column.FieldName + " column not allowed");
  }
  // Count and number are limited separately, because after drops the numbers can run ahead of the
  // count. The second test keeps the number assigned below at most RecordHashFieldNo - 1, so it
  // never reaches RecordHashFieldNo itself.
  if (Fields.size() >= static_cast<std::size_t>(MaxQueryFieldDefinitions) ||
      LargestFieldNo >= static_cast<std::uint16_t>(RecordHashFieldNo - 1)) {
    Verifier(Query).GeneralError(
        Column.Expression.get(),
        "Maximum number of columns (" + std::to_string(MaxQueryFieldDefinitions) + ") exceeded");
  }
  auto Definition = std::make_unique<TFieldDefinition>();
  FillFieldDefinition(Column, ++LargestFieldNo, *Definition);
  const std::size_t NewCount = Fields.size() + 1;
  // Positions count from 1. With four columns, 5 is the last valid position and inserts at the
  // end; 0 or 6 append.
  if (Column.AtPosition >= 1 && Column.AtPosition <= NewCount) {
    Fields.insert(Fields.begin() + (Column.AtPosition - 1), std::move(Definition));
  } else {
    Fields.push_back(std::move(Definition));
  }
  PreparedQuery(Query).SetRestructure();
}

void RedefineColumn(TDataQuery& Query, const TCreateField& Column) {
  TWorkingFields& Fields = WorkingDefinitions(Query).Fields();
  std::size_t At = FindField(Fields, Column.FieldName);
  if (At == Fields.size()) {
    if (Column.IfExists) return;
    RaiseColumnExpected(Query, Column);
  }
  if (Column.AtPosition != 0) {
    // Position 0 means stay in place, and one past the end is cut to the last. To counts in the
    // list after removal: in A B C D, moving B to 3 gives At 1 and To 2, then A C D, then A C B D.
    const std::size_t To = std::min<std::size_t>(Column.AtPosition, Fields.size()) - 1;
    if (To != At) {
      auto Moved = std::move(Fields[At]);
      Fields.erase(Fields.begin() + static_cast<std::ptrdiff_t>(At));
      Fields.insert(Fields.begin() + static_cast<std::ptrdiff_t>(To), std::move(Moved));
      // The changes below must reach the moved column; with the old index they would alter its
      // neighbour, C in A C B D.
      At = To;
      PreparedQuery(Query).SetRestructure();
    }
  }
  // A redefinition that changes nothing leaves the mark as it was.
  if (ApplyColumnChanges(Column, *Fields[At])) PreparedQuery(Query).SetRestructure();
}

void DropColumn(TDataQuery& Query, const TCreateField& Column) {
  TWorkingFields& Fields = WorkingDefinitions(Query).Fields();
  const std::size_t At = FindField(Fields, Column.FieldName);
  if (At == Fields.size()) {
    if (Column.IfExists) return;
    RaiseColumnExpected(Query, Column);
  }
  // The columns behind it move up one position but keep their field numbers, under which the
  // records' values are carried over.
  Fields.erase(Fields.begin() + static_cast<std::ptrdiff_t>(At));
  PreparedQuery(Query).SetRestructure();
}

// Only the primary key is changed here; ADD may not replace a primary key
// the table defined itself unless a DROP PRIMARY KEY came before it.
void ChangePrimaryKeys(TDataQuery& Query, bool TableHasOwnPrimary) {
  // The slot is edited in place, clause by clause in written order, so the last clause decides the
  // key.
  TIndexDefinition& Primary = *WorkingDefinitions(Query).Indexes()[PrimaryIndexSlot];
  bool Dropped = false;
  for (const auto& Index : Query.CreateIndexes()) {
    if (Index->Drop) {
      // Dropping the key puts the automatic one in its place, so the primary slot is never left
      // without a definition.
      Primary = MakeAutoPrimaryIndex();
      Dropped = true;
    } else if (Index->Add || Index->Redefine) {
      // On a table with its own key, ADD alone is refused and DROP followed by ADD passes. ADD
      // before DROP still fails, since Dropped is not yet set. REDEFINE needs no DROP.
      if (Index->Add && TableHasOwnPrimary && !Dropped) {
        Verifier(Query).GeneralError(
            Index->Line, Index->Column,
            "Cannot REDEFINE an existing primary index using the ADD keyword");
      }
      FillIndexDefinition(Query, *Index, WorkingColumns(Query), Primary);
    } else {
      // An entry with none of the three marks must not reach the restructure mark below.
      continue;
    }
    PreparedQuery(Query).SetRestructure();
  }
}

}  // namespace

void PrepareAlterTableQuery(TDataQuery& Query) {
  // The table's fields are appended further down, so definitions left from an earlier preparation
  // would otherwise be doubled.
  WorkingDefinitions(Query).Reset();
  TDataCursor& Cursor = AssignTargetTable(Query);
  if (Query.TableOptions().IfExists && !TargetExists(Cursor)) return;
  SetTargetAccess(Cursor, TTargetAccess::Exclusive);
  Cursor.Flags().UncountedUse = true;
  TOpenTarget Open(Cursor);
  TakeTableOptions(Query, Cursor);

  TWorkingFields& Fields = WorkingDefinitions(Query).Fields();
  std::uint16_t LargestFieldNo = 0;
  const std::uint16_t Count = Cursor.Records().GetPhysicalFieldCount();
  // Field numbers need not follow positions, so the largest is searched for: fields numbered 1, 5,
  // 3 give 5, and the next new column gets 6.
  for (std::uint16_t Position = 1; Position <= Count; ++Position) {
    const TFieldDefinition& Field = *Cursor.GetPhysicalFieldDefinitionByPos(Position);
    Fields.push_back(std::make_unique<TFieldDefinition>(Field));
    LargestFieldNo = std::max(LargestFieldNo, Field.FieldNo);
  }
  // Clauses apply in written order, each to the list the previous ones left, so positions refer to
  // that state and not to the original table.
  for (const auto& Column : Query.CreateFields()) {
    if (Column->Add) {
      AddColumn(Query, *Column, LargestFieldNo);
    } else if (Column->Redefine) {
      RedefineColumn(Query, *Column);
    } else if (Column->Drop) {
      DropColumn(Query, *Column);
    }
  }

  auto& Slots = WorkingDefinitions(Query).Indexes();
  for (std::size_t Slot = 0; Slot < Slots.size(); ++Slot) {
    *Slots[Slot] = *Cursor.Records().GetIndexDefinition(static_cast<std::uint8_t>(Slot));
  }
  // No clause handled here adds or removes a secondary index, so the table's own count stands.
  WorkingDefinitions(Query).SetSecondaryIndexCount(Cursor.GetIndexCount());
  // This runs after the column changes and asks the still open table about its key, because the
  // working slot changes as clauses are applied.
  ChangePrimaryKeys(Query, !Cursor.GetAutoPrimaryIndex());
  if (Query.TextIndex()) {
    FillFullTextDefinition(Query, *Query.TextIndex(), WorkingColumns(Query),
                           *Slots[FullTextIndexSlot]);
  }
  Open.Close();
}

void ExecuteAlterTableQuery(TDataQuery& Query) {
  TDataCursor& Cursor = TargetTable(Query);
  SetTargetAccess(Cursor, TTargetAccess::Exclusive);
  if (!PreparedQuery(Query).GetRestructure()) return;
  // The table may have disappeared since preparation, so existence is asked again.
  if (Query.TableOptions().IfExists && !TargetExists(Cursor)) return;
  RelayProgress(Cursor, Query);
  // This must come before RunAlterTable, which looks at the cursor's data-lost callback to decide
  // whether the alter asks questions.
  RelayDataLost(Cursor, Query);
  TCreateTableRequest Request = MakeTableRequest(Query, TTextOptionsPassed::AllWhenAnyGiven);
  // These pointers are borrowed: the working definitions own the fields and must stay unchanged
  // until the alter returns. Their order here is the new column order.
  std::vector<TFieldDefinition*> Fields;
  for (const auto& Definition : WorkingDefinitions(Query).Fields())
    Fields.push_back(Definition.get());
  RunAlterTable(Query, Cursor, Request, Fields, WorkingIndexSlots(Query));
}

}  // namespace vorlex

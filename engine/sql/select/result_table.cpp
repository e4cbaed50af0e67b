/*
 * Builds the table that receives the rows of a SELECT, either a temporary one or the one named by
 * INTO. AssignResultTableParams runs first: it opens the target database, settles the table name
 * and stores a cursor in the query's execution state. CreateResultTable takes that cursor, lays
 * out columns, helper fields and indexes, then creates and opens the table. On the way it writes
 * the numbers of the helper fields back into the result fields. UseGroupIndex works on the
 * finished result and adds the grouping index first if creation left it out.
 */
#include "engine/sql/select/result_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/create_table_request.h"
#include "engine/cursor/tableops/table_operations.h"
#include "engine/foundation/os/os_identity.h"
#include "engine/foundation/strings/path_utils.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"
#include "engine/sql/state/query_execution.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/indexfile/index_definition.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"

namespace vorlex {

namespace {

constexpr int MaxDatabasePathLength = 255;
constexpr std::size_t MaxOriginLength = 100;
constexpr std::size_t MaxFieldNameLength = 60;
// The ORDER BY key stops here because CreateResultTable still appends the record ID behind its
// last column.
constexpr int MaxOrderByKeyFields = 127;
constexpr int MaxGroupByKeyFields = 128;
// Negative numbers are key parts that are no columns of the table. GroupKeyCount depends on this:
// it stops at the first number that is not positive.
constexpr std::int16_t RecordIDField = -1;
constexpr std::int16_t RecordHashField = -2;
constexpr std::uint8_t FullKeyCompression = 3;
constexpr std::uint8_t DuplicateByteCompression = 1;

// Opens the database named by Part (a directory part of an INTO name, or
// empty for the statement's own).
TDataDirectory* OpenTargetDatabase(TDataQuery& Query, const std::string& Part) {
  TDataSession& Session = *Query.GetDataSession();
  TDataDirectory& Statement = *Query.GetDataDirectory();
  TDataDirectory* Database = nullptr;
  // In a server session Part is a database name that the session maps to a path, and access rights
  // apply. In the other case Part is itself a directory.
  if (Session.GetIsServer()) {
    std::string Name = Part.empty() ? Statement.DataDirectoryName : Part;
    // Leading separators are dropped, so "/Sales" is looked up as "Sales". A name made up of
    // nothing but separators becomes empty.
    const std::size_t First = Name.find_first_not_of("\\/");
    Name = First == std::string::npos ? std::string() : RemoveAllTrailingBS(Name.substr(First));
    std::string Path;
    Session.DoGetPath(Name, Path, MaxDatabasePathLength);
    Database = Session.OpenDataDirectory(Name, Path, false, false, true);
    std::uint32_t Rights = 0;
    Session.DoGetRights(Name, Rights);
    // The rights must be stored before the checks below, which are made on this database object.
    Database->Rights = Rights;
    try {
      Query.CheckResultRights(Database);
      // Writing INTO a table creates it: reading is not enough.
      Session.DoCheckRights(Database, drCreate);
    } catch (...) {
      // The caller never receives the pointer when a check fails, so the database has to be closed
      // here.
      Session.CloseDataDirectory(Database, false);
      throw;
    }
    return Database;
  }
  // Without a directory part the table goes where the statement's own database is, in memory or on
  // disk.
  if (Part.empty()) {
    if (Statement.GetInMemory()) {
      std::string Path;
      Session.DoGetPath("Memory", Path, MaxDatabasePathLength);
      return Session.OpenDataDirectory("Memory", Path, false, false, false);
    }
    return Session.OpenDataDirectory("", Statement.GetDataDirectoryPath(), false, false, false);
  }
  const std::string Path = RemoveAllTrailingBS(Part);
  // A part that names the in-memory directory is opened under the fixed name "Memory", as above,
  // and not as a folder on disk.
  if (MemoryDirectory(Path)) {
    std::string MemoryPath;
    Session.DoGetPath("Memory", MemoryPath, MaxDatabasePathLength);
    return Session.OpenDataDirectory("Memory", MemoryPath, false, false, false);
  }
  return Session.OpenDataDirectory("", Path, false, false, false);
}

TFieldDefinition ColumnDefinition(const TResultField& Field) {
  TFieldDefinition Definition;
  // A plain column takes over the definition of its source field, so type and size match the
  // stored data. Expressions and aggregates have no such field and are described by their computed
  // result type.
  if (!Field.IsExpression && Field.Calculation == rcNone && Field.SourceTable != nullptr) {
    Definition =
        *Field.SourceTable->GetCursor()->GetPhysicalFieldDefinition(Field.SourceFieldNumber);
    // The origin records table and column, such as "Orders.Total", cut to 100 characters.
    Definition.OriginName = (Field.SourceTable->GetTableName() + "." + Field.SourceFieldName)
                                .substr(0, MaxOriginLength);
    Definition.OriginDatabase =
        Field.SourceTable->GetResolvedDatabaseName().substr(0, MaxOriginLength);
  } else {
    Definition.DataType = Field.ResultDataType;
    Definition.SubType = Field.ResultSubType;
    if (Field.ResultDataType == VORLEX_TYPE_ZSTRING) {
      // The column is one smaller than the result size but never below 1: a size of 21 gives 20,
      // and both 0 and 1 give 1.
      Definition.Size = static_cast<std::uint16_t>(std::max(1, Field.ResultDataSize - 1));
    } else if (Field.ResultDataType == VORLEX_TYPE_BCD) {
      Definition.Decimals = Field.Scale;
    } else if (Field.ResultDataType == VORLEX_TYPE_BYTES ||
               Field.ResultDataType == VORLEX_TYPE_VARBYTES) {
      Definition.Size = Field.ResultDataSize;
    }
  }
  Definition.FieldNo = Field.ResultFieldNumber;
  Definition.Name = Field.ResultName.substr(0, MaxFieldNameLength);
  // A definition copied from a source field brings its constraints, default and compression along.
  // They are reset because the result only stores values already computed, and a required source
  // column may be NULL here, for instance after an outer join.
  Definition.Calculated = 0;
  Definition.CharCase = 0;
  Definition.Required = 0;
  Definition.MinValue.clear();
  Definition.MaxValue.clear();
  Definition.DefaultValue.clear();
  Definition.Compression = 0;
  Definition.ExpressionTree = nullptr;
  // A hidden aggregate stays out of the record hash, so it cannot make two otherwise equal rows
  // look different to the Distinct index.
  Definition.NoHash = Field.IsHiddenAggregate ? 1 : 0;
  return Definition;
}

TFieldDefinition HelperField(std::uint16_t Number, const std::string& Name, std::uint8_t Type) {
  TFieldDefinition Definition;
  Definition.FieldNo = Number;
  // The field number keeps helper names apart when a query has several averages: field 7 becomes
  // "Sys__Avg__Count7".
  Definition.Name = Name + std::to_string(Number);
  Definition.DataType = Type;
  Definition.NoHash = 1;  // hidden: left out of the record hash and the datasets
  return Definition;
}

// The "GroupBy" index: the GROUP BY columns in their order.
TIndexDefinition GroupIndexDefinition(TDataQuery& Query) {
  // This definition is not unique and holds no record ID. CreateResultTable adds both when it
  // turns a copy into the primary index.
  TIndexDefinition Group;
  Group.Name = GroupIndexName;
  Group.Compression = FullKeyCompression;
  std::size_t GroupKey = 0;
  for (const auto& Item : Query.GroupByFields()) {
    if (GroupKey >= static_cast<std::size_t>(MaxGroupByKeyFields)) break;
    Group.FieldNumbers[GroupKey++] = static_cast<std::int16_t>(Item->FieldNumber);
  }
  return Group;
}

// Counts the leading real columns, which is also the position of the first free key part: 3, 5, 0
// gives 2.
std::size_t GroupKeyCount(const TIndexDefinition& Group) {
  std::size_t Count = 0;
  while (Count < Group.FieldNumbers.size() && Group.FieldNumbers[Count] > 0) ++Count;
  return Count;
}

}  // namespace

int FindIndexSlot(TDataCursor& Cursor, const std::string& Name) {
  TDataTable& Table = *Cursor.GetTable();
  // The search starts at slot 1, where CreateResultTable puts its secondary index, and includes
  // the last slot. Slots without a definition are passed over, and names must match exactly.
  for (int Slot = 1; Slot <= Table.GetIndexCount(); ++Slot) {
    const TIndexDefinition* Index = Table.GetIndexDefinition(Slot);
    if (Index != nullptr && Index->Name == Name) return Slot;
  }
  return -1;
}

bool KeepsGroupIndex(const TDataQuery& Query) {
  const TQueryFlags& Flags = Query.Flags();
  // If none of these holds, the primary index already has the grouping order and a second index
  // would only repeat it. With ORDER BY the primary index follows that order instead, so the
  // grouping needs an index of its own.
  return Flags.OrderByPresent || Flags.RunSumUsed || !Query.GetMergeQueries().empty() ||
         Query.GetParentQuery() != nullptr || Query.GetSubSelectType() != stNone ||
         Query.GetMergeType() != mtNone || !Query.Names().TargetTableName.empty();
}

void UseGroupIndex(TDataQuery& Query) {
  TDataCursor& Result = *QueryExecution(Query).GetResultCursor();
  // The index is missing when KeepsGroupIndex was false at creation. Looking first avoids adding
  // it twice.
  if (FindIndexSlot(Result, GroupIndexName) < 0) {
    TIndexDefinition Group = GroupIndexDefinition(Query);
    TIndexManagement(Result).AddSecondaryIndex(Group, TAddIndexOptions{});
  }
  Result.SetIndexName(GroupIndexName);
}

void AssignResultTableParams(TDataQuery& Query) {
  // A target written with either separator names the same folder: the
  // native one is what the file system is asked for.
  const std::string Target = ConvertSlashes(Query.Names().TargetTableName);
  TDataSession& Session = *Query.GetDataSession();
  TDataDirectory* Database = nullptr;
  std::string TableName;
  if (Target.empty()) {
    // A result without a target goes to the session's private directory, or to the system's
    // temporary directory when none is set.
    std::string Private = Session.PrivateDirectory;
    if (Private.empty()) Private = OSGetTempDirectory();
    if (Private.empty()) Query.ExecuteError("No private directory is available for the result");
    Database = Session.OpenDataDirectory("", Private, false, false, false);
    try {
      TableName = StripTableFileName(Database->GetTempDataTableName());
    } catch (...) {
      // No cursor holds the database yet, so it is closed here if no temporary name can be had.
      Session.CloseDataDirectory(Database, false);
      throw;
    }
  } else {
    // "Sales/Totals" gives the part "Sales", while "Totals" alone gives an empty part and so the
    // statement's own database.
    const std::size_t Separator = Target.find_last_of('/');
    const std::string Part =
        Separator == std::string::npos ? std::string() : Target.substr(0, Separator);
    Database = OpenTargetDatabase(Query, Part);
    TableName = StripTableFileName(Target);
  }
  // The pointer owns the cursor until SetResultCursor takes it, so an error while naming it does
  // not leak it.
  auto Cursor = std::make_unique<TDataCursor>(Database, false);
  Cursor->SetTableName(TableName);
  // Messages then speak of a query instead of a bare temporary name the user never wrote.
  if (Target.empty()) Cursor->SetErrorTableName("query (" + TableName + ")");
  QueryExecution(Query).SetResultCursor(Cursor.release(), Database);
}

void CreateResultTable(TDataQuery& Query) {
  TDataCursor& Cursor = *QueryExecution(Query).GetResultCursor();
  std::vector<TFieldDefinition> Fields;
  const TQueryFlags& Flags = Query.Flags();
  // Visible columns come first, then hidden ones, then the helper fields, whose numbers are
  // derived from their position in this list.
  for (const auto& Field : Query.ResultFields()) Fields.push_back(ColumnDefinition(*Field));
  for (const auto& Field : Query.HiddenResultFields()) Fields.push_back(ColumnDefinition(*Field));
  // Gives the one-based number of the field about to be appended, so it must be called before the
  // push: with four fields present it returns 5.
  auto Next = [&] { return static_cast<std::uint16_t>(Fields.size() + 1); };
  for (const auto* List : {&Query.ResultFields(), &Query.HiddenResultFields()}) {
    for (const auto& Field : *List) {
      if (Field->Calculation == rcAvg) {
        // An average needs its row count kept beside it. With three columns, AVG of a date gets
        // count field 4 and sum field 5; a type not listed below gets the count alone.
        Field->CountFieldNumber = Next();
        Fields.push_back(HelperField(Next(), "Sys__Avg__Count", VORLEX_TYPE_INT32));
        // A 32-bit average (dates, times, small integers) totals in 64 bits.
        const std::uint8_t Type = Field->ResultDataType;
        if (Type == VORLEX_TYPE_DATE || Type == VORLEX_TYPE_TIME || Type == VORLEX_TYPE_INT32) {
          Field->SumFieldNumber = Next();
          Fields.push_back(HelperField(Next(), "Sys__Avg__Sum", VORLEX_TYPE_INT64));
        }
      } else if (Field->Calculation == rcStdDev) {
        // A standard deviation always gets both helpers, and its sum is a floating-point field.
        Field->CountFieldNumber = Next();
        Fields.push_back(HelperField(Next(), "Sys__StdDev__Count", VORLEX_TYPE_INT32));
        Field->SumFieldNumber = Next();
        Fields.push_back(HelperField(Next(), "Sys__StdDev__Sum", VORLEX_TYPE_FLOAT));
      }
    }
  }
  for (const auto& Merged : Query.GetMergeQueries()) {
    if (Merged->GetMergeType() == mtIntersect || Merged->GetMergeType() == mtIntersectAll) {
      Fields.push_back(HelperField(Next(), "Sys__Intersect__Mark", VORLEX_TYPE_BOOL));
      // One mark serves the whole query, however many INTERSECT parts it has.
      break;
    }
  }
  std::array<TIndexDefinition, IndexSlotCount> Indexes{};
  TIndexDefinition& Primary = Indexes[PrimaryIndexSlot];
  // Rows with equal sort values are still accepted, because the record ID appended to the key
  // makes each entry different.
  Primary.Unique = 1;
  Primary.Compression = FullKeyCompression;
  std::size_t Key = 0;
  if (Flags.OrderByPresent) {
    bool AllDescending = true;
    for (const auto& Item : Query.OrderByFields()) {
      if (Key >= static_cast<std::size_t>(MaxOrderByKeyFields)) break;
      Primary.FieldNumbers[Key] = static_cast<std::int16_t>(Item->FieldNumber);
      Primary.DescendingFields[Key] = Item->Descending ? 1 : 0;
      AllDescending = AllDescending && Item->Descending;
      ++Key;
    }
    Primary.CaseInsensitive = Flags.OrderByNoCase ? 1 : 0;
    // The index as a whole counts as descending only if every key column is. "A DESC, B" sets the
    // column flags to 1 and 0 and leaves this at 0. The test of Key covers an empty list, for
    // which AllDescending is still true.
    Primary.Descending = AllDescending && Key > 0 ? 1 : 0;
  } else if (TSourceTable* Driver = PreparedQuery(Query).GetDriver()) {
    // The driver's primary-key order for the selected key columns.
    const TIndexDefinition* Order =
        Driver->GetCursor()->GetTable()->GetIndexDefinition(PrimaryIndexSlot);
    // Walks the driver's key in its order and adds the plain result columns that show each key
    // column. One that was not selected is skipped without ending the walk, so a key of 1, 2, 3
    // with 2 missing orders by 1, then 3.
    for (std::size_t I = 0;
         Order != nullptr && I < Order->FieldNumbers.size() && Order->FieldNumbers[I] > 0; ++I) {
      for (const auto& Field : Query.ResultFields()) {
        if (Field->IsExpression || Field->Calculation != rcNone || Field->SourceTable != Driver ||
            Field->SourceFieldNumber != Order->FieldNumbers[I] ||
            Key >= static_cast<std::size_t>(MaxOrderByKeyFields)) {
          continue;
        }
        Primary.FieldNumbers[Key] = static_cast<std::int16_t>(Field->ResultFieldNumber);
        Primary.DescendingFields[Key] = Order->DescendingFields[I];
        ++Key;
      }
    }
  }
  // Closes the key behind the last column. With neither ORDER BY nor usable driver columns, Key is
  // still 0 and the record ID is the whole key.
  Primary.FieldNumbers[Key] = RecordIDField;
  std::uint8_t SecondaryCount = 0;
  const TSelectDecisions& Decided = PreparedQuery(Query).Select();
  if (Flags.GroupByPresent && !Decided.SingleGroupedRow) {
    const TIndexDefinition Group = GroupIndexDefinition(Query);
    if (KeepsGroupIndex(Query)) {
      Indexes[1] = Group;
      SecondaryCount = 1;
    }
    if (!Flags.OrderByPresent) {
      // Without ORDER BY the grouping order replaces the key built above. A grouping on columns 3
      // and 5 becomes 3, 5, -1, unique like the key it replaces.
      Primary = Group;
      Primary.Name.clear();
      Primary.Unique = 1;
      Primary.FieldNumbers[GroupKeyCount(Group)] = RecordIDField;
    }
  } else if (Decided.Distinct) {
    TIndexDefinition& Distinct = Indexes[1];
    Distinct.Name = "Distinct";
    Distinct.Compression = DuplicateByteCompression;
    // Duplicates are looked up by record hash instead of by all columns. The index is not marked
    // unique, since different rows can share a hash.
    Distinct.FieldNumbers[0] = RecordHashField;
    SecondaryCount = 1;
  }
  std::vector<TFieldDefinition*> FieldPointers;
  // The pointers go into the vector's storage, so no field may be added to Fields after this line.
  for (TFieldDefinition& Field : Fields) FieldPointers.push_back(&Field);
  std::array<TIndexDefinition*, IndexSlotCount> Slots{};
  // Every slot gets a pointer, even an unused one; SecondaryCount tells CreateTable how many
  // secondary indexes are meant.
  for (std::size_t I = 0; I < Indexes.size(); ++I) Slots[I] = &Indexes[I];
  // A table named by INTO is meant to outlast the query, so only an unnamed one is marked
  // temporary.
  const bool Temporary = Query.Names().TargetTableName.empty();
  Cursor.Flags().Exclusive = true;
  Cursor.Flags().IsTemporary = Temporary;
  Cursor.Flags().IsResultSet = true;
  Cursor.Flags().NoTriggers = true;
  TCreateTableRequest Request;
  Request.Table.LocaleID = Query.TableOptions().LocaleID;
  Request.Table.UserMajorVersion = Query.TableOptions().UserMajorVersion;
  Request.Table.UserMinorVersion = Query.TableOptions().UserMinorVersion;
  std::int32_t BlobBlockSize = Query.TableOptions().BlobBlockSize;
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    // The largest block size wins: an option of 512 with sources of 1024 and 4096 gives 4096.
    BlobBlockSize =
        std::max<std::int32_t>(BlobBlockSize, Table->GetCursor()->Records().GetBlobBlockSize());
  }
  Request.Table.BlobBlockSize = BlobBlockSize;
  // Giving a password is what turns encryption on.
  Request.Table.Encrypted = !Query.TableOptions().Password.empty();
  Request.Table.Password = Query.TableOptions().Password;
  TTableMaintenance(Cursor).CreateTable(Request, static_cast<std::uint16_t>(FieldPointers.size()),
                                        FieldPointers.data(), SecondaryCount, Slots);
  Cursor.OpenCursor();
}

}  // namespace vorlex

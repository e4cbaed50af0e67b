// One table named by an SQL statement (in FROM, as the target of INSERT,
// UPDATE or DELETE, in a JOIN, or opened for LASTAUTOINC and IDENT_CURRENT).
// For now it holds what the parser read: the name, its database part, the
// correlation name, where it was written and how it is to be opened. Opening,
// the record buffer and the joins are added with the table reading.
#pragma once

#include <cstdint>
#include <string>

namespace vorlex {

class TDataQuery;

// The table part of a name written as "database\table" or with a path,
// without the engine's table-file extensions.
std::string StripTableFileName(const std::string& Name);

class TSourceTable {
 public:
  explicit TSourceTable(TDataQuery* AQuery) : FQuery(AQuery) {}

  // Takes a name as written: the part after the last "\" or "/" without a
  // table-file extension becomes the table name, the part before it (if
  // any) the database name; the alias defaults to the table name.
  void SetTableName(const std::string& Name);
  void SetAlias(const std::string& Alias) { FAlias = Alias; }
  void SetPosition(std::int32_t Line, std::int32_t Column) {
    FLine = Line;
    FColumn = Column;
  }
  void SetOutputOrder(std::int32_t Order) { FOutputOrder = Order; }
  void SetJoinOrder(std::int32_t Order) { FJoinOrder = Order; }
  void SetExclusive(bool Exclusive) { FExclusive = Exclusive; }

  TDataQuery* GetQuery() const { return FQuery; }
  const std::string& GetTableName() const { return FTableName; }
  // The database or directory written before the table; empty means the
  // statement's own database.
  const std::string& GetDatabaseName() const { return FDatabaseName; }
  const std::string& GetAlias() const { return FAlias; }
  // The name the statement knows the table by: the alias, else the table name.
  const std::string& GetCorrelationName() const { return FAlias.empty() ? FTableName : FAlias; }
  std::int32_t GetLine() const { return FLine; }
  std::int32_t GetColumn() const { return FColumn; }
  std::int32_t GetOutputOrder() const { return FOutputOrder; }
  std::int32_t GetJoinOrder() const { return FJoinOrder; }
  bool GetExclusive() const { return FExclusive; }

 private:
  TDataQuery* FQuery;
  std::string FTableName;
  std::string FDatabaseName;
  std::string FAlias;
  std::int32_t FLine = 0;
  std::int32_t FColumn = 0;
  std::int32_t FOutputOrder = 0;  // from 1 in the order the tables were written
  std::int32_t FJoinOrder = 0;
  bool FExclusive = false;
};

// List-sort comparisons, ascending on output order and on join order.
int CompareOutputOrders(const TSourceTable* A, const TSourceTable* B);
int CompareJoinOrders(const TSourceTable* A, const TSourceTable* B);

}  // namespace vorlex

/*
 * Turns the untyped pointers of the query callbacks back into queries and statements and forwards
 * each request to them. New sub-queries and tables are handed at once to the query that owns them,
 * so the raw pointers returned are borrowed and last only as long as that owner keeps the object.
 * The casts are unchecked: each caller must pass exactly the kind of object the method expects.
 */
#include "engine/sql/statement/statement_services.h"

#include <memory>

#include "engine/sql/model/data_query.h"
#include "engine/sql/parser/sql_parser.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/statement/query_statement.h"

namespace vorlex {

namespace {

// True when Query is Root or a query nested in it.
bool ContainsQuery(const TDataQuery* Root, const void* Query) {
  if (Root == Query) return true;
  for (const auto& Sub : Root->GetSubQueries()) {
    if (ContainsQuery(Sub.get(), Query)) return true;
  }
  for (const auto& Merged : Root->GetMergeQueries()) {
    if (ContainsQuery(Merged.get(), Query)) return true;
  }
  return false;
}

}  // namespace

void* TStatementServices::CreateSubQuery(void* Statement, void* Parent) {
  auto Query = std::make_unique<TDataQuery>(static_cast<TQueryStatement*>(Statement));
  Query->SetSubSelectType(stSubSelect);
  Query->SetRequestLive(true);
  // Taken before the move, because Query is empty once AddSubQuery has received it.
  TDataQuery* Result = Query.get();
  static_cast<TDataQuery*>(Parent)->AddSubQuery(std::move(Query));
  return Result;
}

void TStatementServices::ParseSubQuery(void* SubQuery, void* OuterQuery) {
  ParseQuery(*static_cast<TDataQuery*>(SubQuery), static_cast<TDataQuery*>(OuterQuery));
}

std::string TStatementServices::GetStatementText(void* SubQuery) {
  return static_cast<TDataQuery*>(SubQuery)->GetStatementText();
}

void TStatementServices::AddParameter(void* Statement, TExpToken* Marker) {
  static_cast<TQueryStatement*>(Statement)->AddParameter(Marker);
}

bool TStatementServices::IsQuery(void* UserValue) {
  // UserValue is only compared by address, never dereferenced, so a value that is no query can be
  // asked about too.
  const TDataQuery* Main = FStatement.GetQuery();
  return UserValue != nullptr && Main != nullptr && ContainsQuery(Main, UserValue);
}

void* TStatementServices::CreateFunctionSourceTable(void* Query, const std::string& TableName) {
  auto* Owner = static_cast<TDataQuery*>(Query);
  auto Table = std::make_unique<TSourceTable>(Owner);
  Table->SetTableName(TableName);
  TSourceTable* Result = Table.get();
  Owner->ExtraTables().push_back(std::move(Table));
  return Result;
}

}  // namespace vorlex

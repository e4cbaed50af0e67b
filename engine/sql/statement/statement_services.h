// What the expression grammar and verifier ask of the SQL engine, answered
// for the queries of one statement: sub-queries of IN (SELECT ...), the
// statement's parameter markers, and the source tables of LASTAUTOINC and
// IDENT_CURRENT.
#pragma once

#include <string>

#include "engine/expressions/parser/query_services.h"
#include "engine/expressions/verifier/expression_verifier.h"

namespace vorlex {

class TQueryStatement;

class TStatementServices : public TQueryServices, public TVerifierQueryServices {
 public:
  explicit TStatementServices(TQueryStatement& Statement) : FStatement(Statement) {}

  // Statement is the owning TQueryStatement, Parent the TDataQuery being
  // parsed; the new query belongs to Parent.
  void* CreateSubQuery(void* Statement, void* Parent) override;
  void ParseSubQuery(void* SubQuery, void* OuterQuery) override;
  std::string GetStatementText(void* SubQuery) override;
  void AddParameter(void* Statement, TExpToken* Marker) override;

  // True when the value is one of this statement's queries (the verifier's
  // field callback user value).
  bool IsQuery(void* UserValue) override;
  void* CreateFunctionSourceTable(void* Query, const std::string& TableName) override;

 private:
  TQueryStatement& FStatement;
};

}  // namespace vorlex

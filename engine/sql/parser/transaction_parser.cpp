// The grammar of START TRANSACTION, ROLLBACK and COMMIT.
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

void TSqlParser::ParseStartTransaction() {
  if (IsWord("WITH")) {
    P.NextToken();
    auto& Tables = FQuery.TransactionTables();
    // A list left from an earlier parse is emptied rather than extended. Without WITH it is not
    // touched.
    if (Tables) {
      Tables->clear();
    } else {
      Tables.emplace();
    }
    // At least one name must follow WITH; "A, B" runs the loop twice.
    do {
      Tables->push_back(ParseTableName());
    } while (P.SkipToken(','));
  }
  ParseTerm();
}

void TSqlParser::ParseRollbackTransaction() {
  if (IsWord("WORK")) P.NextToken();
  ParseTerm();
}

void TSqlParser::ParseCommitTransaction() {
  if (IsWord("WORK")) P.NextToken();
  // FLUSH is accepted with or without WORK before it.
  if (IsWord("FLUSH")) {
    FQuery.TableOptions().Flush = true;
    P.NextToken();
  }
  ParseTerm();
}

}  // namespace vorlex

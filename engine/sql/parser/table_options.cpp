// The table options of CREATE and ALTER TABLE, each optional and only in
// their fixed order: the full-text index, DESCRIPTION, INDEX PAGE SIZE, BLOB
// BLOCK SIZE, LOCALE, ENCRYPTED WITH, the user version, LAST AUTOINC and,
// for ALTER TABLE, NOBACKUP.
#include <limits>

#include "engine/foundation/os/short_string.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/parser/sql_grammar.h"
#include "engine/sql/parser/sql_parser.h"

namespace vorlex {

void TSqlParser::ParseCreateTableExtensions() {
  ParseTextIndex();
  if (IsWord("DESCRIPTION")) ParseDescription();
  if (IsWord("INDEX")) ParseIndexPageSize();
  if (IsWord("BLOB")) ParseBlobBlockSize();
  if (IsWord("LOCALE")) ParseLocale();
  if (IsWord("ENCRYPTED")) ParseEncrypted();
  // Both versions may be given, in either order.
  if (IsWord("USER")) ParseUserVersion();
  if (IsWord("USER")) ParseUserVersion();
  if (IsWord("LAST")) ParseLastAutoInc();
}

void TSqlParser::ParseAlterTableExtensions() {
  ParseCreateTableExtensions();
  ParseNoBackup();
}

void TSqlParser::ParseDescription() {
  P.NextToken();
  TTableOptions& Options = FQuery.TableOptions();
  Options.Description = ParseDescriptionText();
  Options.DescriptionGiven = true;
}

void TSqlParser::ParseIndexPageSize() {
  P.NextToken();
  SkipWord("PAGE");
  SkipWord("SIZE");
  TTableOptions& Options = FQuery.TableOptions();
  Options.IndexPageSize = ParseInteger("Integer");
  Options.IndexPageSizeGiven = true;
}

void TSqlParser::ParseBlobBlockSize() {
  P.NextToken();
  SkipWord("BLOCK");
  SkipWord("SIZE");
  TTableOptions& Options = FQuery.TableOptions();
  Options.BlobBlockSize = ParseInteger("Integer");
  Options.BlobBlockSizeGiven = true;
}

void TSqlParser::ParseUserVersion() {
  P.NextToken();
  TTableOptions& Options = FQuery.TableOptions();
  constexpr std::int32_t kMaxVersion = std::numeric_limits<std::uint16_t>::max();
  if (IsWord("MAJOR")) {
    P.NextToken();
    SkipWord("VERSION");
    Options.UserMajorVersion = static_cast<std::uint16_t>(ParseBoundedInteger(kMaxVersion));
    Options.UserMajorVersionGiven = true;
  } else if (IsWord("MINOR")) {
    P.NextToken();
    SkipWord("VERSION");
    Options.UserMinorVersion = static_cast<std::uint16_t>(ParseBoundedInteger(kMaxVersion));
    Options.UserMinorVersionGiven = true;
  } else {
    P.ExpectedExpressionError("MAJOR or MINOR", false);
  }
}

void TSqlParser::ParseLastAutoInc() {
  P.NextToken();
  SkipWord("AUTOINC");
  FQuery.TableOptions().LastAutoIncValue = ParseInteger("Integer");
  // A new last value is only taken by rewriting the table.
  FQuery.Flags().NeedsRestructure = true;
}

void TSqlParser::ParseNoBackup() {
  if (!IsWord("NOBACKUP")) return;
  FQuery.TableOptions().NoBackup = true;
  P.NextToken();
}

std::int32_t TSqlParser::ParseBoundedInteger(std::int32_t Max) {
  const std::int32_t Line = P.GetCurLine();
  const std::int32_t Column = P.GetCurColumn();
  const std::string Text = P.TokenText();
  const std::int32_t Value = ParseInteger("Integer");
  // A value the item cannot hold is refused rather than cut to another one.
  if (Value > Max) ExpectedAt("Integer", Text, Line, Column);
  return Value;
}

}  // namespace vorlex

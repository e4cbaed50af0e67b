// What the table maintenance statements leave in their query, and that
// every parsed definition or maintenance statement still refuses to run.
#include <string>
#include <vector>

#include "engine/foundation/errors/error_codes.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// Checks what parsed maintenance statements store in their query and what happens when parsed
// definition or maintenance statements are executed. The first two tests read the names, table
// options and export options that Parse left in the query, including the defaults for omitted
// clauses. The last one executes each parsed statement and expects an error that names its kind,
// with no result table.
struct TMaintenanceCase {
  const char* Text;
  TStatementKind Kind;
  const char* Table;
  bool IfExists;
};

TEST_F(SqlTest, MaintenanceStatementsNameTheirTable) {
  // Brackets and double quotes around a name are removed, so [a b] is stored as "a b", while a
  // database prefix such as db\t stays in the name. A closing ";" does not become part of it.
  const TMaintenanceCase Cases[] = {
      {"EMPTY TABLE t", skEmptyTable, "t", false},
      {"EMPTY TABLE IF EXISTS t;", skEmptyTable, "t", true},
      {"OPTIMIZE TABLE db\\t", skOptimizeTable, "db\\t", false},
      {"VERIFY TABLE [a b]", skVerifyTable, "a b", false},
      {"REPAIR TABLE IF EXISTS t", skRepairTable, "t", true},
      {"UPGRADE TABLE \"t\"", skUpgradeTable, "t", false},
      {"DROP TABLE IF EXISTS t", skDropTable, "t", true},
      {"drop table t", skDropTable, "t", false},
      {"RENAME TABLE t TO u", skRenameTable, "t", false},
  };
  for (const TMaintenanceCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TDataQuery& Query = Parse(Case.Text);
    EXPECT_EQ(Query.GetKind(), Case.Kind);
    EXPECT_EQ(Query.Names().TargetTableName, Case.Table);
    EXPECT_EQ(Query.TableOptions().IfExists, Case.IfExists);
    EXPECT_TRUE(Query.GetRequestLive());
    // No row uses ON, FORCEINDEXREBUILD or NOBACKUP, so the fields for them must still be empty or
    // false.
    EXPECT_TRUE(Query.Names().IndexName.empty());
    EXPECT_FALSE(Query.TableOptions().RepairForceIndexRebuild);
    EXPECT_FALSE(Query.TableOptions().NoBackup);
  }
  // The new name keeps its database prefix too, here with a forward slash.
  EXPECT_EQ(Parse("RENAME TABLE IF EXISTS t TO db/u").Names().NewTableName, "db/u");
  EXPECT_TRUE(Parse("REPAIR TABLE t FORCEINDEXREBUILD").TableOptions().RepairForceIndexRebuild);
  // The fixture has one Statement, so this query is checked before the next Parse prepares other
  // text.
  TDataQuery& Optimize = Parse("OPTIMIZE TABLE t ON [by name] NOBACKUP");
  EXPECT_EQ(Optimize.Names().IndexName, "by name");
  EXPECT_TRUE(Optimize.TableOptions().NoBackup);
  // NOBACKUP does not depend on the ON clause before it.
  EXPECT_TRUE(Parse("OPTIMIZE TABLE t NOBACKUP").TableOptions().NoBackup);
}

TEST_F(SqlTest, ExportAndImportOptions) {
  TDataQuery& Defaults = Parse("EXPORT TABLE t TO [out.txt]");
  EXPECT_EQ(Defaults.GetKind(), skExportTable);
  TExportOptions& Plain = Defaults.ExportOptions();
  EXPECT_EQ(Plain.FileName, "out.txt");
  EXPECT_FALSE(Plain.Exclusive);
  EXPECT_EQ(Plain.Delimiter, ',');
  EXPECT_FALSE(Plain.WithHeaders);
  // The list is optional so that a statement without COLUMNS can be told from one that names
  // columns.
  EXPECT_FALSE(Plain.ColumnNames.has_value());
  EXPECT_EQ(Plain.DateFormat, "yyyy-mm-dd");
  EXPECT_EQ(Plain.TimeFormat, "hh:mm:ss.zzz ampm");
  EXPECT_EQ(Plain.DecimalSeparator, '.');

  // Uses every option at once, in the order the grammar demands: DELIMITER, WITH HEADERS, COLUMNS,
  // DATE, TIME, DECIMAL. EXCLUSIVE comes before FROM.
  TDataQuery& Full = Parse(
      "IMPORT TABLE IF EXISTS t EXCLUSIVE FROM \"in file.csv\" DELIMITER #9 WITH HEADERS "
      "COLUMNS (a, [b c], \"d\") DATE 'dd/mm/yyyy' TIME 'hh:mm' DECIMAL ',;'");
  EXPECT_EQ(Full.GetKind(), skImportTable);
  EXPECT_TRUE(Full.TableOptions().IfExists);
  TExportOptions& Options = Full.ExportOptions();
  EXPECT_TRUE(Options.Exclusive);
  EXPECT_EQ(Options.FileName, "in file.csv");
  // #9 is a character given by its code, and code 9 is the tab.
  EXPECT_EQ(Options.Delimiter, '\t');
  EXPECT_TRUE(Options.WithHeaders);
  // ASSERT stops the test here if there is no list, because the next check dereferences it.
  ASSERT_TRUE(Options.ColumnNames.has_value());
  EXPECT_EQ(*Options.ColumnNames, (std::vector<std::string>{"a", "b c", "d"}));
  EXPECT_EQ(Options.DateFormat, "dd/mm/yyyy");
  EXPECT_EQ(Options.TimeFormat, "hh:mm");
  // The text ',;' has two characters, and only the first becomes the separator.
  EXPECT_EQ(Options.DecimalSeparator, ',');

  // Each option may be left out; the rest keep their order.
  TDataQuery& Some = Parse("EXPORT TABLE t TO out DELIMITER '|' TIME 'hh'");
  EXPECT_EQ(Some.ExportOptions().FileName, "out");
  EXPECT_EQ(Some.ExportOptions().Delimiter, '|');
  EXPECT_EQ(Some.ExportOptions().TimeFormat, "hh");
  // TIME was given without DATE, so the date format keeps its default.
  EXPECT_EQ(Some.ExportOptions().DateFormat, "yyyy-mm-dd");
}

TEST_F(SqlTest, ParsedDefinitionStatementsRefuseToRun) {
  // The second member is the name used in the message. It follows the statement kind, not the
  // leading words: CREATE UNIQUE INDEX is reported as CREATE INDEX.
  const std::pair<const char*, const char*> Cases[] = {
      {"CREATE TABLE t (a INTEGER)", "CREATE TABLE"},
      {"CREATE UNIQUE INDEX i ON t (a)", "CREATE INDEX"},
      {"ALTER TABLE t ADD b INTEGER", "ALTER TABLE"},
      {"DROP INDEX t.i", "DROP INDEX"},
      {"EMPTY TABLE t", "EMPTY TABLE"},
      {"OPTIMIZE TABLE t", "OPTIMIZE TABLE"},
      {"EXPORT TABLE t TO x", "EXPORT TABLE"},
      {"IMPORT TABLE t FROM x", "IMPORT TABLE"},
      {"VERIFY TABLE t", "VERIFY TABLE"},
      {"REPAIR TABLE t", "REPAIR TABLE"},
      {"UPGRADE TABLE t", "UPGRADE TABLE"},
      {"DROP TABLE t", "DROP TABLE"},
      {"RENAME TABLE t TO u", "RENAME TABLE"},
  };
  for (const auto& [Text, Words] : Cases) {
    SCOPED_TRACE(Text);
    Parse(Text);
    std::string Plan;
    // Parse stays outside the lambda, so an error while preparing cannot pass for the expected
    // refusal to execute.
    const TReportedError Error = ErrorOf([&] { Statement->ExecuteStatement({}, {}, Plan); });
    EXPECT_EQ(Error.Code, VORLEX_SQLEXEC);
    EXPECT_EQ(Error.Message,
              std::string("Execution of the ") + Words + " SQL statement is not supported");
    // The refusal must come without leaving a result table.
    EXPECT_EQ(Statement->GetResultTable(), nullptr);
  }
}

}  // namespace
}  // namespace vorlex::testing

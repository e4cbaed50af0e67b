// TVORLEXQuery: runs SQL text against a database through one
// TQueryStatement and shows the last statement's result cursor as a
// dataset. The text may be a script: statements separated by ";", run one
// after another in one call, each with its own parameters (":name"
// markers), with progress callbacks and an error event that continues,
// retries or aborts the run; a transaction that the script itself started
// is rolled back when the run fails or is aborted.
//
// The statement owns its result cursor and lends it to the query until the
// next execution or until it is freed; the query never frees the cursor.
// A live result is the source table's own cursor, through which edits,
// inserts and deletes reach the table.
//
// TVORLEXQueryDataLink ties the query to a master data source: the
// parameters not bound by the user take the master's like-named field
// values, and the query is re-opened when the master record changes.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/components/dataset/dataset_events.h"
#include "engine/components/params/sql_script.h"
#include "engine/components/params/vorlex_params.h"
#include "engine/components/query/vorlex_db_dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/strings.h"

namespace vorlex {

class TQueryStatement;
class TVORLEXQuery;

inline constexpr const char* SNoSQLStatement = "No SQL statement available";
inline constexpr const char* SCircularDataLink = "Circular data links are not allowed";

// The query's statement kinds; values are published (0 to 22).
enum TSQLStatementType : std::uint8_t {
  stUnknown,
  stSelect,
  stInsert,
  stUpdate,
  stDelete,
  stCreateTable,
  stCreateIndex,
  stAlterTable,
  stEmptyTable,
  stOptimizeTable,
  stExportTable,
  stImportTable,
  stVerifyTable,
  stRepairTable,
  stUpgradeTable,
  stDropIndex,
  stDropTable,
  stRenameTable,
  stStartTransaction,
  stRollbackTransaction,
  stCommitTransaction,
  stBackup,
  stRestore
};

// The answer of OnQueryError.
enum TAbortAction : std::uint8_t { aaContinue, aaRetry, aaAbort };

// The engine's one-byte statement kind as the query publishes it.
TSQLStatementType InternalToStatementType(std::uint8_t Kind);

using TAbortProgressEvent =
    std::function<void(TObject* Sender, std::uint16_t PercentDone, bool& Abort)>;
using TAbortErrorEvent =
    std::function<void(TObject* Sender, const std::exception& E, TAbortAction& Action)>;

// The query's master link: re-opens the query when the master changes.
class TVORLEXQueryDataLink : public TDetailDataLink {
 public:
  explicit TVORLEXQueryDataLink(TVORLEXQuery* Query) : FQuery(Query) {}
  TDataSet* GetDetailDataSet() const override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* Field) override;
  void CheckBrowseMode() override;

 private:
  TVORLEXQuery* FQuery;
};

class TVORLEXQuery : public TVORLEXDBDataSet {
 public:
  explicit TVORLEXQuery(TComponent* Owner);
  ~TVORLEXQuery() override;

  // --- Properties ---------------------------------------------------------------
  std::string EngineVersion() const;
  TDataSource* DataSource() const { return GetDataSource(); }
  // Refuses a source whose dataset is (or is a detail of) this query.
  void SetDataSource(TDataSource* Value);
  // Whether a change of the SQL text makes the parameter list anew.
  bool ParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }
  // Asks the engine for a live (editable) result; applies at the next prepare.
  bool RequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value);
  // Row limit of a SELECT; -1 for none. Reaches a prepared statement.
  std::int32_t MaxRowCount() const { return FMaxRowCount; }
  void SetMaxRowCount(std::int32_t Value);
  // The SQL text. Changing it (through the list or SetSQL) closes and
  // unprepares the query and, with ParamCheck, makes the parameters anew,
  // keeping the values of like-named ones.
  TStrings& SQL() { return *FSQL; }
  void SetSQL(const TStrings& Value);
  void SetSQLText(const std::string& Text);
  TVORLEXParams& Params() { return *FParams; }
  // Copies values by name; the list itself stays.
  void SetParams(const TVORLEXParams& Value) { FParams->AssignValues(Value); }
  TVORLEXParam* ParamByName(const std::string& Name) const { return FParams->ParamByName(Name); }
  int ParamCount() const { return FParams->Count(); }
  // Refuses editing; a change requires the query to be closed. A read-only
  // result turns it on (and it stays on).
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);

  // --- State --------------------------------------------------------------------
  bool Prepared() const { return FPrepared; }
  void SetPrepare(bool Value);
  void Prepare();
  void UnPrepare();
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool Value) { FGeneratePlan = Value; }
  // The plan text of the last statement of the last run.
  TStrings& Plan() { return *FPlan; }
  // Sums over every statement of the last run.
  std::int32_t RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  TSQLStatementType StatementType() const;
  bool ResultIsLive() const;
  std::string TableName() const;
  // The current statement of the script, markers as "?".
  const std::string& StatementText() const { return FStatementText; }
  const TScriptPosition& ScriptPosition() const { return FScript; }
  TQueryStatement* StatementHandle() const { return FStatement.get(); }

  // --- Running ----------------------------------------------------------------------
  // Runs the text; opens the query when the last statement is a SELECT,
  // else leaves it closed and lets the database go.
  void ExecSQL();
  // Copies the open result to a table of a database (both cut to 255).
  void SaveToTable(const std::string& DatabaseName, const std::string& TableName);
  void Disconnect() override;
  bool SetDBFlag(int Flag, bool Value) override;
  // Re-opens the query with the master's values (controls disabled), unless
  // the master is closed or in set-key state.
  void RefreshParams();
  // The unbound parameters take the like-named master fields' values.
  void SetParamsFromCursor();

  // Text import and export and the table stream on the open result: the
  // query must be active. Loading appends to the result's table (a live
  // result's source table); a stream whose fields the result lacks loads
  // nothing and raises the engine's error naming the field.
  void ImportTable(const std::string& FileName, char Delimiter, bool ReadHeaders,
                   const TStrings* Fields, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecimalSeparator) override;
  void ExportTable(const std::string& FileName, char Delimiter, bool WriteHeaders,
                   const TStrings* Fields, const std::string& DateFormat,
                   const std::string& TimeFormat, char DecimalSeparator) override;
  void LoadFromStream(TStream& Source) override;
  void SaveToStream(TStream& Dest) override;

  // --- Provider support -----------------------------------------------------------
  TParams& PSGetParams();
  void PSSetParams(const TParams& Values);
  void PSSetCommandText(const std::string& Text);
  void PSExecute() { ExecSQL(); }
  std::string PSGetTableName() const;
  // The order the SQL text's ORDER BY gives (its columns, descending ones
  // in DescFields); null without one.
  std::unique_ptr<TIndexDef> PSGetDefaultOrder();

  // --- Events -----------------------------------------------------------------------
  TAbortProgressEvent OnQueryProgress;
  TProgressEvent OnSaveProgress;
  TNotifyEvent OnGetParams;
  TNotifyEvent BeforeExecute;
  TNotifyEvent AfterExecute;
  TAbortErrorEvent OnQueryError;

  // The master source, for the data link and the detail fields.
  TDataSource* GetDataSource() const override;
  void GetDetailLinkFields(std::vector<TField*>& MasterFields,
                           std::vector<TField*>& DetailFields) override;

 protected:
  TDataCursor* CreateHandle() override;
  // The statement owns the cursor.
  void DestroyHandle() override {}
  bool GetCanModify() const override;
  void NamesChanging() override;

  // Event hooks of a run.
  virtual void DoGetParams();
  virtual void DoBeforeExecute();
  virtual void DoAfterExecute();
  // False when no handler answered (design state or no OnQueryError).
  virtual bool DoQueryError(const std::exception& E, TAbortAction& Action);
  bool QueryProgress(std::uint16_t Percent, bool& Abort);
  bool SaveProgress(std::uint16_t Percent);

 private:
  friend class TVORLEXQueryDataLink;

  void QueryChanged();
  // Takes the statement at the script position: with Create the
  // parameters are made anew from its markers (values kept by name).
  void ParseParams(bool Create);
  bool CreateParamsOnParse() const { return FParamCheck || IsDesigning(); }
  void SetPrepared(bool Value);
  void GetStatementHandle(const std::string& Text);
  TDataCursor* CreateCursor();
  // Runs the statement or script; the last statement's result cursor.
  TDataCursor* GetQueryCursor();
  // One statement of a run; its result cursor.
  TDataCursor* RunStatement(bool& RunStartedTransaction);
  void RollBackRunTransaction(bool RunStartedTransaction);
  static bool AbortProgressCallback(std::intptr_t User, std::uint16_t Percent, bool& Abort);

  std::unique_ptr<TStringList> FSQL;
  std::unique_ptr<TStringList> FPlan;
  std::unique_ptr<TVORLEXParams> FParams;
  std::unique_ptr<TParams> FProviderParams;
  std::unique_ptr<TVORLEXQueryDataLink> FDataLink;
  std::unique_ptr<TQueryStatement> FStatement;
  // The text FStatement was prepared with.
  std::string FPreparedText;
  std::string FStatementText;
  TScriptPosition FScript;
  TScriptPosition FSavedScript;
  TDataCursor* FExecCursor = nullptr;
  bool FInExecOpen = false;
  bool FPrepared = false;
  bool FParamCheck = true;
  bool FRequestLive = false;
  std::int32_t FMaxRowCount = -1;
  bool FReadOnly = false;
  bool FGeneratePlan = false;
  std::int32_t FRowsAffected = 0;
  double FExecutionTime = 0;
};

}  // namespace vorlex

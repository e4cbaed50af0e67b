// The callbacks a dataset registers on its cursor for long engine
// operations: each passes the percentage, step or log line on to the
// matching event when one is assigned and answers the engine go on.
#include "engine/components/dataset/vorlex_dataset.h"

namespace vorlex {

namespace {

// Owner is the dataset's address carried through the engine as an integer. It must have been made
// from a TVORLEXDataSet pointer and that dataset must still exist when the callback runs, because
// the cast turns it straight back into an object.
TVORLEXDataSet* Self(std::intptr_t Owner) {
  return reinterpret_cast<TVORLEXDataSet*>(Owner);
}

// The member pointer picks which event of the dataset to raise, so each plain progress callback
// below differs only in the member it passes. Percent goes to the handler unchanged.
bool Progress(std::intptr_t Owner, TProgressEvent TVORLEXDataSet::*Event, std::uint16_t Percent) {
  TVORLEXDataSet* DataSet = Self(Owner);
  // Calling an empty std::function throws std::bad_function_call, so an unassigned event is
  // skipped here. The inner parentheses are needed because a call binds tighter than ->*.
  if (DataSet->*Event) (DataSet->*Event)(DataSet, Percent);
  // The result is fixed: a handler has no return value or reference argument through which it
  // could ask the engine to stop.
  return true;
}

// Works like Progress for operations that run in named steps. Step is handed on by reference, so a
// handler that wants to keep the text has to copy it.
bool Stepped(std::intptr_t Owner, TSteppedProgressEvent TVORLEXDataSet::*Event,
             const std::string& Step, std::uint16_t Percent) {
  TVORLEXDataSet* DataSet = Self(Owner);
  if (DataSet->*Event) (DataSet->*Event)(DataSet, Step, Percent);
  return true;
}

bool Log(std::intptr_t Owner, TLogEvent TVORLEXDataSet::*Event, const std::string& Message) {
  TVORLEXDataSet* DataSet = Self(Owner);
  if (DataSet->*Event) (DataSet->*Event)(DataSet, Message);
  return true;
}

}  // namespace

// Static, so that its plain address can be registered with the cursor; the instance comes back
// through Owner.
bool TVORLEXDataSet::IndexProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnIndexProgress, PercentDone);
}
bool TVORLEXDataSet::CopyProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnCopyProgress, PercentDone);
}
bool TVORLEXDataSet::OptimizeProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnOptimizeProgress, PercentDone);
}
bool TVORLEXDataSet::AlterProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnAlterProgress, PercentDone);
}
bool TVORLEXDataSet::ImportProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnImportProgress, PercentDone);
}
bool TVORLEXDataSet::ExportProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnExportProgress, PercentDone);
}
bool TVORLEXDataSet::LoadFromStreamProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnLoadFromStreamProgress, PercentDone);
}
bool TVORLEXDataSet::SaveToStreamProgress(std::intptr_t Owner, std::uint16_t PercentDone) {
  return Progress(Owner, &TVORLEXDataSet::OnSaveToStreamProgress, PercentDone);
}
bool TVORLEXDataSet::VerifyProgress(std::intptr_t Owner, const std::string& Step,
                                    std::uint16_t PercentDone) {
  return Stepped(Owner, &TVORLEXDataSet::OnVerifyProgress, Step, PercentDone);
}
bool TVORLEXDataSet::RepairProgress(std::intptr_t Owner, const std::string& Step,
                                    std::uint16_t PercentDone) {
  return Stepped(Owner, &TVORLEXDataSet::OnRepairProgress, Step, PercentDone);
}
bool TVORLEXDataSet::UpgradeProgress(std::intptr_t Owner, const std::string& Step,
                                     std::uint16_t PercentDone) {
  return Stepped(Owner, &TVORLEXDataSet::OnUpgradeProgress, Step, PercentDone);
}
bool TVORLEXDataSet::VerifyLog(std::intptr_t Owner, const std::string& LogMessage) {
  return Log(Owner, &TVORLEXDataSet::OnVerifyLog, LogMessage);
}
bool TVORLEXDataSet::RepairLog(std::intptr_t Owner, const std::string& LogMessage) {
  return Log(Owner, &TVORLEXDataSet::OnRepairLog, LogMessage);
}
bool TVORLEXDataSet::UpgradeLog(std::intptr_t Owner, const std::string& LogMessage) {
  return Log(Owner, &TVORLEXDataSet::OnUpgradeLog, LogMessage);
}

// Unlike the progress callbacks, this one carries answers back: Continue and StopAsking are the
// engine's own variables, and the handler writes to them directly.
bool TVORLEXDataSet::DataLost(std::intptr_t Owner, std::uint8_t Cause,
                              const std::string& ContextInfo, bool& Continue, bool& StopAsking) {
  TVORLEXDataSet* DataSet = Self(Owner);
  // With no handler assigned, both references keep the values the engine passed in. Cause arrives
  // as a byte and is cast by number, so the numbering of TDataLossCause has to stay in step with
  // the engine's codes.
  if (DataSet->OnDataLost)
    DataSet->OnDataLost(DataSet, static_cast<TDataLossCause>(Cause), ContextInfo, Continue,
                        StopAsking);
  // True is returned even when the handler sets Continue to false; that decision travels only in
  // the reference.
  return true;
}

}  // namespace vorlex

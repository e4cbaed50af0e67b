/*
 * Passes a cursor's maintenance events on to the statement that runs the query. The Relay
 * functions register plain functions with the cursor together with the statement's address packed
 * into an integer. When the cursor calls back, the function unpacks the address and calls the
 * matching Do method of the statement. The statement must therefore stay alive as long as the
 * cursor may call.
 */
#include "engine/sql/definitions/statement_callbacks.h"

#include <cstdint>
#include <string>

#include "engine/cursor/core/data_cursor.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"

namespace vorlex {

namespace {

// Reverses UserDataOf; the integer must come from there, since the cast cannot check what it
// points to.
TStatementContext& StatementOf(std::intptr_t UserData) {
  return *reinterpret_cast<TStatementContext*>(UserData);
}

std::intptr_t UserDataOf(TDataQuery& Query) {
  return reinterpret_cast<std::intptr_t>(Query.GetStatement());
}

bool OnProgress(std::intptr_t UserData, std::uint16_t Percent) {
  StatementOf(UserData).DoProgress(Percent);
  return true;
}

bool OnSteppedProgress(std::intptr_t UserData, const std::string& Step, std::uint16_t Percent) {
  StatementOf(UserData).DoSteppedProgress(Step, Percent);
  return true;
}

bool OnLog(std::intptr_t UserData, const std::string& Text) {
  StatementOf(UserData).DoLog(Text);
  return true;
}

// The answers start as the cursor's question holds them (Continue true,
// StopAsking false) and keep their values where nobody changes them.
bool OnDataLost(std::intptr_t UserData, std::uint8_t Cause, const std::string& Context,
                bool& Continue, bool& StopAsking) {
  // The answers travel back through the two references, not through the return value.
  StatementOf(UserData).DoDataLost(static_cast<TDataLossCause>(Cause), Context, Continue,
                                   StopAsking);
  return true;
}

}  // namespace

void RelayProgress(TDataCursor& Cursor, TDataQuery& Query) {
  Cursor.SetProgressCallback(UserDataOf(Query), &OnProgress);
}

void RelaySteppedProgressAndLog(TDataCursor& Cursor, TDataQuery& Query) {
  Cursor.SetSteppedProgressCallback(UserDataOf(Query), &OnSteppedProgress);
  Cursor.SetLogCallback(UserDataOf(Query), &OnLog);
}

void RelayDataLost(TDataCursor& Cursor, TDataQuery& Query) {
  if (!Query.GetStatement()->HasDataLostCallback()) return;
  Cursor.SetDataLostCallback(UserDataOf(Query), &OnDataLost);
}

}  // namespace vorlex

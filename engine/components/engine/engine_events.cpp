// The callbacks the engine component registers on its engine object when it
// is made. They stand for the component's engine events; as long as no event
// is assigned each one answers as the engine expects without a handler: a
// write error is raised (action 0), and the server hooks leave every value
// as the engine passed it. The custom functions are the Functions
// collection's declarations.
//
// The trigger callback is not registered: without a trigger event it would
// only return, and a write skips its trigger steps when none is set.

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/engine/vorlex_functions.h"
#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

namespace {

// A failure (a declaration without engine types) stops the activation.
bool GetCustomFunctions(std::intptr_t Owner, std::uint16_t& Count,
                        TFunctionDefinition** Definitions, int DefinitionsHigh) {
  Count = 0;
  const auto* Component = reinterpret_cast<const TVORLEXEngine*>(Owner);
  Count = Component->Functions().GetNativeBuffer(Definitions, DefinitionsHigh);
  return true;
}

bool WriteError(std::intptr_t, std::uint8_t, TDataSession*, TDataDirectory*, TDataCursor*, int,
                char*, const std::exception&, std::uint8_t&) {
  return true;
}

bool ServerNotify(std::intptr_t) {
  return true;
}

bool ServerLogEvent(std::intptr_t, const TDataLogRecord&) {
  return true;
}

bool ServerLogCount(std::intptr_t, std::int32_t&) {
  return true;
}

bool ServerLogRecord(std::intptr_t, std::int32_t, TDataLogRecord&) {
  return true;
}

bool ServerConnect(std::intptr_t, bool, const std::string&, void*&) {
  return true;
}

bool ServerReconnect(std::intptr_t, bool, const std::string&, void*) {
  return true;
}

bool ServerLogin(std::intptr_t, const std::string&, void*) {
  return true;
}

bool ServerLogout(std::intptr_t, void*&) {
  return true;
}

bool ServerDisconnect(std::intptr_t, void*, const std::string&) {
  return true;
}

bool ServerScheduledEvent(std::intptr_t, const std::string&, bool&) {
  return true;
}

// The results arrive empty.
bool ServerProcedure(std::intptr_t, TDataSession*, const std::string&, const TParameterBlock&,
                     TParameterBlock&) {
  return true;
}

}  // namespace

void TVORLEXEngine::RegisterCallbacks() {
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  TDataEngine& E = *FEngine;
  E.SetGetCustomFunctionsCallback(Owner, GetCustomFunctions);
  E.SetErrorCallback(Owner, WriteError);
  E.SetServerStartCallback(Owner, ServerNotify);
  E.SetServerStopCallback(Owner, ServerNotify);
  E.SetServerLogEventCallback(Owner, ServerLogEvent);
  E.SetServerLogCountCallback(Owner, ServerLogCount);
  E.SetServerLogRecordCallback(Owner, ServerLogRecord);
  E.SetServerConnectCallback(Owner, ServerConnect);
  E.SetServerReconnectCallback(Owner, ServerReconnect);
  E.SetServerLoginCallback(Owner, ServerLogin);
  E.SetServerLogoutCallback(Owner, ServerLogout);
  E.SetServerDisconnectCallback(Owner, ServerDisconnect);
  E.SetServerScheduledEventCallback(Owner, ServerScheduledEvent);
  E.SetServerProcedureCallback(Owner, ServerProcedure);
}

}  // namespace vorlex

// The application callbacks that the engine calls: every callback is an owner
// value (pointer-sized, handed back as the first argument) and a function.
// Their boolean results are not used by the engine.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "engine/foundation/crypto/crypto_callbacks.h"
#include "engine/foundation/textindex/text_index_callbacks.h"

namespace vorlex {

class TDataSession;
class TDataDirectory;
class TDataCursor;
struct TFieldDefinition;
struct TFunctionDefinition;
class TParameterBlock;
struct TDataLogRecord;

// Custom functions: evaluation and the supply of declarations.
using pFunctionCallback = bool (*)(std::intptr_t Owner, const std::string& Name,
                                   std::uint16_t ArgumentCount,
                                   const TFieldDefinition* const* Arguments, int ArgumentsHigh,
                                   char* ArgumentRecord, std::uint8_t ResultType, int& ResultSize,
                                   char*& Result);
using pGetFunctionsCallback = bool (*)(std::intptr_t Owner, std::uint16_t& Count,
                                       TFunctionDefinition** Definitions, int DefinitionsHigh);

// Triggers (kind 0-5) and write errors (operation 0 insert, 1 update,
// 3 delete; action 0 raise, 1 abort, 2 retry).
using pTriggerCallback = bool (*)(std::intptr_t Owner, std::uint8_t Kind, TDataSession* Session,
                                  TDataDirectory* Database, TDataCursor* Cursor, int Size,
                                  char* Buffer, char* Record);
using pErrorCallback = bool (*)(std::intptr_t Owner, std::uint8_t Operation, TDataSession* Session,
                                TDataDirectory* Database, TDataCursor* Cursor, int Size,
                                char* Buffer, const std::exception& E, std::uint8_t& Action);

// Hooks of a server engine to its host. A user object is any value of the
// host's that the server keeps with a session and hands back.
using pServerNotifyCallback = bool (*)(std::intptr_t Owner);
using pServerLogEventCallback = bool (*)(std::intptr_t Owner, const TDataLogRecord& LogRecord);
using pServerLogCountCallback = bool (*)(std::intptr_t Owner, std::int32_t& Count);
using pServerLogRecordCallback = bool (*)(std::intptr_t Owner, std::int32_t Number,
                                          TDataLogRecord& LogRecord);
using pServerConnectCallback = bool (*)(std::intptr_t Owner, bool Encrypted,
                                        const std::string& ClientAddress, void*& UserObject);
using pServerReconnectCallback = bool (*)(std::intptr_t Owner, bool Encrypted,
                                          const std::string& ClientAddress, void* UserObject);
using pServerLoginCallback = bool (*)(std::intptr_t Owner, const std::string& UserName,
                                      void* UserObject);
using pServerLogoutCallback = bool (*)(std::intptr_t Owner, void*& UserObject);
using pServerDisconnectCallback = bool (*)(std::intptr_t Owner, void* UserObject,
                                           const std::string& LastClientAddress);
using pServerScheduledEventCallback = bool (*)(std::intptr_t Owner, const std::string& EventName,
                                               bool& Completed);
// Results arrives empty; the hook fills it (parameter_block.h).
using pServerProcedureCallback = bool (*)(std::intptr_t Owner, TDataSession* Session,
                                          const std::string& ProcedureName,
                                          const TParameterBlock& Params, TParameterBlock& Results);

// One callback as the application registered it: the owner value handed back
// as the first argument, and the function; a null function disables it.
template <typename TFunction>
struct TCallbackSlot {
  std::intptr_t Owner = 0;
  TFunction Callback = nullptr;

  bool Assigned() const { return Callback != nullptr; }
};

// The engine's application callbacks (the cipher, compression and full-text
// ones live with their modules).
struct TEngineCallbacks {
  TCallbackSlot<pFunctionCallback> CustomFunction;
  TCallbackSlot<pGetFunctionsCallback> GetCustomFunctions;
  TCallbackSlot<pTriggerCallback> Trigger;
  TCallbackSlot<pErrorCallback> Error;
  TCallbackSlot<pServerNotifyCallback> ServerStart;
  TCallbackSlot<pServerNotifyCallback> ServerStop;
  TCallbackSlot<pServerLogEventCallback> ServerLogEvent;
  TCallbackSlot<pServerLogCountCallback> ServerLogCount;
  TCallbackSlot<pServerLogRecordCallback> ServerLogRecord;
  TCallbackSlot<pServerConnectCallback> ServerConnect;
  TCallbackSlot<pServerReconnectCallback> ServerReconnect;
  TCallbackSlot<pServerLoginCallback> ServerLogin;
  TCallbackSlot<pServerLogoutCallback> ServerLogout;
  TCallbackSlot<pServerDisconnectCallback> ServerDisconnect;
  TCallbackSlot<pServerScheduledEventCallback> ServerScheduledEvent;
  TCallbackSlot<pServerProcedureCallback> ServerProcedure;
};

}  // namespace vorlex

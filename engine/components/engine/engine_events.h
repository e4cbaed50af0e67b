// The event types of the engine component: the replaceable cipher,
// compression and full-text hooks, the host's custom functions, triggers
// and write errors of table operations, and the database server's hooks.
// The sender is always the engine component.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "engine/foundation/engine/data_log_record.h"
#include "platform/data/variant.h"

namespace vorlex {

class TVORLEXEngine;
class TVORLEXSession;
class TVORLEXDatabase;
class TVORLEXRecord;
class TVORLEXParams;
// The library's answer of an error handler (fail, abort, retry).
enum TDataAction : std::uint8_t;

// A copy of one server log record.
using TLogRecord = TDataLogRecord;

using TCryptoInitEvent = std::function<void(TVORLEXEngine* Sender, const void* Key, int KeyLen,
                                            void*& OutData, int& OutDataBytes)>;
// Data is the cipher context, BlockBuffer one 8-byte block changed in place.
using TEncryptBlockEvent =
    std::function<void(TVORLEXEngine* Sender, void* Data, void* BlockBuffer)>;
using TDecryptBlockEvent = TEncryptBlockEvent;
using TCryptoResetEvent = std::function<void(TVORLEXEngine* Sender, void* Data)>;
// OutBuffer is allocated with AllocMem; the engine frees it.
using TCompressEvent = std::function<void(TVORLEXEngine* Sender, const void* InBuffer, int InBytes,
                                          std::uint8_t Level, void*& OutBuffer, int& OutBytes)>;
using TDecompressEvent = std::function<void(TVORLEXEngine* Sender, const void* InBuffer,
                                            int InBytes, void*& OutBuffer, int& OutBytes)>;
using TTextIndexFilterEvent =
    std::function<void(TVORLEXEngine* Sender, const std::string& TableName,
                       const std::string& FieldName, std::string& TextToIndex)>;
using TTextIndexTokenFilterEvent = std::function<void(
    TVORLEXEngine* Sender, const std::string& TableName, const std::string& FieldName,
    const std::string& TextIndexToken, bool& Include)>;
using TCustomFunctionEvent =
    std::function<void(TVORLEXEngine* Sender, const std::string& FunctionName,
                       TVORLEXParams& FunctionParams, Variant& Result)>;
using TTriggerEvent = std::function<void(
    TVORLEXEngine* Sender, TVORLEXSession* TriggerSession, TVORLEXDatabase* TriggerDatabase,
    const std::string& TableName, TVORLEXRecord* CurrentRecord)>;
using TErrorEvent =
    std::function<void(TVORLEXEngine* Sender, TVORLEXSession* ErrorSession,
                       TVORLEXDatabase* ErrorDatabase, const std::string& TableName,
                       TVORLEXRecord* CurrentRecord, const std::exception& E, TDataAction& Action)>;
using TServerNotifyEvent = std::function<void(TVORLEXEngine* Sender)>;
using TServerLogEvent = std::function<void(TVORLEXEngine* Sender, const TLogRecord& LogRecord)>;
using TServerLogCountEvent = std::function<void(TVORLEXEngine* Sender, std::int32_t& LogCount)>;
using TServerLogRecordEvent =
    std::function<void(TVORLEXEngine* Sender, std::int32_t Number, TLogRecord& LogRecord)>;
using TServerConnectEvent = std::function<void(TVORLEXEngine* Sender, bool IsEncrypted,
                                               const std::string& ConnectAddress, void*& UserData)>;
using TServerReconnectEvent = std::function<void(
    TVORLEXEngine* Sender, bool IsEncrypted, const std::string& ConnectAddress, void* UserData)>;
using TServerLoginEvent =
    std::function<void(TVORLEXEngine* Sender, const std::string& UserName, void* UserData)>;
using TServerLogoutEvent = std::function<void(TVORLEXEngine* Sender, void*& UserData)>;
using TServerDisconnectEvent = std::function<void(TVORLEXEngine* Sender, void* UserData,
                                                  const std::string& LastConnectAddress)>;
using TServerScheduledEvent =
    std::function<void(TVORLEXEngine* Sender, const std::string& EventName, bool& Completed)>;
using TServerProcedureEvent = std::function<void(
    TVORLEXEngine* Sender, TVORLEXSession* ServerSession, const std::string& ProcedureName)>;

}  // namespace vorlex

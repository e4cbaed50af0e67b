// The callbacks the engine component registers on its engine object. They
// turn the engine's calls into the component's events; an unassigned event
// leaves every out and var value as the engine passed it, and every
// callback answers success. The hook callbacks (cipher, compression, text
// index, custom functions) are registered when their event is assigned and
// unregistered when it is cleared; the others once, when the component is
// made. The custom-function declarations are the Functions collection's.
// The trigger, write-error and server-procedure callbacks need the session
// and dataset components and are registered by the module that starts the
// components.

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/engine/vorlex_functions.h"
#include "engine/components/params/native_params.h"
#include "engine/components/params/vorlex_params.h"
#include "engine/expressions/values/convert_expression.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex {

namespace {

// Owner is the component's own address, cast to an integer when the callback was registered. The
// cast back is valid only for a TVORLEXEngine pointer, so registrations must pass this of exactly
// that class.
TVORLEXEngine* Component(std::intptr_t Owner) {
  return reinterpret_cast<TVORLEXEngine*>(Owner);
}

// A failure (a declaration without engine types) stops the activation.
bool GetCustomFunctions(std::intptr_t Owner, std::uint16_t& Count,
                        TFunctionDefinition** Definitions, int DefinitionsHigh) {
  // Count is cleared before the call so that an exception from GetNativeBuffer leaves zero
  // declarations rather than a stale number.
  Count = 0;
  Count = Component(Owner)->Functions().GetNativeBuffer(Definitions, DefinitionsHigh);
  return true;
}

bool CryptoInit(std::intptr_t Owner, const void* Key, int KeyLength, void*& Context,
                int& ContextSize) {
  TVORLEXEngine* Sender = Component(Owner);
  // The test is needed although the hook is registered only with a handler: the setter empties the
  // stored event before it unregisters the callback, and calling an empty std::function throws.
  if (Sender->GetOnCryptoInit())
    Sender->GetOnCryptoInit()(Sender, Key, KeyLength, Context, ContextSize);
  return true;
}

bool EncryptBlock(std::intptr_t Owner, void* Context, void* Block) {
  TVORLEXEngine* Sender = Component(Owner);
  // The handler changes the block in place through the pointer, so nothing is copied back
  // afterwards.
  if (Sender->GetOnEncryptBlock()) Sender->GetOnEncryptBlock()(Sender, Context, Block);
  return true;
}

bool DecryptBlock(std::intptr_t Owner, void* Context, void* Block) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->GetOnDecryptBlock()) Sender->GetOnDecryptBlock()(Sender, Context, Block);
  return true;
}

bool CryptoReset(std::intptr_t Owner, void* Context) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->GetOnCryptoReset()) Sender->GetOnCryptoReset()(Sender, Context);
  return true;
}

bool Compress(std::intptr_t Owner, const void* Source, int SourceSize, std::uint8_t Level,
              void*& Destination, int& DestinationSize) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->GetOnCompress()) {
    Sender->GetOnCompress()(Sender, Source, SourceSize, Level, Destination, DestinationSize);
  }
  return true;
}

bool Decompress(std::intptr_t Owner, const void* Source, int SourceSize, void*& Destination,
                int& DestinationSize) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->GetOnDecompress()) {
    Sender->GetOnDecompress()(Sender, Source, SourceSize, Destination, DestinationSize);
  }
  return true;
}

// Text is passed on by reference, so whatever the handler leaves in it is what the engine gets
// back.
bool TextIndexFilter(std::intptr_t Owner, const std::string& TableName,
                     const std::string& FieldName, std::string& Text) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->GetOnTextIndexFilter()) {
    Sender->GetOnTextIndexFilter()(Sender, TableName, FieldName, Text);
  }
  return true;
}

bool TextIndexTokenFilter(std::intptr_t Owner, const std::string& TableName,
                          const std::string& FieldName, const std::string& Word, bool& Include) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->GetOnTextIndexTokenFilter()) {
    // Include arrives with the engine's own decision and keeps it unless the handler assigns
    // another.
    Sender->GetOnTextIndexTokenFilter()(Sender, TableName, FieldName, Word, Include);
  }
  return true;
}

// Longest text a non-BLOB result holds: its buffer has room for that many
// characters and the terminating zero. Longer texts are cut.
constexpr std::size_t CustomResultBufferSize = 513;

template <typename T>
void Store(char* Dest, T Value) {
  // Copying bytes avoids any alignment demand on Dest and writes exactly sizeof(T) bytes. The type
  // is named at each call because it fixes the stored width, such as 2 bytes for a Boolean.
  std::memcpy(Dest, &Value, sizeof(T));
}

// Writes Result in its own form into the zero-filled Buffer; the form's
// type code and size, or type 0 for a Variant type without one.
std::uint8_t WriteResultForm(const Variant& Result, char* Buffer, std::uint16_t& Size) {
  switch (Result.VarType()) {
    case TVarType::varInteger:
      Store<std::int32_t>(Buffer, Result.AsInteger());
      Size = 4;
      return VORLEX_TYPE_INT32;
    case TVarType::varDouble:
      Store<double>(Buffer, Result.AsDouble());
      Size = 8;
      return VORLEX_TYPE_FLOAT;
    case TVarType::varCurrency: {
      TBCD Value;
      CurrToTBCD(Result.AsCurrency(), 4, Value);
      // Precision is set after CurrToTBCD, which fills Value, and before BCDToBytes, which writes
      // it out. In the other order the conversion could overwrite it.
      Value.Precision = BCDWritePrecision;
      BCDToBytes(Value, Buffer);
      Size = 34;
      return VORLEX_TYPE_BCD;
    }
    case TVarType::varDate:
      // The timestamp form is a double counting milliseconds, not the day count of a TDateTime:
      // half a day more in the Variant adds 43,200,000 here.
      Store<double>(Buffer, TimeStampToMSecs(DateTimeToTimeStamp(Result.AsDateTime())));
      Size = 8;
      return VORLEX_TYPE_TIMESTAMP;
    case TVarType::varBoolean:
      Store<std::uint16_t>(Buffer, Result.AsBoolean() ? 1 : 0);
      Size = 2;
      return VORLEX_TYPE_BOOL;
    case TVarType::varString: {
      const std::string Text = Result.AsString();
      // One byte is kept for the terminating zero, which the zero-filled buffer already supplies.
      // A 600-character text is cut to 512 characters with Size 513, while "hello" copies 5 and
      // gives Size 6.
      const std::size_t Length = std::min(Text.size(), CustomResultBufferSize - 1);
      std::memcpy(Buffer, Text.data(), Length);
      Size = static_cast<std::uint16_t>(Length + 1);
      return VORLEX_TYPE_ZSTRING;
    }
    default:
      // Size is left untouched here, so the caller must test the returned type before using it.
      return 0;
  }
}

// The handler's Result as the engine's value of ResultType: an allocated
// buffer (the evaluator frees it) and its size, or none for NULL.
void WriteCustomResult(const Variant& Value, std::uint8_t ResultType, int& ResultSize,
                       char*& Result) {
  // Both outputs are set to the NULL answer first, so each early return below means NULL without
  // further work.
  ResultSize = 0;
  Result = nullptr;
  if (Value.IsClear()) return;
  // A BLOB result bypasses the fixed buffer and the conversion, so its text is not cut. A Variant
  // that is not a string gives NULL for a BLOB result.
  if (ResultType == VORLEX_TYPE_BLOB) {
    if (Value.VarType() != TVarType::varString) return;
    const std::string Text = Value.AsString();
    // The extra byte is the terminating zero and is counted in ResultSize: 1000 characters give
    // 1001.
    Result = static_cast<char*>(AllocMem(Text.size() + 1));
    std::memcpy(Result, Text.data(), Text.size());
    ResultSize = static_cast<int>(Text.size() + 1);
    return;
  }
  // The conversion works in place, so this one buffer holds first the Variant's form and then the
  // engine's value of ResultType. Both have to fit in its 513 bytes.
  auto* Buffer = static_cast<char*>(AllocMem(CustomResultBufferSize));
  std::uint16_t FormSize = 0;
  const std::uint8_t Form = WriteResultForm(Value, Buffer, FormSize);
  const auto DestSize = static_cast<std::uint16_t>(GetDefaultDataSize(ResultType, 0));
  // Form is tested first so that ConvertExpression is not called with type 0. On either failure
  // the buffer is freed here, because Result is still null and the evaluator would never learn of
  // it.
  if (Form == 0 || !ConvertExpression(Form, FormSize, 4, ResultType, DestSize, 4, Buffer)) {
    DeAllocMem(Buffer);
    return;
  }
  // A text result is as long as its characters and the terminating zero.
  Buffer[CustomResultBufferSize - 1] = '\0';
  // strlen depends on the zero forced into the last byte just above. A text "hello" reports 6
  // whatever the buffer's size, and a zero inside a text ends it there; other types report their
  // default size.
  ResultSize = ResultType == VORLEX_TYPE_ZSTRING ? static_cast<int>(std::strlen(Buffer) + 1)
                                                 : static_cast<int>(DestSize);
  Result = Buffer;
}

bool CustomFunction(std::intptr_t Owner, const std::string& Name, std::uint16_t ArgumentCount,
                    const TFieldDefinition* const* Arguments, int /*ArgumentsHigh*/,
                    char* ArgumentRecord, std::uint8_t ResultType, int& ResultSize, char*& Result) {
  TVORLEXEngine* Sender = Component(Owner);
  // Without a handler ResultSize and Result are not written at all, unlike the NULL answer of
  // WriteCustomResult.
  if (!Sender->GetOnCustomFunction()) return true;
  // Arguments is an array of pointers while the parameter block takes one contiguous array, so the
  // definitions are copied. The vector must live until PutNativeBuffer has read it.
  std::vector<TFieldDefinition> Definitions;
  std::size_t BufferSize = 0;
  for (std::uint16_t N = 0; N < ArgumentCount; ++N) {
    Definitions.push_back(*Arguments[N]);
    // The record's size is not passed in, so it is taken from the argument that reaches furthest.
    // Offsets 0 and 5 with physical sizes 4 and 20 give 5 and 26, so BufferSize becomes 26; with
    // no arguments it stays 0.
    BufferSize = std::max<std::size_t>(BufferSize, static_cast<std::size_t>(Arguments[N]->Offset) +
                                                       Arguments[N]->PhysicalSize + 1);
  }
  TStatementParameters Block;
  Block.Count = ArgumentCount;
  Block.Definitions = Definitions.data();
  // The block only points at the engine's argument record and at the local definitions; it owns
  // neither.
  Block.Buffer = ArgumentRecord;
  Block.BufferSize = BufferSize;
  TVORLEXParams Params;
  PutNativeBuffer(Params, Block);
  // Starting from NULL means that a handler which does not know Name, or assigns nothing, yields a
  // NULL result. After the call only Value is read; changes to Params are not passed back.
  Variant Value = Variant::Null();
  Sender->GetOnCustomFunction()(Sender, Name, Params, Value);
  WriteCustomResult(Value, ResultType, ResultSize, Result);
  return true;
}

bool ServerStart(std::intptr_t Owner) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->OnServerStart) Sender->OnServerStart(Sender);
  return true;
}

bool ServerStop(std::intptr_t Owner) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->OnServerStop) Sender->OnServerStop(Sender);
  return true;
}

bool ServerLogEvent(std::intptr_t Owner, const TDataLogRecord& Record) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->OnServerLogEvent) {
    // The handler sees a copy that lives until it returns, so one that wants the record later has
    // to store its own.
    const TLogRecord Copy = Record;
    Sender->OnServerLogEvent(Sender, Copy);
  }
  return true;
}

bool ServerLogCount(std::intptr_t Owner, std::int32_t& Count) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->OnServerLogCount) Sender->OnServerLogCount(Sender, Count);
  return true;
}

bool ServerLogRecord(std::intptr_t Owner, std::int32_t Number, TDataLogRecord& Record) {
  TVORLEXEngine* Sender = Component(Owner);
  // TLogRecord is another name for TDataLogRecord, so the handler fills the engine's record
  // directly, with no copy as in ServerLogEvent.
  if (Sender->OnServerLogRecord) Sender->OnServerLogRecord(Sender, Number, Record);
  return true;
}

bool ServerConnect(std::intptr_t Owner, bool Encrypted, const std::string& Address,
                   void*& UserObject) {
  TVORLEXEngine* Sender = Component(Owner);
  // UserObject is a reference here, so the handler can attach its own object to the connection;
  // reconnect, login and disconnect receive the pointer by value and cannot replace it.
  if (Sender->OnServerConnect) Sender->OnServerConnect(Sender, Encrypted, Address, UserObject);
  return true;
}

bool ServerReconnect(std::intptr_t Owner, bool Encrypted, const std::string& Address,
                     void* UserObject) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->OnServerReconnect) Sender->OnServerReconnect(Sender, Encrypted, Address, UserObject);
  return true;
}

bool ServerLogin(std::intptr_t Owner, const std::string& UserName, void* UserObject) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->OnServerLogin) Sender->OnServerLogin(Sender, UserName, UserObject);
  return true;
}

bool ServerLogout(std::intptr_t Owner, void*& UserObject) {
  TVORLEXEngine* Sender = Component(Owner);
  // UserObject is a reference again, which lets a handler that releases its object also clear the
  // pointer.
  if (Sender->OnServerLogout) Sender->OnServerLogout(Sender, UserObject);
  return true;
}

bool ServerDisconnect(std::intptr_t Owner, void* UserObject, const std::string& LastAddress) {
  TVORLEXEngine* Sender = Component(Owner);
  if (Sender->OnServerDisconnect) Sender->OnServerDisconnect(Sender, UserObject, LastAddress);
  return true;
}

bool ServerScheduledEvent(std::intptr_t Owner, const std::string& EventName, bool& Completed) {
  TVORLEXEngine* Sender = Component(Owner);
  // Completed goes back to the engine as the handler leaves it.
  if (Sender->OnServerScheduledEvent) Sender->OnServerScheduledEvent(Sender, EventName, Completed);
  return true;
}

// The callback when the handler is assigned, none when it is cleared.
template <typename Callback, typename Event>
Callback When(const Event& Handler, Callback Function) {
  // Returning a null callback is how the setters below unregister a hook.
  return Handler ? Function : nullptr;
}

}  // namespace

void TVORLEXEngine::SetOnCryptoInit(TCryptoInitEvent Value) {
  // The event is stored first and the stored copy is tested, since Value has been moved from.
  // Replacing one handler with another registers the same callback again, which then finds the new
  // handler through the getter.
  FOnCryptoInit = std::move(Value);
  FEngine->SetCryptoInitCallback(reinterpret_cast<std::intptr_t>(this),
                                 When(FOnCryptoInit, CryptoInit));
}

void TVORLEXEngine::SetOnEncryptBlock(TEncryptBlockEvent Value) {
  FOnEncryptBlock = std::move(Value);
  FEngine->SetEncryptBlockCallback(reinterpret_cast<std::intptr_t>(this),
                                   When(FOnEncryptBlock, EncryptBlock));
}

void TVORLEXEngine::SetOnDecryptBlock(TDecryptBlockEvent Value) {
  FOnDecryptBlock = std::move(Value);
  FEngine->SetDecryptBlockCallback(reinterpret_cast<std::intptr_t>(this),
                                   When(FOnDecryptBlock, DecryptBlock));
}

void TVORLEXEngine::SetOnCryptoReset(TCryptoResetEvent Value) {
  FOnCryptoReset = std::move(Value);
  FEngine->SetCryptoResetCallback(reinterpret_cast<std::intptr_t>(this),
                                  When(FOnCryptoReset, CryptoReset));
}

void TVORLEXEngine::SetOnCompress(TCompressEvent Value) {
  FOnCompress = std::move(Value);
  // Compression and decompression are registered separately, so assigning this event leaves the
  // decompression hook as it was.
  FEngine->SetCompressCallback(reinterpret_cast<std::intptr_t>(this), When(FOnCompress, Compress));
}

void TVORLEXEngine::SetOnDecompress(TDecompressEvent Value) {
  FOnDecompress = std::move(Value);
  FEngine->SetDecompressCallback(reinterpret_cast<std::intptr_t>(this),
                                 When(FOnDecompress, Decompress));
}

void TVORLEXEngine::SetOnTextIndexFilter(TTextIndexFilterEvent Value) {
  FOnTextIndexFilter = std::move(Value);
  FEngine->SetTextIndexFilterCallback(reinterpret_cast<std::intptr_t>(this),
                                      When(FOnTextIndexFilter, TextIndexFilter));
}

void TVORLEXEngine::SetOnTextIndexTokenFilter(TTextIndexTokenFilterEvent Value) {
  FOnTextIndexTokenFilter = std::move(Value);
  FEngine->SetTextIndexTokenFilterCallback(reinterpret_cast<std::intptr_t>(this),
                                           When(FOnTextIndexTokenFilter, TextIndexTokenFilter));
}

void TVORLEXEngine::SetOnCustomFunction(TCustomFunctionEvent Value) {
  FOnCustomFunction = std::move(Value);
  // Only the calling of functions depends on this event. Their declarations come from
  // GetCustomFunctions, which stays registered even when no handler is assigned.
  FEngine->SetCustomFunctionCallback(reinterpret_cast<std::intptr_t>(this),
                                     When(FOnCustomFunction, CustomFunction));
}

// The constructor calls this once FEngine and FFunctions exist. The server events have no
// registering setter: their callbacks stay in place and test the event at each call, so assigning
// or clearing one takes effect at the next call.
void TVORLEXEngine::RegisterCallbacks() {
  const auto Owner = reinterpret_cast<std::intptr_t>(this);
  TDataEngine& E = *FEngine;
  E.SetGetCustomFunctionsCallback(Owner, GetCustomFunctions);
  E.SetServerStartCallback(Owner, ServerStart);
  E.SetServerStopCallback(Owner, ServerStop);
  E.SetServerLogEventCallback(Owner, ServerLogEvent);
  E.SetServerLogCountCallback(Owner, ServerLogCount);
  E.SetServerLogRecordCallback(Owner, ServerLogRecord);
  E.SetServerConnectCallback(Owner, ServerConnect);
  E.SetServerReconnectCallback(Owner, ServerReconnect);
  E.SetServerLoginCallback(Owner, ServerLogin);
  E.SetServerLogoutCallback(Owner, ServerLogout);
  E.SetServerDisconnectCallback(Owner, ServerDisconnect);
  E.SetServerScheduledEventCallback(Owner, ServerScheduledEvent);
}

}  // namespace vorlex

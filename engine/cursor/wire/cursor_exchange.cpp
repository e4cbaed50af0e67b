#include "engine/cursor/wire/cursor_exchange.h"

#include <cstring>
#include <exception>
#include <vector>

#include "engine/cursor/blobs/blob_field_value.h"
#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/errors/abort.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/session/data_session.h"
#include "engine/storage/table/data_table.h"
#include "engine/storage/table/static_table_info.h"

namespace vorlex {

namespace {

// Cursor callbacks (kinds 0 and 7 are the session's own).
constexpr std::uint16_t CallbackFilter = 1;
constexpr std::uint16_t CallbackProgress = 2;
constexpr std::uint16_t CallbackSteppedProgress = 4;
constexpr std::uint16_t CallbackLog = 5;
constexpr std::uint16_t CallbackDataLost = 6;
constexpr std::uint16_t CallbackCacheError = 8;
// The cached-update error handler's answer that ends the operation silently.
constexpr std::uint8_t CacheAnswerAbort = 1;

// Servers from this version send the retrying flag of a cached-update error.
constexpr std::int64_t CacheRetryVersion = 41900;
// Servers from this version send the table password in the static information.
constexpr std::int64_t TablePasswordVersion = 41600;
// Servers from this version send the error's position.
constexpr std::int64_t ErrorPositionVersion = 40900;

template <typename T>
T ExactValue(TDataCursor& Cursor, TCursorInfoSource& Source) {
  const std::uint8_t* Bytes = nullptr;
  if (Source.View(Bytes) != sizeof(T)) RaiseShortReply(Cursor);
  T Value;
  std::memcpy(&Value, Bytes, sizeof Value);
  return Value;
}

std::vector<std::uint8_t> ExactItem(TDataCursor& Cursor, TCursorInfoSource& Source,
                                    std::uint32_t Size) {
  const std::uint8_t* Bytes = nullptr;
  if (Source.View(Bytes) != Size) RaiseShortReply(Cursor);
  return {Bytes, Bytes + Size};
}

std::vector<std::uint8_t> AnyItem(TCursorInfoSource& Source) {
  const std::uint8_t* Bytes = nullptr;
  const std::uint32_t Length = Source.View(Bytes);
  return {Bytes, Bytes + Length};
}

}  // namespace

void RaiseShortReply(const TDataCursor& Cursor) {
  const TDataSession* Session = Cursor.GetDataSession();
  RaiseEngineError(VORLEX_UNCOMPRESS,
                   {.ServerAddress = Session != nullptr ? Session->GetRemoteLocation() : "",
                    .DatabaseName = Cursor.GetProperDataDirectoryName(),
                    .TableName = Cursor.GetProperTableName()});
}

void UnpackCursorInfo(TDataCursor& Cursor, TCursorInfoSource& Source) {
  TRemoteCursorState& Remote = Cursor.RemoteState();
  Remote.RecordNumber = ExactValue<std::int32_t>(Cursor, Source);
  Remote.PhysicalNumber = ExactValue<std::int32_t>(Cursor, Source);
  Remote.RecordCount = ExactValue<std::int32_t>(Cursor, Source);
  const auto SlotsUsed = ExactValue<std::int32_t>(Cursor, Source);
  const auto LastAutoIncID = ExactValue<std::int32_t>(Cursor, Source);
  const auto LastUpdated = ExactValue<double>(Cursor, Source);
  const auto TotalCount = ExactValue<std::int32_t>(Cursor, Source);
  if (TDataTable* Table = Cursor.GetTable())
    Table->UnpackVariableTableInfo(SlotsUsed, LastAutoIncID, LastUpdated, TotalCount);
  const std::uint8_t* Bookmark = nullptr;
  const std::uint32_t Length = Source.View(Bookmark);
  if (Length > MaxKeyBufferSize) RaiseShortReply(Cursor);
  Remote.Bookmark.assign(Bookmark, Bookmark + Length);
  const bool BOF = ExactValue<std::uint8_t>(Cursor, Source) != 0;
  const bool EOF_ = ExactValue<std::uint8_t>(Cursor, Source) != 0;
  Remote.OpenBOF = BOF;
  Remote.OpenEOF = EOF_;
  Cursor.Tree().SetCracks(BOF, EOF_);
}

namespace {

TStaticTableInfo ReadStaticTableInfo(TDataCursor& Cursor, TCursorInfoSource& Source) {
  TStaticTableInfo Info;
  Info.ReadOnly = ExactValue<std::uint8_t>(Cursor, Source) != 0;
  Info.FilesReadOnly = ExactValue<std::uint8_t>(Cursor, Source) != 0;
  Info.DataHeader = ExactItem(Cursor, Source, TableFileHeaderSize);
  const TDataHeader Data = ReadDataHeader(Info.DataHeader.data());
  const TDataSession* Session = Cursor.GetDataSession();
  if (Session != nullptr && Session->RemoteVersion >= TablePasswordVersion) {
    const std::vector<std::uint8_t> Password = AnyItem(Source);
    Info.Password = std::string(Password.begin(), Password.end());
  }
  // Counts from the peer bound the loops before anything is read for them.
  if (Data.FieldCount > MaxFieldCount) RaiseShortReply(Cursor);
  for (int Field = 0; Field < Data.FieldCount; ++Field)
    Info.Fields.push_back(ExactItem(Cursor, Source, FieldDefinitionSize));
  Info.IndexHeader = ExactItem(Cursor, Source, TableFileHeaderSize);
  const TIndexHeader Index = ReadIndexHeader(Info.IndexHeader.data());
  if (Index.SecondaryIndexCount > MaxSecondaryIndexes) RaiseShortReply(Cursor);
  for (int Slot = 0; Slot <= Index.SecondaryIndexCount; ++Slot)
    Info.Indexes.push_back(ExactItem(Cursor, Source, IndexDefinitionSize));
  Info.TextIndex = ExactItem(Cursor, Source, IndexDefinitionSize);
  Info.BlobHeader = ExactItem(Cursor, Source, TableFileHeaderSize);
  return Info;
}

}  // namespace

void UnpackStaticTableInfo(TDataCursor& Cursor, TCursorInfoSource& Source) {
  Cursor.GetTable()->UnpackStaticTableInfo(ReadStaticTableInfo(Cursor, Source));
}

void SkipStaticTableInfo(TDataCursor& Cursor, TCursorInfoSource& Source) {
  static_cast<void>(ReadStaticTableInfo(Cursor, Source));
}

// --- One exchange --------------------------------------------------------------

bool KeepsReadAhead(std::uint16_t Code) {
  switch (Code) {
    case REQUEST_FLUSHBUFFERS:
    case REQUEST_FLUSHOSBUFFERS:
    case REQUEST_UNLOCKTABLE:
    case REQUEST_UNLOCKRECORD:
    case REQUEST_LOCKSEMAPHORE:
    case REQUEST_UNLOCKSEMAPHORE:
    case REQUEST_GETDATAHEADER:
    case REQUEST_CALLBACKRESPONSE:
      return true;
    default:
      return Code >= 640 && Code <= 730 && Code % 10 == 0;
  }
}

TCursorExchange::TCursorExchange(TDataCursor& Cursor, std::uint16_t Code, TOptions Options)
    : FCursor(Cursor),
      FConnection(TRemoteConnection::Of(*Cursor.GetDataSession())),
      FContinue(Options.Continue) {
  if (!KeepsReadAhead(Code)) Cursor.RemoteState().LastRequestCode = Code;
  if (FContinue) return;
  FConnection.StartRemoteRequest();
  try {
    FConnection.CheckForConnection();
    FConnection.SetRequestCode(Code);
    FConnection.BeginPack();
    if (Code != REQUEST_CREATECURSOR)
      FConnection.PackValue<std::uint32_t>(Cursor.Identity().GetRemoteHandle());
  } catch (...) {
    FConnection.EndRemoteRequest();
    throw;
  }
}

TCursorExchange::~TCursorExchange() {
  if (!FContinue) FConnection.EndRemoteRequest();
}

void TCursorExchange::PackPosition() {
  const std::uint16_t Size = FCursor.GetBookmarkSize();
  std::vector<char> Bookmark(Size);
  FCursor.GetBookmark(Bookmark.data());
  FConnection.Pack(Bookmark.data(), Size);
  FConnection.PackValue<std::uint8_t>(FCursor.GetAtBOF() ? 1 : 0);
  FConnection.PackValue<std::uint8_t>(FCursor.GetAtEOF() ? 1 : 0);
}

void TCursorExchange::PackOtherPosition(TDataCursor& Other) {
  FConnection.PackValue<std::uint32_t>(Other.Identity().GetRemoteHandle());
  const std::uint16_t Size = Other.GetBookmarkSize();
  std::vector<char> Bookmark(Size);
  Other.GetBookmark(Bookmark.data());
  FConnection.Pack(Bookmark.data(), Size);
  FConnection.PackValue<std::uint8_t>(Other.GetAtBOF() ? 1 : 0);
  FConnection.PackValue<std::uint8_t>(Other.GetAtEOF() ? 1 : 0);
}

void TCursorExchange::Run(bool SaveReply) {
  if (!FContinue) {
    FConnection.EndPack();
    std::uint16_t Kind = 0;
    std::uint16_t Code = FConnection.SendReceive(Kind);
    while (Code == VORLEX_REMOTECALLBACK) {
      bool Served = false;
      try {
        Served = ServeCallback(Kind);
      } catch (...) {
        // A callback cut short leaves the server waiting for an answer or
        // sending the rest of its reply: the connection is out of step.
        FConnection.Disconnect();
        throw;
      }
      if (!Served) {
        // The server waits for an answer this cursor cannot give: the
        // connection is out of step.
        FConnection.Disconnect();
        RaiseEngineError(VORLEX_REMOTECALLBACKERR,
                         {.ServerAddress = FCursor.GetDataSession()->GetRemoteLocation(),
                          .DatabaseName = FCursor.GetProperDataDirectoryName(),
                          .TableName = FCursor.GetProperTableName()});
      }
      Code = FConnection.Receive(Kind);
    }
  }
  FReplied = true;
  if (SaveReply) {
    TFrameUnpacker& Reply = FConnection.GetReceiveBuffer();
    if (FConnection.GetResultCode() == 0 && Reply.Buffer().Size() > FrameKeptBufferSize) {
      // A reply the request's end would free anyway is taken whole: a large
      // read ahead costs one buffer, not a second one and a copy.
      const std::uint32_t Begin = Reply.ReadOffset();
      const std::uint32_t Size = Reply.RemainingReplySize();
      FCursor.RemoteState().AdoptReply(Reply.ReleaseBuffer(), Begin, Size);
    } else {
      // An error reply stays readable for its exception.
      FCursor.RemoteState().SaveReply(Reply.RemainingReply(), Reply.RemainingReplySize());
    }
  }
  if (FHandlerFailure) std::rethrow_exception(FHandlerFailure);
  // The server's failure after this cursor answered "abort" is the silent
  // abort the handler chose, as it is for a local cursor.
  if (FAbortAnswered && FConnection.GetResultCode() != 0) throw EAbort();
  FConnection.CheckForException();
}

bool TCursorExchange::NextIsStaticTableInfo() const {
  const TFrameUnpacker& Reply = FConnection.GetReceiveBuffer();
  std::uint32_t Length = 0;
  if (Reply.RemainingReplySize() < sizeof Length) return false;
  std::memcpy(&Length, Reply.RemainingReply(), sizeof Length);
  return Length == 1;
}

void TCursorExchange::UnpackExact(void* Destination, std::uint32_t Size) {
  if (FConnection.Unpack(Destination, Size) != Size) RaiseShortReply(FCursor);
}

void TCursorExchange::SkipExact(std::uint32_t Size) {
  if (FConnection.SkipUnpack() != Size) RaiseShortReply(FCursor);
}

void TCursorExchange::DropServerBlobHandles(std::uint8_t* Image) const {
  // A value open on the server stands in its field as the server's handle,
  // which means nothing here (or another of this cursor's own values): the
  // question carries no BLOB value, so the field shows none.
  const std::uint16_t Count = FCursor.GetFieldCount();
  for (std::uint16_t FieldNo = 1; FieldNo <= Count; ++FieldNo) {
    const TFieldDefinition* Field = FCursor.GetFieldDefinition(FieldNo);
    if (Field == nullptr || Field->DataType != VORLEX_TYPE_BLOB || Field->Calculated != 0) continue;
    if (static_cast<std::size_t>(Field->Offset) + 1 + 2 * sizeof(std::int32_t) >
        FCursor.GetRecordSize())
      continue;
    if (GetImageInt32(Image, BlobValueOffset(*Field)) >= 0) continue;
    Image[Field->Offset] = 0;
    PutImageInt32(Image, BlobValueOffset(*Field), 0);
    PutImageInt32(Image, BlobValueOffset(*Field) + BlobSignatureOffset, 0);
  }
}

bool TCursorExchange::ServeCallback(std::uint16_t Kind) {
  TFrameUnpacker& Reply = FConnection.GetReceiveBuffer();
  switch (Kind) {
    case CallbackFilter: {
      const TFilter* Filter = FCursor.Filters().FirstCallbackFilter();
      bool Accepted = false;
      if (Filter != nullptr) {
        const std::uint8_t* Record = nullptr;
        const std::uint32_t Size = Reply.UnpackView(Record);
        const auto Value = Reply.UnpackValue<std::int32_t>();
        Accepted = Filter->GetCallback()(Filter->GetCallbackData(),
                                         static_cast<std::uint16_t>(Size), Record, Value);
      }
      FConnection.AnswerCallback(Accepted ? 1 : 0);
      return true;
    }
    case CallbackProgress:
      FCursor.DoProgress(Reply.UnpackValue<std::uint16_t>());
      return true;
    case CallbackSteppedProgress: {
      const std::string Text = Reply.UnpackText();
      FCursor.DoSteppedProgress(Text, Reply.UnpackValue<std::uint16_t>());
      return true;
    }
    case CallbackLog:
      FCursor.DoLog(Reply.UnpackText());
      return true;
    case CallbackDataLost: {
      const auto Cause = Reply.UnpackValue<std::uint8_t>();
      const std::string Context = Reply.UnpackText();
      bool Continue = Reply.UnpackValue<std::uint8_t>() != 0;
      bool StopAsking = Reply.UnpackValue<std::uint8_t>() != 0;
      FCursor.DoDataLost(Cause, Context, Continue, StopAsking);
      FConnection.AnswerCallback({Continue ? std::uint8_t{1} : std::uint8_t{0},
                                  StopAsking ? std::uint8_t{1} : std::uint8_t{0}});
      return true;
    }
    case CallbackCacheError: {
      const std::uint16_t Size = FCursor.GetRecordSize();
      // The two images live for this question: the handler is shown them
      // and its answer alone goes back.
      std::vector<std::uint8_t> Record(Size), Current(Size);
      UnpackExact(Record.data(), Size);
      UnpackExact(Current.data(), Size);
      DropServerBlobHandles(Record.data());
      DropServerBlobHandles(Current.data());
      const auto RecordNumber = Reply.UnpackValue<std::int32_t>();
      const auto Cause = Reply.UnpackValue<std::uint8_t>();
      const std::int64_t Version = FCursor.GetDataSession()->RemoteVersion;
      const bool Retrying =
          Version >= CacheRetryVersion ? Reply.UnpackValue<std::uint8_t>() != 0 : false;
      // The failure: its contexts as an error reply carries them, then its
      // code, which servers that do not send it leave as the callback's.
      TErrorContext Context{.ServerAddress = FCursor.GetDataSession()->GetRemoteLocation()};
      for (std::string* Text :
           {&Context.UserName, &Context.DatabaseName, &Context.TableName, &Context.FieldName,
            &Context.IndexName, &Context.Message, &Context.ProcedureName, &Context.EventName})
        *Text = Reply.UnpackText();
      if (Version >= ErrorPositionVersion) {
        Context.Line = Reply.UnpackValue<std::int32_t>();
        Context.Column = Reply.UnpackValue<std::int32_t>();
      }
      std::uint16_t Code = VORLEX_REMOTECALLBACK;
      if (Reply.RemainingReplySize() > 0) {
        const auto Sent = Reply.UnpackValue<std::uint16_t>();
        if (Sent != 0) Code = Sent;
      }
      std::uint8_t Action = 0;
      try {
        RaiseEngineError(Code, Context);
      } catch (const std::exception& Failure) {
        try {
          FCursor.CacheState().CacheError(RecordNumber, Record.data(), Current.data(), Failure,
                                          Cause, Retrying, Action);
        } catch (...) {
          // A handler that fails ends a local apply with its failure: the
          // server is told to stop, and the failure is raised once it has
          // answered the request.
          FHandlerFailure = std::current_exception();
          Action = CacheAnswerAbort;
        }
      }
      // What the handler wrote into the record stays here: BLOB values it
      // opened in it go with the image.
      try {
        FCursor.FreeRecordBlobs(Record.data(), TBlobFieldList::Logical);
      } catch (...) {
        // The cursor's other BLOBs go with it at the latest.
      }
      if (Action == CacheAnswerAbort) FAbortAnswered = true;
      FConnection.AnswerCallback(Action);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorlex

/*
 * Carries table streams and text file imports and exports between a remote cursor and its server.
 * Saving brings a whole stream back as a vector, loading sends one from the caller's buffer, and
 * both text file operations share one request layout that differs only in its code. What the
 * server's version or the width of a count cannot carry is refused before an exchange is built.
 * Each request packs the cursor's position first, and each reply ends with the cursor info, which
 * is unpacked last.
 */
#include "engine/cursor/wire/stream_wire.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/remote/remote_streams.h"
#include "engine/cursor/streams/stream_format.h"
#include "engine/cursor/streams/table_streams.h"
#include "engine/cursor/textio/text_import_export.h"
#include "engine/cursor/wire/cursor_exchange.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/foundation/errors/request_codes.h"
#include "engine/storage/datafile/field_definition.h"
#include "engine/storage/session/data_session.h"

namespace vorlex {

namespace {

// Servers from this version read the stream mode and the cached-update
// errors byte.
constexpr std::int64_t StreamModeVersion = 41700;

// Raises the error with the server, database and table of the cursor. It never returns, so callers
// rely on it to end their checks without a return of their own.
[[noreturn]] void Refuse(TDataCursor& Cursor, std::uint16_t Code) {
  RaiseEngineError(Code, {.ServerAddress = Cursor.GetDataSession()->GetRemoteLocation(),
                          .DatabaseName = Cursor.GetProperDataDirectoryName(),
                          .TableName = Cursor.GetProperTableName()});
}

bool TakesStreamMode(TDataCursor& Cursor) {
  return Cursor.GetDataSession()->RemoteVersion >= StreamModeVersion;
}

class TRemoteStreamWire final : public TRemoteStreamRequests {
 public:
  std::vector<std::uint8_t> SaveToStream(TDataCursor& Cursor, TStreamMode Mode,
                                         bool WantsProgress) override {
    CheckModeReaches(Cursor, Mode);
    TCursorExchange X(Cursor, REQUEST_SAVETOSTREAM);
    X.PackPosition();
    if (TakesStreamMode(Cursor)) X.PackValue<std::uint8_t>(static_cast<std::uint8_t>(Mode));
    X.PackValue<std::uint8_t>(WantsProgress ? 1 : 0);
    X.Run();
    const auto Size = X.UnpackValue<std::int32_t>();
    const std::uint8_t* Bytes = nullptr;
    // The sign is tested first because a size of -1 would turn into 4294967295 in the unsigned
    // comparison. After this test the announced size and the length of the item agree, so the copy
    // below stays within the bytes received.
    if (Size < 0 ||
        X.Connection().GetReceiveBuffer().UnpackView(Bytes) != static_cast<std::uint32_t>(Size))
      Refuse(Cursor, VORLEX_UNCOMPRESS);
    // The view is copied into a vector of its own, so the result does not depend on the receive
    // buffer once the exchange is gone.
    std::vector<std::uint8_t> Stream(Bytes, Bytes + Size);
    X.UnpackCursorInfo();
    return Stream;
  }

  void LoadFromStream(TDataCursor& Cursor, const std::uint8_t* Buffer, std::size_t Size,
                      TStreamMode Mode, const TRemoteStreamLoad& Load) override {
    CheckModeReaches(Cursor, Mode);
    // A null buffer counts as an empty stream, whatever size came with it.
    if (Buffer == nullptr) Size = 0;
    // The size travels as a signed 32-bit value: 2147483647 still fits, while one byte more would
    // arrive as a negative number.
    if (Size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      Refuse(Cursor, VORLEX_REMOTEINVREQUEST);
    TCursorExchange X(Cursor, REQUEST_LOADFROMSTREAM);
    X.PackPosition();
    X.PackValue<std::int32_t>(static_cast<std::int32_t>(Size));
    X.Pack(Buffer, static_cast<std::uint32_t>(Size));
    const bool Modern = TakesStreamMode(Cursor);
    // Both sides of the progress byte depend on the version: a server at 41700 reads mode,
    // progress and cache errors, an older one the progress byte alone.
    if (Modern) X.PackValue<std::uint8_t>(static_cast<std::uint8_t>(Mode));
    X.PackValue<std::uint8_t>(Load.WantsProgress ? 1 : 0);
    if (Modern) X.PackValue<std::uint8_t>(Load.WantsCacheErrors ? 1 : 0);
    X.Run();
    X.UnpackCursorInfo();
  }

  void ImportTable(TDataCursor& Cursor, const std::string& FileName,
                   const TTextFileOptions& Options) override {
    TextFileRequest(Cursor, REQUEST_IMPORTTABLE, FileName, Options);
  }

  void ExportTable(TDataCursor& Cursor, const std::string& FileName,
                   const TTextFileOptions& Options) override {
    TextFileRequest(Cursor, REQUEST_EXPORTTABLE, FileName, Options);
  }

 private:
  // A server that reads no mode byte only knows plain streams: another
  // mode would be taken as a plain one there.
  static void CheckModeReaches(TDataCursor& Cursor, TStreamMode Mode) {
    // A plain stream passes for every version, since leaving the mode byte out loses nothing.
    if (Mode != TStreamMode::Plain && !TakesStreamMode(Cursor))
      Refuse(Cursor, VORLEX_REMOTEINVREQUEST);
  }

  // The columns as field definitions: the cursor's field of each name (the
  // server matches them by name), an empty definition for a skipped column.
  static void TextFileRequest(TDataCursor& Cursor, std::uint16_t Code, const std::string& FileName,
                              const TTextFileOptions& Options) {
    std::vector<TFieldDefinitionImage> Columns(Options.FieldNames.size());
    for (std::size_t i = 0; i < Options.FieldNames.size(); ++i) {
      // Blank lives only for one pass of the loop, which is enough because the definition is
      // written into the column's image before the pass ends.
      TFieldDefinition Blank;
      const TFieldDefinition* Field = &Blank;
      if (!Options.FieldNames[i].empty())
        Field = Cursor.GetFieldDefinitionByName(Options.FieldNames[i]);
      WriteFieldDefinition(*Field, Columns[i].data());
    }
    // The count is sent in 16 bits, so 65535 columns are the limit; 65536 would go out as a count
    // of 0 with all the definitions still behind it.
    if (Columns.size() > std::numeric_limits<std::uint16_t>::max())
      Refuse(Cursor, VORLEX_REMOTEINVREQUEST);
    TCursorExchange X(Cursor, Code);
    X.PackPosition();
    X.PackText(FileName);
    X.PackValue<std::uint8_t>(static_cast<std::uint8_t>(Options.Delimiter));
    X.PackValue<std::uint16_t>(static_cast<std::uint16_t>(Columns.size()));
    for (const TFieldDefinitionImage& Column : Columns) X.Pack(Column.data(), Column.size());
    X.PackText(Options.DateFormat);
    X.PackText(Options.TimeFormat);
    X.PackValue<std::uint8_t>(static_cast<std::uint8_t>(Options.DecimalSeparator));
    X.PackValue<std::uint8_t>(Options.Headers ? 1 : 0);
    X.PackValue<std::uint8_t>(Options.WantsProgress ? 1 : 0);
    X.Run();
    X.UnpackCursorInfo();
  }
};

}  // namespace

void InstallRemoteStreamWire() {
  static TRemoteStreamWire Wire;
  InstallRemoteStreamRequests(&Wire);
}

}  // namespace vorlex

/*
 * Reads a table's header from its closed data file, recognises its format, and finds the matching
 * password among those the session holds. A local read goes from the raw image to the version
 * byte, then to one of two decoders, and for an encrypted table on to a loop over the password
 * lookup. ClosedTableDataHeader chooses between this and a request to the server. Password is
 * purely an output: it is cleared at the start, and a local read fills it only once a match is
 * found.
 */
#include "engine/cursor/tableheaders/closed_data_header.h"

#include <array>

#include "engine/cursor/remote/remote_tables.h"
#include "engine/cursor/tableheaders/legacy_data_header.h"
#include "engine/foundation/crypto/data_password.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/database/data_directory.h"
#include "engine/storage/datafile/table_file_header.h"

namespace vorlex {

namespace {

using THeaderImage = std::array<std::uint8_t, TableFileHeaderSize>;

// Reads the image inside the file object's section; false when the file
// is shorter than a header. A file that cannot be opened (missing, held by
// another process) is told of the table the user named, with the cause.
bool ReadHeaderImage(TEngineFile& File, THeaderImage& Image, const TErrorContext& Context) {
  try {
    File.OpenFile();
  } catch (const EVORLEXEngineError& Failure) {
    // The failure's code is kept, while its context is replaced by the database and table names.
    RaiseEngineError(Failure.ErrorCode, Context);
  }
  int Read = 0;
  // The section is held just for the seek and the read; the catch below releases it and closes the
  // file before passing the failure on.
  File.LockFile();
  try {
    File.Seek(0, 0);
    Read = File.Read(Image.data(), static_cast<int>(Image.size()), true);
  } catch (...) {
    File.UnlockFile();
    File.CloseFile();
    throw;
  }
  File.UnlockFile();
  File.CloseFile();
  return Read == static_cast<int>(Image.size());
}

}  // namespace

TDataHeader ReadClosedDataHeader(const TCursorIdentity& Identity, std::string& Password) {
  Password.clear();
  TDataDirectory& Directory = *Identity.GetDirectory();
  const TErrorContext Context{.DatabaseName = Identity.GetProperDataDirectoryName(),
                              .TableName = Identity.GetProperTableName()};
  // The name must stay inside the database's directory.
  Directory.CheckTableName(Identity.GetTableName());
  const TDataEngine& Engine = DataEngine();
  TEngineFile File;
  File.FileName = Directory.GetDataDirectoryPath() + Identity.GetTableName() +
                  (Identity.Flags().IsTemporary ? Engine.FileSettings().TableDataTempExtension
                                                : Engine.FileSettings().TableDataExtension);
  File.InMemory = Directory.GetInMemory();
  File.ReadOnly = true;
  THeaderImage Image{};
  if (!ReadHeaderImage(File, Image, Context)) RaiseEngineError(VORLEX_BADSIGNATURE, Context);

  const std::uint8_t Version = Image[TableFileVersionOffset];
  // The version byte decides which layout the rest of the image has, so it is judged before
  // anything else is decoded.
  if (!TDataEngine::ValidVersion(Version)) RaiseEngineError(VORLEX_BADSIGNATURE, Context);
  TDataHeader Header;
  std::string LegacyPassword;
  const bool Legacy = IsLegacyVersion(Version);
  if (Legacy) {
    // The converter copies the engine's digest into the header, so the identity comparison belongs
    // to the other branch alone.
    TLegacyDataHeader Converted =
        ConvertLegacyDataHeader(Image.data(), Engine.FileSettings().SignatureDigest);
    Header = std::move(Converted.Header);
    LegacyPassword = std::move(Converted.Password);
  } else {
    Header = ReadDataHeader(Image.data());
    if (CheckTableFileIdentity(Header.VersionNum, Header.SignatureDigest,
                               Engine.FileSettings().SignatureDigest) != VORLEX_NONE)
      RaiseEngineError(VORLEX_BADSIGNATURE, Context);
  }
  if (Header.Encrypted == 0) return Header;

  // The session must hold the password; its callback may supply it.
  for (;;) {
    // An older header yields the password text itself, a current one just a digest, hence the two
    // lookups. When no match is found the callback is asked and the search starts again, so an
    // answer that does not match leads to another question until AskForPassword returns false.
    if (Legacy) {
      if (Directory.GetDataPassword(LegacyPassword) != nullptr) {
        Password = LegacyPassword;
        return Header;
      }
    } else if (const TDataPassword* Known = Directory.CheckForDigest(Header.PasswordDigest)) {
      Password = Known->Password;
      return Header;
    }
    if (!Directory.AskForPassword()) RaiseEngineError(VORLEX_NOTSUFFTABLERIGHTS, Context);
  }
}

TDataHeader ClosedTableDataHeader(const TCursorIdentity& Identity, std::string& Password) {
  if (!Identity.GetIsRemote()) return ReadClosedDataHeader(Identity, Password);
  Password.clear();
  TDataHeader Header;
  RemoteTableRequests(Identity).GetDataHeader(*Identity.GetOwner(), Header, Password);
  return Header;
}

}  // namespace vorlex

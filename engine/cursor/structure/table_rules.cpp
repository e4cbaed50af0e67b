/*
 * Runs the cheap checks on settings and counts first, then hands the definitions to the field
 * rules and the index rules. A failed check raises at once, so later steps can rely on the earlier
 * ones.
 */
#include "engine/cursor/structure/table_rules.h"

#include "engine/cursor/structure/index_rules.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/os_locale_id.h"
#include "engine/storage/datafile/ansi_text.h"
#include "engine/storage/datafile/data_header.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

namespace {

constexpr std::size_t MaxPasswordLength = 128;
constexpr std::int32_t MinBlobBlockSize = 64;
constexpr std::int32_t MaxBlobBlockSize = 65536;

}  // namespace

void VerifyStructureInformation(const TTableErrorNames& Names, const TTableSettings& Settings,
                                TFieldList Fields, std::uint8_t IndexCount, TIndexSlots Indexes,
                                TCalculatedFields Calculated) {
  if (Settings.Encrypted) {
    // Only this local copy is trimmed, so a password made of blanks alone counts as empty and
    // Settings stays as given.
    const std::string Password = TrimBlanks(Settings.Password);
    if (Password.empty() || Password.size() > MaxPasswordLength)
      RaiseStructureError(VORLEX_INVALIDPASSWORD, Names);
  }
  if (Settings.LocaleID != 0 && !OSValidLocale(static_cast<std::uint32_t>(Settings.LocaleID)))
    RaiseStructureError(VORLEX_CANNOTLOADLDDRV, Names);
  if (Fields.empty() || Fields.size() > static_cast<std::size_t>(MaxFieldCount))
    RaiseStructureError(VORLEX_FLDLIMIT, Names);
  if (Settings.IndexPageSize < MinIndexPageSize || Settings.IndexPageSize > MaxIndexPageSize)
    RaiseStructureError(VORLEX_INDEXLIMIT, Names);
  if (IndexCount > MaxSecondaryIndexes) RaiseStructureError(VORLEX_INDEXLIMIT, Names);
  if (Settings.BlobBlockSize < MinBlobBlockSize || Settings.BlobBlockSize > MaxBlobBlockSize)
    RaiseStructureError(VORLEX_BLOBLIMIT, Names);
  // Fields go first because the index rules sum their key sizes from the stored field sizes, which
  // this step must have checked.
  VerifyFieldInformation(Names, TFieldOffsets::Set, Fields, Calculated);
  VerifyIndexInformation(Names, Settings.IndexPageSize, Fields, IndexCount, Indexes);
}

}  // namespace vorlex

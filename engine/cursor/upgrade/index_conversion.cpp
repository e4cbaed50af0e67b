// The index file of an older table in the current layout: the header and
// the definitions (every B-tree is rebuilt by the repair that ends an
// upgrade), and in version 5 the full-text data pages.
#include <algorithm>
#include <set>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/repair/stepped_progress.h"
#include "engine/cursor/upgrade/file_conversions.h"
#include "engine/cursor/upgrade/legacy_layouts.h"
#include "engine/cursor/upgrade/upgrade_file.h"
#include "engine/cursor/upgrade/upgrade_lines.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/raise.h"
#include "engine/storage/datafile/byte_image.h"
#include "engine/storage/indexfile/index_header.h"
#include "engine/storage/indexfile/page_format.h"

namespace vorlex {

namespace {

// Reads one definition from an image that is already unscrambled. The layout supplies the
// positions that differ between versions, and the name length and field count are capped at what
// the old format has room for.
TIndexDefinition ReadOldIndex(const TLegacyIndexLayout& Layout, const std::uint8_t* Image) {
  TIndexDefinition D;
  const int NameLength = std::min<int>(Image[0], LegacyIndexNameLength);
  D.Name.assign(reinterpret_cast<const char*>(Image + 1), static_cast<std::size_t>(NameLength));
  // The key size takes one byte or two, depending on the version.
  D.KeySize = Layout.KeySizeBytes == 1 ? Image[LegacyIndexKeySizeOffset]
                                       : GetImageUInt16(Image, LegacyIndexKeySizeOffset);
  D.Descending = Image[Layout.Descending];
  D.CaseInsensitive = Image[Layout.CaseInsensitive];
  D.Unique = Image[Layout.Unique];
  D.Compression = Layout.Compression >= 0 ? Image[Layout.Compression] : 0;
  D.FieldCount = std::min<std::uint8_t>(Image[Layout.FieldCount], LegacyIndexFieldCount);
  // Copies the whole array of field numbers, including entries past FieldCount.
  for (int i = 0; i < LegacyIndexFieldCount; ++i)
    D.FieldNumbers[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
        GetImageUInt16(Image, static_cast<std::size_t>(Layout.FieldNumbers) + 2u * i));
  // The old format has one direction for the whole index, so it is repeated for each field in use:
  // a descending index on 3 fields sets the first 3 entries.
  for (int i = 0; i < D.FieldCount; ++i)
    D.DescendingFields[static_cast<std::size_t>(i)] = D.Descending;
  return D;
}

// Builds the front from plain values on each call, so it can be called again with a changed header
// to replace what it wrote at offset 0. Definitions must hold IndexSlotCount entries.
void WriteFront(const TUpgradeContext& Context, TUpgradeFile& Temp, const TIndexHeader& Header,
                const std::vector<TIndexDefinition>& Definitions) {
  std::vector<std::uint8_t> Front(IndexFileHeaderSize, 0);
  WriteIndexHeader(Header, Front.data());
  for (int Slot = 0; Slot < IndexSlotCount; ++Slot)
    WriteIndexDefinition(Definitions[static_cast<std::size_t>(Slot)],
                         Front.data() + IndexDefinitionsOffset +
                             static_cast<std::size_t>(IndexDefinitionSize) * Slot);
  // The header and the block of definitions are a message each.
  Context.Cipher.Encipher(Front.data(), TableFileHeaderSize);
  Context.Cipher.Encipher(Front.data() + IndexDefinitionsOffset, IndexDefinitionsSize);
  Temp.WriteAt(0, Front.data(), static_cast<int>(Front.size()));
}

// Copies the old full-text data chain from First to new pages 1, 2, ...,
// relinked in their new order. Answers the pages copied.
std::int32_t CopyTextPages(const TUpgradeContext& Context, TUpgradeFile& Old, TUpgradeFile& Temp,
                           std::int32_t First) {
  // Rounds down, so an incomplete last page is outside the range the chain may use.
  const std::int64_t OldPages = Old.GetSize() / LegacyTextPageSize;
  std::set<std::int32_t> Seen;
  std::vector<std::uint8_t> Page(LegacyTextPageSize);
  std::int32_t Copied = 0;
  for (std::int32_t Number = First; Number != 0;) {
    // Page 0 is the header; a chain that loops or leaves the file is damage.
    if (Number < 1 || Number >= OldPages || !Seen.insert(Number).second)
      RaiseEngineError(VORLEX_INDEXCORRUPT, {.TableName = Context.TableName});
    Old.ReadAt(static_cast<std::int64_t>(Number) * LegacyTextPageSize, Page.data(),
               LegacyTextPageSize);
    Context.Cipher.Unscramble(Page.data(), LegacyTextPageSize);
    // The old right link must be taken before it is overwritten below; it also tells whether the
    // copied page is the last.
    Number = GetImageInt32(Page.data(), PageHeaderOffset::RightNumber);
    ++Copied;
    // Pages are numbered in the order they are met: an old chain 7, 3, 9 becomes 1, 2, 3 with left
    // links 0, 1, 2 and right links 2, 3, 0.
    PutImageInt32(Page.data(), PageHeaderOffset::LeftNumber, Copied - 1);
    PutImageInt32(Page.data(), PageHeaderOffset::RightNumber, Number != 0 ? Copied + 1 : 0);
    Context.Cipher.Encipher(Page.data(), LegacyTextPageSize);
    // Page 1 lies directly after the file header, hence Copied - 1.
    Temp.WriteAt(IndexFileHeaderSize + static_cast<std::int64_t>(Copied - 1) * LegacyTextPageSize,
                 Page.data(), LegacyTextPageSize);
  }
  return Copied;
}

}  // namespace

void ConvertIndexFile(TUpgradeContext& Context, TUpgradeFile& Old, TUpgradeFile& Temp) {
  const std::uint8_t Version = Context.Version;
  const TLegacyIndexLayout& Layout = LegacyIndexLayout(Version);
  std::vector<std::uint8_t> Image(static_cast<std::size_t>(Layout.HeaderSize));
  Old.ReadAt(0, Image.data(), Layout.HeaderSize);
  Context.Cipher.Unscramble(Image.data(), Layout.HeaderSize);
  TSteppedProgress Progress(Context.Cursor, IndexDefinitionsPhase(Context.TableName));

  TIndexHeader Header;
  Header.LastUpdateStamp = GetImageInt32(Image.data(), LegacyIndexStampOffset);
  Header.VersionNum = TableFileVersion;
  Header.SignatureDigest = DataEngine().FileSettings().SignatureDigest;
  // Starts as a file without pages: no free chain, and 1 as the next page number. The full-text
  // copy below raises that number when there are pages.
  Header.FreeChainHead = 0;
  Header.NextBufferNumber = 1;
  Header.SecondaryIndexCount =
      std::min<std::uint8_t>(Image[LegacySecondaryCountOffset], MaxSecondaryIndexes);

  std::vector<TIndexDefinition> Definitions(IndexSlotCount);
  // The bound is inclusive: with 3 secondary indexes, slots 0 to 3 are read. Slots not read keep a
  // default definition.
  for (int Slot = 0; Slot <= Header.SecondaryIndexCount; ++Slot)
    Definitions[static_cast<std::size_t>(Slot)] =
        ReadOldIndex(Layout, Image.data() + LegacyIndexDefinitionsOffset +
                                 static_cast<std::size_t>(Layout.DefinitionSize) * Slot);
  if (Version >= 3) {
    // When the old header's flag is set, a made definition replaces the primary one that was just
    // read.
    if (Image[LegacyAutoPrimaryOffset] != 0) Definitions[PrimaryIndexSlot] = MakeAutoPrimaryIndex();
    TIndexDefinition& Text = Definitions[FullTextIndexSlot];
    Text = MakeFullTextIndex();
    if (Version == 5) {
      // Version 5 alone has its full-text fields taken over; versions 3 and 4 keep the definition
      // as MakeFullTextIndex gives it.
      Text.FieldCount =
          std::min<std::uint8_t>(Image[LegacyTextFieldCountOffset], LegacyIndexFieldCount);
      for (int i = 0; i < Text.FieldCount; ++i)
        Text.FieldNumbers[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            GetImageUInt16(Image.data(), LegacyTextFieldNumbersOffset + 2u * i));
    }
  }
  WriteFront(Context, Temp, Header, Definitions);
  Progress.Finish();
  Context.Cursor.DoLog(IndexDefinitionsUpgradedLine(Context.TableName));

  if (Version != 5) return;
  const std::int32_t FirstTextPage = GetImageInt32(Image.data(), LegacyTextFirstPageOffset);
  if (FirstTextPage != 0) {
    // The page count is known after the copy, so the front is written a second time with the root
    // page and the next number: 5 copied pages give 6. If the chain is damaged, CopyTextPages
    // raises and this second write does not happen.
    const std::int32_t Copied = CopyTextPages(Context, Old, Temp, FirstTextPage);
    Header.DataRootPages[FullTextIndexSlot] = 1;
    Header.NextBufferNumber = Copied + 1;
    WriteFront(Context, Temp, Header, Definitions);
  }
}

}  // namespace vorlex

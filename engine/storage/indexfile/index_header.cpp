/*
 * Converts the index header between its 512-byte image and TIndexHeader, and joins both directions
 * in IndexHeaderCodec, through which TIndexFile reads, compares and writes it. The common
 * table-file part has its own pair of functions; the index part is placed here by offset, alike in
 * both directions.
 */
#include "engine/storage/indexfile/index_header.h"

#include <algorithm>

#include "engine/storage/datafile/byte_image.h"

namespace vorlex {

namespace Off = IndexHeaderOffset;

TIndexHeader ReadIndexHeader(const std::uint8_t* Image) {
  TIndexHeader Header;
  // Assigning through the base type fills only the common part and leaves the index members to the
  // lines below.
  static_cast<TTableFileHeader&>(Header) = ReadTableFileHeader(Image);
  Header.SecondaryIndexCount = GetImageByte(Image, Off::SecondaryIndexCount);
  for (int i = 0; i < IndexSlotCount; ++i) {
    // Slot 31's root page lies at 34 + 124 = 158, so the list ends where the data-root pages
    // begin, at 162.
    Header.RootPages[static_cast<std::size_t>(i)] =
        GetImageInt32(Image, static_cast<std::size_t>(Off::RootPages + 4 * i));
    Header.DataRootPages[static_cast<std::size_t>(i)] =
        GetImageInt32(Image, static_cast<std::size_t>(Off::DataRootPages + 4 * i));
  }
  Header.HeaderModified = GetImageByte(Image, Off::HeaderModified);
  return Header;
}

void WriteIndexHeader(const TIndexHeader& Header, std::uint8_t* Image) {
  std::fill_n(Image, TableFileHeaderSize, std::uint8_t{0});
  WriteTableFileHeader(Header, Image);
  PutImageByte(Image, Off::SecondaryIndexCount, Header.SecondaryIndexCount);
  for (int i = 0; i < IndexSlotCount; ++i) {
    PutImageInt32(Image, static_cast<std::size_t>(Off::RootPages + 4 * i),
                  Header.RootPages[static_cast<std::size_t>(i)]);
    PutImageInt32(Image, static_cast<std::size_t>(Off::DataRootPages + 4 * i),
                  Header.DataRootPages[static_cast<std::size_t>(i)]);
  }
  PutImageByte(Image, Off::HeaderModified, Header.HeaderModified);
}

const THeaderCodec<TIndexHeader> IndexHeaderCodec =
    TableFileHeaderCodec(&ReadIndexHeader, &WriteIndexHeader, THeaderImageCipher::Enciphered);

}  // namespace vorlex

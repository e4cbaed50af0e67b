/*
 * Checks that MD5Stream and MD5File give the same digest as MD5String over the same bytes, which
 * Content generates. The stream test also requires the caller's read position and a good state
 * afterwards, and the file test covers a path that does not exist.
 */
#include "engine/foundation/crypto/md5_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "tests/support/temp_dir.h"

namespace vorlex {
namespace {

// The factor 31 is odd, so 256 neighbouring bytes all differ: 7, 38, 69 and so on.
std::string Content(std::size_t Size) {
  std::string Text(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) Text[i] = char((i * 31 + 7) & 255);
  return Text;
}

TEST(MD5StreamTest, WholeStreamFromStartAndPositionRestored) {
  // Sizes around the 4096-byte read pieces.
  for (std::size_t Size : {std::size_t(0), std::size_t(4095), std::size_t(4096), std::size_t(4097),
                           std::size_t(10000)}) {
    const std::string Text = Content(Size);
    std::istringstream Stream(Text);
    Stream.seekg(std::streamoff(Size / 2));
    const TMD5Digest Digest = MD5Stream(Stream);
    EXPECT_EQ(Digest, MD5String(Text)) << Size;
    // Reading to the end sets the end-of-file flag, so it must be cleared as well as the position
    // restored.
    EXPECT_EQ(Stream.tellg(), std::streampos(std::streamoff(Size / 2))) << Size;
    EXPECT_TRUE(Stream.good());
  }
}

TEST(MD5StreamTest, FileDigestAndMissingFile) {
  const testing::TempDir Scratch;
  const std::filesystem::path Dir = Scratch.Path();
  const auto Path = Dir / "payload.bin";
  const std::string Text = Content(9000);
  {
    // The inner scope closes the file, flushing its buffer before MD5File reads it.
    std::ofstream Out(Path, std::ios::binary);
    Out.write(Text.data(), std::streamsize(Text.size()));
  }
  EXPECT_EQ(MD5File(Path.string()), MD5String(Text));

  const std::string Missing = (Dir / "missing.bin").string();
  try {
    MD5File(Missing);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const EVORLEXEngineError& E) {
    EXPECT_EQ(E.ErrorCode, VORLEX_OSENOENT);
    EXPECT_EQ(E.ErrorTableName, Missing);
  }
}

}  // namespace
}  // namespace vorlex

// The compressed copy stream: layout checked by an independent reader, round
// trips at every level, streams embedded in larger files, progress, and clean
// failures on cut or damaged streams.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/enginefiles/copy_stream.h"
#include "engine/foundation/enginefiles/engine_file.h"
#include "engine/foundation/errors/engine_error.h"
#include "tests/support/temp_dir.h"

#include <zlib.h>

namespace vorlex {
namespace {

namespace fs = std::filesystem;

// Checks a chunked compression format from both sides: bytes are written to a scratch file, copied
// into a stream, and decoded again by the engine or by a Python script. A stream starts with a
// 16-byte digest and a level byte; each chunk then follows as a 4-byte little-endian length and
// its compressed data, while level 0 is the bare file. Most tests pair Compress with Expand, which
// meet only through disk files in the scratch folder. Both feed progress into the shared Reports
// list, which has to be cleared between copies that are judged separately.
std::string ReadDisk(const fs::path& Name) {
  std::ifstream Stream(Name, std::ios::binary);
  // A file that cannot be opened reads as an empty string, so a missing file shows up only when a
  // caller compares the contents.
  return std::string(std::istreambuf_iterator<char>(Stream), {});
}

void WriteDisk(const fs::path& Name, const std::string& Bytes) {
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file closed before a caller opens it.
  std::ofstream(Name, std::ios::binary) << Bytes;
}

// Half random, half repetitive bytes, so chunks compress unevenly.
std::string Sample(std::size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Bytes(Size, '\0');
  for (std::size_t Index = 0; Index < Size; ++Index) {
    // Blocks of 1000 bytes alternate: indexes 0 to 999 are random, and 1000 to 1999 cycle through
    // 'a' to 'g', starting at 'g' because 1000 % 7 is 6.
    Bytes[Index] =
        (Index / 1000) % 2 == 0 ? static_cast<char>(Random()) : static_cast<char>('a' + Index % 7);
  }
  return Bytes;
}

// Global because Record is a plain function and has no fixture to store into.
std::vector<std::pair<std::string, std::uint16_t>> Reports;

// Expects the owner value 42 that Compress and Expand pass, so a copy that loses or alters it
// fails the test. It returns true on each call.
bool Record(std::intptr_t Owner, const std::string& FileName, std::uint16_t Percent) {
  EXPECT_EQ(Owner, 42);
  Reports.emplace_back(FileName, Percent);
  return true;
}

std::vector<std::uint16_t> Percents() {
  std::vector<std::uint16_t> Result;
  for (const auto& Report : Reports) Result.push_back(Report.second);
  return Result;
}

class CopyStreamTest : public ::testing::Test {
 protected:
  // Reports outlives a single test, so entries from an earlier one would otherwise be counted
  // here.
  void SetUp() override { Reports.clear(); }

  std::string Path(const std::string& Name) const { return (Directory / Name).string(); }

  // Opens an existing disk file (or creates an in-memory one) as an engine file.
  static void Open(TEngineFile& File, const std::string& Name, bool Memory = false) {
    File.FileName = Name;
    File.InMemory = Memory;
    if (Memory) {
      // A non-temporary in-memory file stays registered after its last close; a temporary one goes
      // with its last handle and leaves its name free.
      File.Temporary = true;
      File.CreateFile();
    } else {
      File.OpenFile();
    }
  }

  // Copies a disk file Source into a new disk stream file Dest at Level.
  void Compress(const std::string& Bytes, std::uint8_t Level, const std::string& Dest) {
    WriteDisk(Path("source"), Bytes);
    TEngineFile Source;
    Open(Source, Path("source"));
    // Progress carries the name of the object the copy is called on: the source here, but the
    // destination in Expand. The last argument is the smallest step between reports, in percent.
    Source.CopyToFile(Path(Dest), Level, 42, Record, 10);
  }

  // Decodes a disk stream file into a new disk file and returns its bytes.
  std::string Expand(const std::string& Stream) {
    TEngineFile Dest;
    Dest.FileName = Path("expanded");
    // A temporary disk file must be new on disk and vanishes with its last handle. Expand reuses
    // one name, so each call depends on the previous Dest having released its file, even when the
    // copy threw.
    Dest.Temporary = true;
    Dest.CreateFile();
    Dest.CopyFromFile(Path(Stream), 42, Record, 10);
    std::string Bytes(static_cast<std::size_t>(Dest.GetSize()), '\0');
    // The copy leaves the position behind the written data, so reading back needs a rewind.
    Dest.Seek(0, 0);
    if (!Bytes.empty()) Dest.Read(Bytes.data(), static_cast<int>(Bytes.size()), false);
    return Bytes;
  }

  // Runs the independent reader or writer; false when python3 is missing.
  static bool Tool(const std::string& Arguments, int& Status) {
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0) return false;
    const char* Source = std::getenv("VORLEX_TEST_SOURCE_DIR");
    const std::string Folder =
        Source != nullptr ? std::string(Source) : fs::path(__FILE__).parent_path().string();
    const std::string Script = Folder + "/copy_stream_tool.py";
    // Status is the raw result of std::system; zero means the script ran and succeeded. It is left
    // unset when python3 is missing, so callers must check the return value first.
    Status = std::system(("python3 " + Script + " " + Arguments + " >/dev/null 2>&1").c_str());
    return true;
  }

  // Returns the engine's error code, or 0 if the stream decodes. Other exception types pass
  // through and fail the test.
  std::uint16_t ExpandError(const std::string& Stream) {
    try {
      Expand(Stream);
    } catch (const EVORLEXEngineError& Error) {
      return Error.ErrorCode;
    }
    return 0;
  }

  testing::TempDir Scratch;
  // Must stay declared after Scratch, since members are initialised in declaration order and this
  // one reads Scratch.
  fs::path Directory{Scratch.Path()};
};

TEST_F(CopyStreamTest, AnEmptyFileIsTheHeaderAlone) {
  Compress("", 6, "empty.vcs");
  const std::string Stream = ReadDisk(Path("empty.vcs"));
  // 16 digest bytes plus the level byte: empty input writes no chunk, not even one of length zero.
  ASSERT_EQ(Stream.size(), 17u);
  EXPECT_EQ(Stream.substr(0, 16),
            std::string(reinterpret_cast<const char*>(CopyStreamDigest().data()), 16));
  EXPECT_EQ(Stream[16], 6);
  EXPECT_EQ(Reports, (decltype(Reports){{Path("source"), 0}, {Path("source"), 100}}));
  Reports.clear();
  EXPECT_EQ(Expand("empty.vcs"), "");
  EXPECT_EQ(Percents(), (std::vector<std::uint16_t>{0, 100}));
}

// Our streams read by the independent reader, at the sizes that matter.
TEST_F(CopyStreamTest, LayoutMatchesTheIndependentReader) {
  struct TCase {
    std::size_t Size;
    std::uint8_t Level;
    int Chunks;
  };
  // The sizes straddle the chunk boundary: exactly one chunk, one byte more, which needs a second
  // chunk, and three full chunks plus 77 bytes, which need a fourth.
  for (const TCase& Case : {TCase{CopyChunkSize, 1, 1}, TCase{CopyChunkSize + 1, 6, 2},
                            TCase{3 * CopyChunkSize + 77, 9, 4}, TCase{1000, 0, 0}}) {
    SCOPED_TRACE(Case.Size);
    const std::string Bytes = Sample(Case.Size, static_cast<unsigned>(Case.Size));
    Compress(Bytes, Case.Level, "ours.vcs");
    int Status = 0;
    if (!Tool("decode " + Path("ours.vcs") + " " + Path("theirs.out"), Status)) {
      GTEST_SKIP() << "python3 is not available";
    }
    EXPECT_EQ(Status, 0);
    EXPECT_TRUE(ReadDisk(Path("theirs.out")) == Bytes);
    // Count the chunks by walking the lengths.
    const std::string Stream = ReadDisk(Path("ours.vcs"));
    int Chunks = 0;
    // Level 0 has no lengths to walk, so the loop starts at the end and counts nothing.
    for (std::size_t Position = Case.Level == 0 ? Stream.size() : 17; Position < Stream.size();) {
      std::uint32_t Length = 0;
      for (int Index = 3; Index >= 0; --Index) {
        // Builds the little-endian length from its highest byte down: 2C 01 00 00 gives 300. The
        // unsigned cast keeps bytes above 0x7F from being sign-extended into the result.
        Length = (Length << 8) | static_cast<std::uint8_t>(Stream[Position + Index]);
      }
      Position += 4 + Length;
      ++Chunks;
    }
    EXPECT_EQ(Chunks, Case.Chunks);
    if (Case.Level == 0) {
      EXPECT_TRUE(Stream == Bytes);  // level 0 is the file itself
    }
    EXPECT_TRUE(Expand("ours.vcs") == Bytes);
  }
}

// Streams made by the independent writer read back by ours.
TEST_F(CopyStreamTest, ReadsStreamsOfTheIndependentWriter) {
  const std::string Bytes = Sample(2 * CopyChunkSize + 5, 7);
  WriteDisk(Path("plain"), Bytes);
  for (int Level : {0, 1, 5, 9}) {
    int Status = 0;
    if (!Tool("encode " + Path("plain") + " " + Path("theirs.vcs") + " " + std::to_string(Level),
              Status)) {
      GTEST_SKIP() << "python3 is not available";
    }
    ASSERT_EQ(Status, 0);
    // Expand is not told the level, so the copy has to recognise a stream or a bare file from the
    // contents.
    EXPECT_TRUE(Expand("theirs.vcs") == Bytes) << "level " << Level;
  }
}

TEST_F(CopyStreamTest, ProgressStepsTowardsTheFileBeingWritten) {
  const std::string Bytes = Sample(10 * CopyChunkSize, 3);
  Compress(Bytes, 0, "plain.vcs");
  // Ten equal chunks at a step of 10 give one report each, plus the opening 0.
  const std::vector<std::uint16_t> Expected{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  EXPECT_EQ(Percents(), Expected);
  Reports.clear();
  Expand("plain.vcs");
  EXPECT_EQ(Percents(), Expected);
  for (const auto& Report : Reports) EXPECT_EQ(Report.first, Path("expanded"));

  // Compressed: reading counts the stream bytes consumed, so the steps
  // follow the chunk sizes, but they still rise by at least the step.
  Reports.clear();
  Compress(Bytes, 6, "packed.vcs");
  EXPECT_EQ(Percents(), Expected);
  Reports.clear();
  EXPECT_TRUE(Expand("packed.vcs") == Bytes);
  const std::vector<std::uint16_t> Steps = Percents();
  ASSERT_GE(Steps.size(), 3u);
  EXPECT_EQ(Steps.front(), 0);
  EXPECT_EQ(Steps.back(), 100);
  // The last report is left out, because the closing 100 may follow its predecessor by less than
  // 10.
  for (std::size_t Index = 1; Index + 1 < Steps.size(); ++Index) {
    EXPECT_GE(Steps[Index], Steps[Index - 1] + 10) << Index;
  }
}

TEST_F(CopyStreamTest, CutOrDamagedStreamsFailCleanly) {
  const std::string Bytes = Sample(2 * CopyChunkSize + 300, 11);
  Compress(Bytes, 6, "good.vcs");
  const std::string Good = ReadDisk(Path("good.vcs"));
  std::uint32_t First = 0;
  for (int Index = 3; Index >= 0; --Index)
    First = (First << 8) | static_cast<std::uint8_t>(Good[17 + Index]);

  struct TCase {
    const char* What;
    std::string Stream;
  };
  std::string Flipped = Good;
  // Lands in the middle of the first chunk's data, past the header and length: with First at 1000
  // it is byte 521. XOR with a nonzero mask is certain to change it.
  Flipped[17 + 4 + First / 2] ^= 0x5A;
  // The four bytes read as 131073 in little-endian order and replace the first length; the data
  // from byte 21 on stays as it was.
  std::string Huge = Good.substr(0, 17) + std::string("\x01\x00\x02\x00", 4) + Good.substr(21);
  // A chunk that inflates to more than one chunk of source.
  std::string Plain(CopyChunkSize + 100, 'b');
  std::vector<unsigned char> Packed(compressBound(static_cast<uLong>(Plain.size())));
  // Holds the buffer's capacity going in and the real compressed size coming out, which the length
  // prefix below relies on.
  uLongf PackedSize = static_cast<uLongf>(Packed.size());
  ASSERT_EQ(compress2(Packed.data(), &PackedSize, reinterpret_cast<const Bytef*>(Plain.data()),
                      static_cast<uLong>(Plain.size()), 6),
            Z_OK);
  std::string Overlong = Good.substr(0, 17);
  for (int Index = 0; Index < 4; ++Index) Overlong += static_cast<char>(PackedSize >> (8 * Index));
  Overlong.append(reinterpret_cast<const char*>(Packed.data()), PackedSize);
  const TCase Cases[] = {
      {"cut inside a chunk", Good.substr(0, Good.size() - 10)},
      {"cut inside a length", Good.substr(0, 17 + 4 + First + 2)},
      {"a damaged chunk", Flipped},
      {"a length above the two-chunk limit", Huge},
      {"the level byte missing", Good.substr(0, 16)},
      {"a chunk longer than the chunk size", Overlong},
  };
  for (const TCase& Case : Cases) {
    WriteDisk(Path("bad.vcs"), Case.Stream);
    // Every kind of damage must give the same code, including the bare digest, which must not pass
    // as a plain file.
    EXPECT_EQ(ExpandError("bad.vcs"), 15002) << Case.What;
  }
}

TEST_F(CopyStreamTest, StreamsEmbeddedInALargerFile) {
  const std::string First = Sample(CopyChunkSize + 10, 21);
  const std::string Second = Sample(5000, 22);
  for (std::uint8_t Level : {0, 3}) {
    SCOPED_TRACE(static_cast<int>(Level));
    TEngineFile One, Two, Archive, Out;
    Open(One, "memory/one", true);
    Open(Two, "memory/two", true);
    Open(Archive, "memory/archive", true);
    Open(Out, "memory/out", true);
    One.Write(First.data(), static_cast<int>(First.size()));
    Two.Write(Second.data(), static_cast<int>(Second.size()));
    Archive.Write("HEAD", 4);
    // One still stands at its end after the write, yet its whole contents are expected, so the
    // copy may not depend on the source's position. The stream goes in at the archive's current
    // position, behind HEAD.
    One.CopyTo(&Archive, Level, 0, nullptr, 1);
    Two.CopyTo(&Archive, Level, 0, nullptr, 1);
    Archive.Write("TAIL", 4);

    // Skip the first stream, read the second, land on the tail.
    Archive.Seek(4, 0);
    // The amount is counted in original bytes, not stream bytes, at both levels.
    Out.SkipFrom(&Archive, static_cast<std::int64_t>(First.size()));
    Out.CopyFrom(&Archive, static_cast<std::int64_t>(Second.size()), 0, nullptr, 1);
    char Tail[4] = {};
    // Finding TAIL here proves that the copy consumed exactly its own stream and left the archive
    // just behind it.
    EXPECT_EQ(Archive.Read(Tail, 4, false), 4);
    EXPECT_EQ(std::string(Tail, 4), "TAIL");
    std::string Copied(static_cast<std::size_t>(Out.GetSize()), '\0');
    Out.Seek(0, 0);
    Out.Read(Copied.data(), static_cast<int>(Copied.size()), false);
    EXPECT_TRUE(Copied == Second);

    // A decode into a longer file leaves nothing of what was there before.
    Archive.Seek(4, 0);
    Out.CopyFrom(&Archive, static_cast<std::int64_t>(First.size()), 0, nullptr, 1);
    EXPECT_EQ(Out.GetSize(), static_cast<std::int64_t>(First.size()));
    Archive.Seek(4, 0);
    Out.SkipFrom(&Archive, static_cast<std::int64_t>(First.size()));
    Out.CopyFrom(&Archive, static_cast<std::int64_t>(Second.size()), 0, nullptr, 1);
    // Out held the longer First just before, so this size is right only if the decode also cuts
    // off the old remainder.
    EXPECT_EQ(Out.GetSize(), static_cast<std::int64_t>(Second.size()));

    // Asking for more than the stream holds is an error, not a short file.
    Archive.Seek(4, 0);
    Out.SkipFrom(&Archive, static_cast<std::int64_t>(First.size()));
    try {
      // The extra 100000 bytes far exceed the four bytes of TAIL, so the archive cannot satisfy
      // the request at either level.
      Out.CopyFrom(&Archive, static_cast<std::int64_t>(Second.size()) + 100000, 0, nullptr, 1);
      ADD_FAILURE() << "a stream that ended early was accepted";
    } catch (const EVORLEXEngineError& Error) {
      // Either code will do: 9217 is a read that came up short, 15002 a damaged stream.
      EXPECT_TRUE(Error.ErrorCode == 9217 || Error.ErrorCode == 15002) << Error.ErrorCode;
    }
  }
}

}  // namespace
}  // namespace vorlex

// The engine object's named services reach the modules that implement them:
// ciphers and compression go through the engine's callbacks or the built-in
// Blowfish and zlib, locale questions through the engine's own locale list,
// format settings through the process's current set under the engine's lock,
// and file operations through the engine's file registry.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/errors/engine_error.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/files/base_file.h"
#include "engine/foundation/locale/engine_string_list.h"
#include "engine/foundation/locale/locale_list.h"
#include "engine/foundation/locale/locale_settings.h"
#include "engine/foundation/os/os_memory.h"

namespace vorlex {
namespace {

// Turns pairs of hex digits into bytes, so "4EF9" gives 0x4E and 0xF9. A single digit left at the
// end is dropped, and empty text gives no bytes.
std::vector<std::uint8_t> Hex(const std::string& Text) {
  std::vector<std::uint8_t> Bytes;
  for (std::size_t I = 0; I + 1 < Text.size(); I += 2) {
    Bytes.push_back(static_cast<std::uint8_t>(std::stoi(Text.substr(I, 2), nullptr, 16)));
  }
  return Bytes;
}

// Returns the code of the engine error that the action raises, or 0 if it returns normally. Other
// exception types pass through and fail the test. The action is a plain function pointer, so the
// lambdas given to it cannot capture and receive the engine as their argument.
std::uint16_t RaisedCode(void (*Action)(TDataEngine&), TDataEngine& Engine) {
  try {
    Action(Engine);
  } catch (const EVORLEXEngineError& E) {
    return E.ErrorCode;
  }
  return 0;
}

// --- Ciphers -----------------------------------------------------------------

// Published Blowfish vectors (8-byte keys). A context's first CBC block with
// its zero IV is the plain block cipher, so each vector is the first block of
// a buffer; the buffer's 3-byte tail stays as it was.
TEST(EngineCipherServices, BuiltInBlowfishMatchesPublishedVectors) {
  TScopedDataEngine Scope;
  TDataEngine& Engine = Scope.Engine();
  struct Vector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
  };
  const Vector Vectors[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
  };
  for (const Vector& V : Vectors) {
    // Adds the key to any failure message inside the loop, since the vectors share the same
    // checks.
    SCOPED_TRACE(V.Key);
    const std::vector<std::uint8_t> Key = Hex(V.Key);
    void* Context = nullptr;
    int ContextSize = 0;
    Engine.CryptoInit(Key.data(), static_cast<int>(Key.size()), Context, ContextSize);
    ASSERT_NE(Context, nullptr);
    EXPECT_EQ(ContextSize, 4184);

    std::vector<std::uint8_t> Buffer = Hex(V.Plain);
    Buffer.insert(Buffer.end(), {0xA1, 0xB2, 0xC3});
    const std::vector<std::uint8_t> Original = Buffer;
    // 11 bytes are one whole block of 8 and a tail of 3. The tail is too short to encipher and has
    // to come out unchanged.
    Engine.Encrypt(Context, reinterpret_cast<char*>(Buffer.data()), 11);
    EXPECT_EQ(std::vector<std::uint8_t>(Buffer.begin(), Buffer.begin() + 8), Hex(V.Cipher));
    EXPECT_EQ(std::vector<std::uint8_t>(Buffer.begin() + 8, Buffer.end()),
              (std::vector<std::uint8_t>{0xA1, 0xB2, 0xC3}));
    // The chain was reset: deciphering starts from the zero IV again.
    Engine.Decrypt(Context, reinterpret_cast<char*>(Buffer.data()), 11);
    EXPECT_EQ(Buffer, Original);

    // Block by block through the engine gives the same first block.
    std::vector<std::uint8_t> Block = Hex(V.Plain);
    // Works because the Decrypt above left the chain at its start, just as Encrypt did.
    Engine.EncryptBlock(Context, Block.data());
    EXPECT_EQ(Block, Hex(V.Cipher));
    // The single-block calls carry the chain on from one block to the next, so it must be reset by
    // hand here. Without that the block would be combined with the previous ciphertext instead of
    // the zero IV and would not give the plain text.
    Engine.CryptoReset(Context);
    Engine.DecryptBlock(Context, Block.data());
    EXPECT_EQ(Block, Hex(V.Plain));
    // The context was allocated for the caller by CryptoInit, and the caller has to free it.
    DeAllocMem(Context);
  }
}

// The application's cipher replaces the built-in one for every engine call.
struct CipherLog {
  int Inits = 0;
  int Encrypted = 0;
  int Decrypted = 0;
  int Resets = 0;
};

TEST(EngineCipherServices, CallbacksReplaceTheBuiltInCipher) {
  TScopedDataEngine Scope;
  TDataEngine& Engine = Scope.Engine();
  CipherLog Log;
  // The log's address travels as the owner value, which the engine hands back to each callback.
  // That lets lambdas without captures reach this test's log.
  const auto Owner = reinterpret_cast<std::intptr_t>(&Log);
  Engine.SetCryptoInitCallback(
      Owner, [](std::intptr_t O, const void*, int, void*& Context, int& ContextSize) {
        ++reinterpret_cast<CipherLog*>(O)->Inits;
        // Allocated with AllocMem because the test releases the context with DeAllocMem, as it
        // does with a built-in one.
        Context = AllocMem(8);
        ContextSize = 8;
        return true;
      });
  Engine.SetEncryptBlockCallback(Owner, [](std::intptr_t O, void*, void* Block) {
    ++reinterpret_cast<CipherLog*>(O)->Encrypted;
    // Flipping the bits is easy to recognise and is its own inverse, so the same loop serves for
    // deciphering below.
    for (int I = 0; I < 8; ++I) static_cast<std::uint8_t*>(Block)[I] ^= 0xFF;
    return true;
  });
  Engine.SetDecryptBlockCallback(Owner, [](std::intptr_t O, void*, void* Block) {
    ++reinterpret_cast<CipherLog*>(O)->Decrypted;
    for (int I = 0; I < 8; ++I) static_cast<std::uint8_t*>(Block)[I] ^= 0xFF;
    return true;
  });
  Engine.SetCryptoResetCallback(Owner, [](std::intptr_t O, void*) {
    ++reinterpret_cast<CipherLog*>(O)->Resets;
    return true;
  });

  const std::uint8_t Key[16] = {};
  void* Context = nullptr;
  int ContextSize = 0;
  Engine.CryptoInit(Key, 16, Context, ContextSize);
  EXPECT_EQ(Log.Inits, 1);
  EXPECT_EQ(ContextSize, 8);

  std::array<char, 20> Buffer{};
  // 20 bytes hold two whole blocks, so the callback runs twice and turns 16 zero bytes into 0xFF.
  // The last 4 stay zero, and the chain is reset once for the buffer, not once per block.
  Engine.Encrypt(Context, Buffer.data(), 20);
  EXPECT_EQ(Log.Encrypted, 2);
  EXPECT_EQ(Log.Resets, 1);
  EXPECT_TRUE(std::all_of(Buffer.begin(), Buffer.begin() + 16, [](char C) { return C == '\xFF'; }));
  EXPECT_TRUE(std::all_of(Buffer.begin() + 16, Buffer.end(), [](char C) { return C == 0; }));
  Engine.Decrypt(Context, Buffer.data(), 7);  // no whole block, still a reset
  EXPECT_EQ(Log.Decrypted, 0);
  EXPECT_EQ(Log.Resets, 2);
  DeAllocMem(Context);
}

// --- Compression -------------------------------------------------------------

TEST(EngineCompressionServices, ZlibStreamsBothWays) {
  TScopedDataEngine Scope;
  TDataEngine& Engine = Scope.Engine();
  std::string Text;
  // 21 characters repeated 8 times make 168 bytes, repetitive enough that the compressed form is
  // sure to be shorter.
  for (int I = 0; I < 8; ++I) Text += "VORLEX engine facade ";

  // A stream made by python3's zlib.compress(Text, 9) inflates to the text.
  const std::vector<std::uint8_t> Foreign =
      Hex("78da0bf30ff2718d5048cd4bcfcc4b55484b4c4e4c4955081b7c820090be3851");
  void* Plain = nullptr;
  int PlainSize = 0;
  // The last argument is larger than the text here and exactly its length further down. In both
  // cases PlainSize must report the real 168 bytes, from which the string is built.
  Engine.Decompress(Foreign.data(), static_cast<int>(Foreign.size()), Plain, PlainSize, 4096);
  EXPECT_EQ(std::string(static_cast<char*>(Plain), static_cast<std::size_t>(PlainSize)), Text);
  // The output buffer belongs to the caller. It is freed before Plain is used for the second
  // result, which would otherwise overwrite the last pointer to it.
  DeAllocMem(Plain);

  // The engine's own stream is a zlib stream that comes back whole.
  void* Packed = nullptr;
  int PackedSize = 0;
  Engine.Compress(Text.data(), static_cast<int>(Text.size()), 6, Packed, PackedSize);
  ASSERT_GT(PackedSize, 2);
  // 0x78 is the usual first byte of a zlib stream, and the foreign stream above starts with it
  // too. It shows that the header is there and the data is not bare deflate output.
  EXPECT_EQ(static_cast<std::uint8_t*>(Packed)[0], 0x78);
  EXPECT_LT(PackedSize, static_cast<int>(Text.size()));
  Engine.Decompress(Packed, PackedSize, Plain, PlainSize, static_cast<int>(Text.size()));
  EXPECT_EQ(std::string(static_cast<char*>(Plain), static_cast<std::size_t>(PlainSize)), Text);
  DeAllocMem(Plain);
  DeAllocMem(Packed);
}

TEST(EngineCompressionServices, FailuresRaiseTheirCodes) {
  TScopedDataEngine Scope;
  // The engine must turn the decoder's failure into its own error with this code; RaisedCode would
  // give 0 if the garbage were accepted.
  EXPECT_EQ(RaisedCode(
                [](TDataEngine& Engine) {
                  const char Garbage[] = "no zlib stream here";
                  void* Dest = nullptr;
                  int DestSize = 0;
                  Engine.Decompress(Garbage, sizeof Garbage, Dest, DestSize, 4096);
                },
                Scope.Engine()),
            VORLEX_UNCOMPRESS);
  EXPECT_EQ(RaisedCode(
                [](TDataEngine& Engine) {
                  const char Text[] = "abc";
                  void* Dest = nullptr;
                  int DestSize = 0;
                  // zlib's levels end at 9, so 10 must be refused and not lowered to a valid level
                  // without notice.
                  Engine.Compress(Text, 3, 10, Dest, DestSize);  // no such level
                },
                Scope.Engine()),
            VORLEX_COMPRESS);
  // A compress callback that fails is reported the same way.
  Scope.Engine().SetCompressCallback(
      0, [](std::intptr_t, const void*, int, std::uint8_t, void*&, int&) -> bool {
        // A standard exception, not an engine error, so the engine has to translate it. If it came
        // through unchanged, RaisedCode would not catch it. The lambda states its bool result
        // because a body that just throws would otherwise be deduced as void.
        throw std::runtime_error("refused");
      });
  // The callback stays registered from here on, so this check comes after those that use the
  // built-in compression.
  EXPECT_EQ(RaisedCode(
                [](TDataEngine& Engine) {
                  void* Dest = nullptr;
                  int DestSize = 0;
                  Engine.Compress("x", 1, 6, Dest, DestSize);
                },
                Scope.Engine()),
            VORLEX_COMPRESS);
}

// --- Locales -----------------------------------------------------------------

TEST(EngineLocaleServices, NamesAndIDsComeFromTheEngineList) {
  // Not installed as the process's engine: the locale list belongs to the object itself, so a
  // plain local engine is enough.
  TDataEngine Engine;
  TEngineStringList Names;
  Engine.GetLocaleNames(Names);
  ASSERT_GT(Names.Count(), 2);
  // "ANSI Standard" leads the list with 0 beside it, the same number the name lookup gives for it
  // below.
  EXPECT_EQ(Names.Strings(0), "ANSI Standard");
  EXPECT_EQ(Names.Objects(0), 0);
  EXPECT_EQ(Names.Count(), Engine.GetLocales()->Count());

  EXPECT_EQ(Engine.ConvertLocaleConstantToID("german (germany)"), 0x407u);
  // 0x10407 is 0x407 with a further bit above the low 16. It must find its own name, so the ID may
  // not be cut to 16 bits before the search.
  EXPECT_EQ(Engine.ConvertIDToLocaleConstant(0x10407), "German (German Phone Book)");
  EXPECT_EQ(Engine.ConvertIDToLocaleConstant(0x7FFF), "");
  // An unknown name and "ANSI Standard" both give 0; only the list tells them apart.
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("ansi standard"), 0u);
  EXPECT_EQ(Engine.ConvertLocaleConstantToID("Klingon"), 0u);
  EXPECT_TRUE(Engine.IsValidLocaleConstant("ansi standard"));
  EXPECT_FALSE(Engine.IsValidLocaleConstant("Klingon"));
  EXPECT_TRUE(Engine.IsValidLocale(0));
  EXPECT_TRUE(Engine.IsValidLocale(0x407));
  EXPECT_FALSE(Engine.IsValidLocale(0x7FFF));

  TLocaleCharMap Identity{};
  // Maps each byte to itself, the order expected of locale 0. The counter is an int because an
  // 8-bit one would wrap from 255 to 0 and the loop would not end.
  for (int K = 0; K < 256; ++K) Identity[static_cast<std::size_t>(K)] = static_cast<uint8_t>(K);
  TLocaleCharMap Map{};
  Engine.GetLocaleCharMap(0, Map);
  EXPECT_EQ(Map, Identity);
  Engine.GetLocaleCharMap(0x407, Map);
  EXPECT_NE(Map, Identity);  // letters of both cases sort together in German
  // Whatever the order, the map must hold each value from 0 to 255 exactly once, so no two
  // characters share a position.
  EXPECT_TRUE(std::is_permutation(Map.begin(), Map.end(), Identity.begin()));

  // Empties the list but keeps the list object, which is why GetLocales() can still be asked for
  // its count. It comes last, as the lookups above need the entries.
  Engine.FreeLocales();
  EXPECT_EQ(Engine.GetLocales()->Count(), 0);
}

TEST(EngineLocaleServices, FormatSettingsAndTheirLock) {
  TDataEngine Engine;
  TLocaleSettings Ansi;
  Engine.GetDefaultLocaleSettings(0, Ansi);
  EXPECT_EQ(Ansi.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(Ansi.LongMonthNames[0], "January");
  TLocaleSettings German;
  Engine.GetDefaultLocaleSettings(0x407, German);
  EXPECT_EQ(German.DateSeparator, '.');
  // A single byte, the euro sign in the Windows-1252 code page, and not its longer UTF-8 form.
  EXPECT_EQ(German.CurrencyString, "\x80");

  Engine.LockLocaleSettings();
  // The member takes the engine's own section: another thread cannot enter it.
  bool OtherThreadEntered = true;
  // The attempt has to come from another thread, because one by the thread that already holds the
  // section would prove nothing. The flag starts as true, so false must come from a refused
  // attempt, and the join makes it ready to read.
  std::thread([&] {
    OtherThreadEntered = Engine.GetLocaleSettingsLock().Mutex.try_lock();
    if (OtherThreadEntered) Engine.GetLocaleSettingsLock().Mutex.unlock();
  }).join();
  EXPECT_FALSE(OtherThreadEntered);

  // The current settings are shared by the whole process. They are saved and put back under the
  // same lock, so other tests do not inherit the German format.
  TLocaleSettings Saved;
  Engine.GetLocaleSettings(Saved);
  TLocaleSettings Changed = German;
  // 0x103 is 259; its low 8 bits are 3, the value read back below.
  Changed.CurrencyDecimals = 0x103;  // held as 8 bits
  Engine.SetLocaleSettings(Changed);
  TLocaleSettings Current;
  Engine.GetLocaleSettings(Current);
  EXPECT_EQ(Current.DateSeparator, '.');
  EXPECT_EQ(Current.CurrencyDecimals, 3);
  // The engine keeps no copy of its own: what was set through it must be what the process-wide
  // pointer shows.
  EXPECT_EQ(*CurrentLocaleSettings(), Current);
  Engine.SetLocaleSettings(Saved);
  Engine.UnlockLocaleSettings();

  // The same attempt as before must now succeed. The helper thread then unlocks the section
  // itself, since the thread that locked it has to release it.
  std::thread([&] {
    OtherThreadEntered = Engine.GetLocaleSettingsLock().Mutex.try_lock();
    if (OtherThreadEntered) Engine.GetLocaleSettingsLock().Mutex.unlock();
  }).join();
  EXPECT_TRUE(OtherThreadEntered);
  TLocaleSettings Restored;
  Engine.GetLocaleSettings(Restored);
  EXPECT_EQ(Restored, Saved);
}

// --- File registry -----------------------------------------------------------

std::string ReadAll(TBaseFile* File, int Handle) {
  // Sizes the buffer from the file, so one read must return the whole contents. The handle is
  // moved to the start first and is left at the end.
  std::string Text(static_cast<std::size_t>(File->GetFileSize()), '\0');
  File->Seek(Handle, 0, 0);
  EXPECT_EQ(File->Read(Handle, Text.data(), static_cast<int>(Text.size())),
            static_cast<int>(Text.size()));
  return Text;
}

// Shared with the callback below, so a test has to clear it before it starts a copy that reports
// progress.
std::vector<std::uint16_t> Reported;

bool RecordProgress(std::intptr_t, const std::string&, std::uint16_t Percent) {
  Reported.push_back(Percent);
  return true;
}

TEST(EngineFileServices, RegistryOperationsOnInMemoryFiles) {
  TScopedDataEngine Scope;
  TDataEngine& Engine = Scope.Engine();
  std::string Contents;
  // 500 records with numbers of one to three digits make 5390 bytes, all different enough that a
  // lost or swapped part would show in the comparison.
  for (int I = 0; I < 500; ++I) Contents += "record " + std::to_string(I) + ";";

  TBaseFile* Source = nullptr;
  const int SourceHandle = Engine.CreateFile("memory/facade.dat", true, Source, false, false);
  ASSERT_GT(SourceHandle, 0);
  ASSERT_EQ(Source->Write(SourceHandle, Contents.data(), static_cast<int>(Contents.size())),
            static_cast<int>(Contents.size()));
  EXPECT_TRUE(Engine.FileExists("memory/facade.dat", true, false));
  // An open file cannot be deleted. File operations report failure as a negative error code, so 0
  // and positive handles stay free for success.
  EXPECT_EQ(Engine.DeleteFile("memory/facade.dat", true), -VORLEX_OSEACCES);

  // A whole-file copy as a compressed stream, and back into a new file.
  Reported.clear();
  // The source handle still stands behind the text just written and is not moved back here, yet
  // the whole file must be copied.
  EXPECT_EQ(
      Engine.CopyToFile(Source, SourceHandle, true, "memory/facade.cmp", 6, 0, RecordProgress, 50),
      0);
  EXPECT_EQ(Reported.front(), 0);
  EXPECT_EQ(Reported.back(), 100);
  EXPECT_EQ(Engine.CloseFile(Source, true, SourceHandle), 0);
  TBaseFile* Restored = nullptr;
  const int RestoredHandle = Engine.CreateFile("memory/restored.dat", true, Restored, false, false);
  ASSERT_GT(RestoredHandle, 0);
  EXPECT_EQ(Engine.CopyFromFile(Restored, RestoredHandle, true, "memory/facade.cmp", 0, nullptr, 0),
            0);
  EXPECT_EQ(ReadAll(Restored, RestoredHandle), Contents);
  EXPECT_EQ(Engine.CloseFile(Restored, true, RestoredHandle), 0);

  // Reopening finds the closed in-memory file with its contents.
  bool ReadOnlyAttribute = false;
  bool ReadOnly = false;
  TBaseFile* Reopened = nullptr;
  const int ReopenedHandle = Engine.OpenFile("memory/facade.dat", true, Reopened, ReadOnlyAttribute,
                                             ReadOnly, false, false, false);
  ASSERT_GT(ReopenedHandle, 0);
  // Closing an in-memory file does not discard it. The registry keeps the object, so opening the
  // name again gives the same pointer as before.
  EXPECT_EQ(Reopened, Source);
  EXPECT_EQ(ReadAll(Reopened, ReopenedHandle), Contents);
  EXPECT_EQ(Engine.CloseFile(Reopened, true, ReopenedHandle), 0);

  EXPECT_EQ(Engine.RenameFile("memory/facade.cmp", true, "memory/facade.bak"), 0);
  // Renaming onto an existing name is refused even though that file is closed, so the contents of
  // restored.dat cannot be lost this way.
  EXPECT_EQ(Engine.RenameFile("memory/facade.bak", true, "memory/restored.dat"), -VORLEX_OSEACCES);
  std::vector<std::string> Names;
  Engine.GetFileNames(true, "memory/*", true, Names);
  // Names come without their directory and in sorted order, with the renamed file under its new
  // name alone.
  EXPECT_EQ(Names, (std::vector<std::string>{"facade.bak", "facade.dat", "restored.dat"}));
  // FindFile gives an index into the shared list, which holds good only while the list cannot
  // change, so the lock spans the searches. The index 2 is the third place in the sorted order
  // seen above.
  Engine.LockMemoryFileList();
  int Index = -1;
  EXPECT_TRUE(Engine.FindFile("memory/restored.dat", true, Index));
  EXPECT_EQ(Index, 2);
  EXPECT_FALSE(Engine.FindFile("memory/facade.cmp", true, Index));
  Engine.UnlockMemoryFileList();

  const std::string Temporary = Engine.GetTempFileName("memory", ".tmp", true, false);
  EXPECT_EQ(Temporary.rfind("memory/", 0), 0u);
  EXPECT_TRUE(Engine.FileExists(Temporary, true, false));
  // The first call already created its file, as the check before this shows, so a second call has
  // to choose another name.
  EXPECT_NE(Engine.GetTempFileName("memory", ".tmp", true, false), Temporary);

  for (const char* Name : {"memory/facade.bak", "memory/facade.dat", "memory/restored.dat"}) {
    EXPECT_EQ(Engine.DeleteFile(Name, true), 0) << Name;
  }
  // A file that is gone gives a different code from one that is in use, so callers can tell the
  // two cases apart.
  EXPECT_EQ(Engine.DeleteFile("memory/facade.dat", true), -VORLEX_OSENOENT);
}

// Two streams written one after the other into one file: the first is read
// past, the second decoded, each by the number of source bytes.
TEST(EngineFileServices, HandleStreamsFollowEachOther) {
  TScopedDataEngine Scope;
  TDataEngine& Engine = Scope.Engine();
  // 70000 bytes is more than a 16-bit count can hold, so the skipping below has to work with
  // larger lengths.
  const std::string First(70000, 'a');
  const std::string Second = "the second stream";

  // Creates an in-memory file, fills it and leaves it open, with the handle behind the text. The
  // file is returned and the handle goes out through the reference, as both are needed for later
  // calls.
  auto Make = [&](const std::string& Name, const std::string& Text, int& Handle) {
    TBaseFile* File = nullptr;
    Handle = Engine.CreateFile(Name, true, File, false, false);
    EXPECT_GT(Handle, 0);
    File->Write(Handle, Text.data(), static_cast<int>(Text.size()));
    return File;
  };
  int FirstHandle = 0;
  int SecondHandle = 0;
  int StreamHandle = 0;
  int OutHandle = 0;
  TBaseFile* FirstFile = Make("memory/first.dat", First, FirstHandle);
  TBaseFile* SecondFile = Make("memory/second.dat", Second, SecondHandle);
  TBaseFile* Stream = Make("memory/streams.bin", "", StreamHandle);
  TBaseFile* Out = Make("memory/out.dat", "", OutHandle);

  EXPECT_EQ(Engine.CopyToHandle(FirstFile, FirstHandle, Stream, StreamHandle, 1, 0, nullptr, 0), 0);
  // Nothing moves the stream's handle between the two copies, so the second stream starts right
  // where the first one ended.
  EXPECT_EQ(Engine.CopyToHandle(SecondFile, SecondHandle, Stream, StreamHandle, 0, 0, nullptr, 0),
            0);
  Stream->Seek(StreamHandle, 0, 0);
  // The length is that of the original text, 70000, not of its compressed form, which the caller
  // does not know. The skip must stop exactly at the end of the first stream, or the next call
  // would start decoding in the wrong place.
  EXPECT_EQ(Engine.SkipFromHandle(Stream, StreamHandle, static_cast<std::int64_t>(First.size())),
            0);
  EXPECT_EQ(Engine.CopyFromHandle(Out, OutHandle, Stream, StreamHandle,
                                  static_cast<std::int64_t>(Second.size()), 0, nullptr, 0),
            0);
  EXPECT_EQ(ReadAll(Out, OutHandle), Second);
  // Seeking by 0 from the current position moves nothing and returns the position. It must equal
  // the file size, which shows that both streams were consumed to the last byte and no further.
  EXPECT_EQ(Stream->Seek(StreamHandle, 0, 1), Stream->GetFileSize());

  // The first element spells out std::pair so that the list's type can be deduced; the plain
  // braces after it are converted to that type.
  for (auto [File, Handle] : {std::pair{FirstFile, FirstHandle},
                              {SecondFile, SecondHandle},
                              {Stream, StreamHandle},
                              {Out, OutHandle}}) {
    EXPECT_EQ(Engine.CloseFile(File, true, Handle), 0);
  }
}

}  // namespace
}  // namespace vorlex

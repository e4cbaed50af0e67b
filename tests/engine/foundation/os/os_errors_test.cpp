/*
 * Checks that a stored system error number reads back unchanged and also as an engine code, that
 * each thread has its own, and that a conversion error carries its formatted message.
 */
#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/os/convert_error.h"
#include "engine/foundation/os/os_errors.h"

namespace vorlex {
namespace {

TEST(OSErrors, SystemErrorsMapToEngineCodes) {
  // Several system errors share one engine code. Those without a counterpart, such as ENOSPC, give
  // VORLEX_OSUNKNOWN, and so does 0.
  const struct {
    int Errno;
    std::uint16_t Code;
  } Cases[] = {
      {ENOENT, VORLEX_OSENOENT},  {ENOTDIR, VORLEX_OSENOENT},     {EMFILE, VORLEX_OSEMFILE},
      {ENFILE, VORLEX_OSEMFILE},  {EACCES, VORLEX_OSEACCES},      {EPERM, VORLEX_OSEACCES},
      {EEXIST, VORLEX_OSEACCES},  {EWOULDBLOCK, VORLEX_OSEACCES}, {EBADF, VORLEX_OSEBADF},
      {ENOMEM, VORLEX_OSENOMEM},  {ENODEV, VORLEX_OSENODEV},      {EXDEV, VORLEX_OSENOTSAM},
      {EAGAIN, VORLEX_OSEACCES},  {EBUSY, VORLEX_OSEACCES},       {ETXTBSY, VORLEX_OSEACCES},
      {EROFS, VORLEX_OSEACCES},   {ENXIO, VORLEX_OSENODEV},       {EIO, VORLEX_OSUNKNOWN},
      {ENOSPC, VORLEX_OSUNKNOWN}, {0, VORLEX_OSUNKNOWN},          {ELOOP, VORLEX_OSEACCES},
      {EISDIR, VORLEX_OSEACCES},
  };
  for (const auto& Case : Cases) {
    OSSetLastError(static_cast<std::uint32_t>(Case.Errno));
    EXPECT_EQ(OSLastError(), static_cast<std::uint32_t>(Case.Errno));
    EXPECT_EQ(OSLastNativeError(), Case.Code) << Case.Errno;
  }
}

TEST(OSErrors, LastErrorIsPerThread) {
  OSSetLastError(ENOENT);
  std::thread Other([] { OSSetLastError(EACCES); });
  // The other thread has stored EACCES by now, so a shared variable would give VORLEX_OSEACCES
  // below.
  Other.join();
  EXPECT_EQ(OSLastNativeError(), VORLEX_OSENOENT);
}

TEST(OSErrors, ConvertErrorFmtFormatsItsArguments) {
  try {
    ConvertErrorFmt("'%s' is not a valid date (100%% sure, %s)", {"2024-13-01", "x"});
    // Reached only if nothing was thrown.
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_STREQ(E.what(), "'2024-13-01' is not a valid date (100% sure, x)");
  }
}

}  // namespace
}  // namespace vorlex

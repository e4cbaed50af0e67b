/*
 * Checks the lookups from numbers to texts: message templates, constant names, request names and
 * table format versions. The calls are free or static functions, so no engine is created. Unknown
 * values have to give a null template or an empty name, and two tests count the hits over all
 * 16-bit codes so that an added or lost entry shows.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/error_messages.h"
#include "engine/foundation/errors/request_codes.h"

namespace vorlex {
namespace {

TEST(ErrorNames, ExactlyTheTableHasMessages) {
  int WithMessage = 0;
  // The counter is wider than 16 bits on purpose: a std::uint16_t would wrap from 65535 to 0 and
  // the loop would not end.
  for (unsigned Code = 0; Code <= 0xFFFF; ++Code) {
    if (ErrorMessageTemplate(static_cast<std::uint16_t>(Code)) != nullptr) ++WithMessage;
  }
  EXPECT_EQ(WithMessage, 110);
  EXPECT_EQ(ErrorMessageTemplate(VORLEX_NONE), nullptr);
  // This code has a name but no message, the reverse of the procedure and event codes below.
  EXPECT_EQ(ErrorMessageTemplate(VORLEX_REMOTECALLBACK), nullptr);
  EXPECT_STREQ(ErrorMessageTemplate(VORLEX_CANNOTLOADLDDRV),
               "The locale support for the table '%s' is not available or installed");
}

TEST(ErrorNames, TranslateErrorConstant) {
  // The last two rows are unused numbers; 11311 lies in the gap between the export and the load
  // stream errors.
  const struct {
    std::uint16_t Code;
    const char* Name;
  } Cases[] = {
      {VORLEX_NONE, "VORLEX_NONE"},
      {VORLEX_BOF, "VORLEX_BOF"},
      {VORLEX_KEYVIOL, "VORLEX_KEYVIOL"},
      {VORLEX_REMOTECALLBACK, "VORLEX_REMOTECALLBACK"},
      {VORLEX_REMOTEDUPDBUSER, "VORLEX_REMOTEDUPDBUSER"},
      {VORLEX_REMOTEINVREQUEST, "VORLEX_REMOTEINVREQUEST"},
      {VORLEX_CANNOTLOADLDDRV, "VORLEX_CANNOTLOADLDDRV"},
      {1, ""},
      {11311, ""},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(TDataEngine::TranslateErrorConstant(Case.Code), Case.Name) << Case.Code;
  }
  // The procedure and event codes have messages but no names of their own.
  for (std::uint16_t Code = VORLEX_REMOTEINVPROC; Code <= VORLEX_REMOTEDUPEVENT; ++Code) {
    EXPECT_EQ(TDataEngine::TranslateErrorConstant(Code), "") << Code;
    EXPECT_NE(ErrorMessageTemplate(Code), nullptr) << Code;
  }
}

TEST(ErrorNames, TranslateRequestConstant) {
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(REQUEST_CONNECTPARAMS), "REQUEST_CONNECTPARAMS");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(REQUEST_OPENCURSOR), "REQUEST_OPENCURSOR");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(REQUEST_PROCEDURE), "REQUEST_PROCEDURE");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(REQUEST_DELETERECORDBLOCK),
            "REQUEST_DELETERECORDBLOCK");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(2), "");
  EXPECT_EQ(TDataEngine::TranslateRequestConstant(1361), "");
  int Named = 0;
  for (unsigned Code = 0; Code <= 0xFFFF; ++Code) {
    if (!TDataEngine::TranslateRequestConstant(static_cast<std::uint16_t>(Code)).empty()) ++Named;
  }
  // Must change together with the reference table of requests when a request is added or removed.
  EXPECT_EQ(Named, 153);
}

TEST(ErrorNames, TableFormatVersions) {
  // The version number is the index into this list, so version 3 reads "1.08". Version 7 is the
  // first one past the end.
  const char* Texts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  for (std::uint8_t Version = 0; Version <= 6; ++Version) {
    EXPECT_TRUE(TDataEngine::ValidVersion(Version));
    EXPECT_EQ(TDataEngine::VersionToStr(Version), Texts[Version]);
  }
  EXPECT_FALSE(TDataEngine::ValidVersion(7));
  EXPECT_EQ(TDataEngine::VersionToStr(7), "");
  EXPECT_EQ(TDataEngine::VersionToStr(255), "");
}

}  // namespace
}  // namespace vorlex

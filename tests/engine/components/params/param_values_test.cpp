// Values a parameter refuses leave it as it was; a picture's graphic becomes
// a graphic value.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/components/params/vorlex_params.h"
#include "engine/foundation/os/convert_error.h"
#include "platform/data/params.h"
#include "platform/data/picture.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

// Exercises a parameter through its setters and Assign, then reads back its type, bound state,
// null state and text. The first test records those four properties after a case's preparation and
// compares them again after refused writes, so a write that changes anything before raising its
// error is caught. The second assigns a picture holding bytes, then an empty one, and expects the
// earlier bytes to survive the failed assignment.
TEST(ParamValuesTest, ALargeIntegerIsRefusedAndLeavesTheParameterAsItWas) {
  struct TCase {
    const char* Name;
    std::function<void(TVORLEXParam&)> Prepare;
  } Cases[] = {
      {"never set", [](TVORLEXParam&) {}},
      {"holding a string", [](TVORLEXParam& P) { P.SetAsString("kept"); }},
      {"typed without value", [](TVORLEXParam& P) { P.SetDataType(ftInteger); }},
  };
  // 2 to the 40th is 1099511627776, which does not fit in 32 bits.
  const std::int64_t Large = std::int64_t{1} << 40;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TVORLEXParams Params;
    TVORLEXParam* Param = Params.CreateParam(ftUnknown, "p");
    // A second marker of the same name shares the value.
    TVORLEXParam* Twin = Params.CreateParam(ftUnknown, "P");
    Case.Prepare(*Param);
    const TFieldType Type = Param->DataType();
    const bool Bound = Param->Bound(), Null = Param->IsNull();
    const std::string Text = Param->AsString();
    // Three routes to the same value: directly, through the twin whose name differs only in case,
    // and by assigning a large-integer parameter of the other parameter class. They run in turn on
    // one Param, so a trace left by an earlier refusal would also show up in the later checks.
    const std::function<void()> Refused[] = {
        [&] { Param->SetValue(Variant(Large)); },
        [&] { Twin->SetValue(Variant(Large)); },
        [&] {
          TParams Library;
          Library.CreateParam(ftLargeint, "p", ptInput)->SetAsLargeInt(Large);
          Param->Assign(Library.Items(0));
        },
    };
    for (const auto& Refuse : Refused) {
      EXPECT_EQ(DatabaseErrorOf(Refuse), SNoLargeIntParams);
      EXPECT_EQ(Param->DataType(), Type);
      EXPECT_EQ(Param->Bound(), Bound);
      EXPECT_EQ(Param->IsNull(), Null);
      EXPECT_EQ(Param->AsString(), Text);
    }
  }
}

TEST(ParamValuesTest, APicturesGraphicBecomesAGraphicValue) {
  TVORLEXParams Params;
  TVORLEXParam* Param = Params.CreateParam(ftUnknown, "logo");
  TPicture Picture;
  // The explicit length of 10 keeps the zero byte and the one after it; built from the literal
  // alone, the string would end after 8 bytes.
  const std::string Bytes("\x89PNG\r\n\x1a\n\0\x01", 10);
  Picture.SetBytes(Bytes);
  Param->Assign(&Picture);
  EXPECT_EQ(Param->DataType(), ftGraphic);
  EXPECT_TRUE(Param->Bound());
  EXPECT_EQ(Param->AsString(), Bytes);

  // An empty picture is nothing a parameter can take.
  TPicture Empty;
  EXPECT_THROW(Param->Assign(&Empty), EConvertError);
  EXPECT_EQ(Param->AsString(), Bytes);
}

}  // namespace
}  // namespace vorlex::testing

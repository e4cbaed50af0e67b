/*
 * Pins the numeric values of selected error and request codes, so that renumbering a constant
 * fails here even where the code using it by name would still compile.
 */
#include "engine/foundation/errors/error_codes.h"
#include "engine/foundation/errors/request_codes.h"

#include <gtest/gtest.h>

namespace vorlex {
namespace {

// Codes that stored files, the wire protocol and callers depend on.
TEST(ErrorCodes, KnownValues) {
  EXPECT_EQ(VORLEX_NONE, 0);
  EXPECT_EQ(VORLEX_BOF, 8705);
  EXPECT_EQ(VORLEX_INVALIDFILTER, 10051);
  EXPECT_EQ(VORLEX_OSEACCES, 11013);
  EXPECT_EQ(VORLEX_REMOTECALLBACK, 11284);
  EXPECT_EQ(VORLEX_SQLPARSE, 11949);
  EXPECT_EQ(VORLEX_SQLEXEC, 11950);
  EXPECT_EQ(VORLEX_CANNOTLOADLDDRV, 15878);
}

// Includes the lowest and highest request codes of the reference table, 0 and 1360.
TEST(RequestCodes, KnownValues) {
  EXPECT_EQ(REQUEST_CONNECTPARAMS, 0);
  EXPECT_EQ(REQUEST_OPENCURSOR, 150);
  EXPECT_EQ(REQUEST_CALLBACKRESPONSE, 780);
  EXPECT_EQ(REQUEST_DELETERECORDBLOCK, 1360);
}

}  // namespace
}  // namespace vorlex

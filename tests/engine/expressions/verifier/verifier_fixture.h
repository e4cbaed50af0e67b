// A parser and verifier over a stand-in field list, as a filter on a table
// with one column of each type would use them.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "engine/expressions/parser/expression_grammar.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/verifier/expression_verifier.h"

namespace vorlex {

struct TStandInField {
  const char* Name;
  std::uint8_t DataType;
  std::uint8_t SubType;
  std::int32_t DataSize;
  std::uint8_t Scale;
};

struct TRaised {
  std::uint16_t Code = 0;
  std::string Message;
  std::int32_t Line = 0;
  std::int32_t Column = 0;
};

// The tree in prefix form: operators without "eo", columns by name,
// constants as type letter and value ("d:" dates by day number).
std::string Dump(const TExpToken* Node);

class VerifierTest : public ::testing::Test {
 protected:
  VerifierTest();
  ~VerifierTest() override;

  // Parses the whole text and verifies it; the tree stays owned here.
  TExpToken* Verify(const std::string& Text, bool Transform = false, bool AllowNull = true);
  // The error verifying the text raises.
  TRaised Fail(const std::string& Text, bool Transform = false, bool AllowNull = true);

  static bool ResolveField(void* UserValue, TExpToken* Column);

  TExpressionGrammar Parser;
  TExpressionVerifier Verifier;
  TExpToken* Tree = nullptr;
  int Resolved = 0;
};

}  // namespace vorlex

// Custom functions through a stand-in application callback: the declaration
// lookup, the argument definitions and record, blank strings reaching the
// function as NULL, long strings passed as memos, and failures giving NULL.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/foundation/engine/engine_owner.h"
#include "engine/foundation/engine/function_definition.h"
#include "engine/foundation/objects/parameter_values.h"
#include "engine/foundation/os/os_memory.h"
#include "engine/storage/datafile/field_definition.h"
#include "tests/engine/expressions/evaluator/tree_fixture.h"

namespace vorlex {
namespace {

using namespace test;

// What the stand-in function saw on its last call.
struct TSeen {
  std::string Name;
  // Number of arguments passed, which may be less than the size of the array that holds them.
  int Count = 0;
  std::vector<TFieldDefinition> Definitions;
  // True if the argument array has 1024 entries and the one after the last argument is null.
  bool NullAfterLast = false;
  std::vector<char> Record;
  std::string MemoText;
  std::uint32_t MemoLength = 0;
  // Kept so that a test can look the id up again after the call and find the value released.
  std::uint32_t MemoId = 0;
  std::uint8_t ResultType = 0;
};
// Call resets this at its start, so it describes the latest call alone. A test that expects no
// call has to clear it first.
TSeen GSeen;

bool Declare(std::intptr_t, std::uint16_t& Count, TFunctionDefinition** Definitions, int) {
  const struct {
    const char* Name;
    std::uint8_t Params;
  } Declared[] = {{"Echo", 3}, {"Fail", 0}, {"Nothing", 1}};
  // Count is raised before it is used as an index, so the definitions go to places 1 to 3 and
  // place 0 is not written. The allocated definitions are handed over through the array and not
  // freed here.
  Count = 0;
  for (const auto& D : Declared) {
    auto* Definition = static_cast<TFunctionDefinition*>(AllocMem(sizeof(TFunctionDefinition)));
    SetFunctionName(*Definition, D.Name);
    Definition->ParamCount = D.Params;
    Definitions[++Count] = Definition;
  }
  return true;
}

bool Call(std::intptr_t, const std::string& Name, std::uint16_t Count,
          const TFieldDefinition* const* Arguments, int ArgumentsHigh, char* Record,
          std::uint8_t ResultType, int& ResultSize, char*& Result) {
  GSeen = {};
  GSeen.Name = Name;
  GSeen.Count = Count;
  GSeen.ResultType = ResultType;
  // Ends up as the length of the record: the last argument's offset, one byte for its null flag
  // and its value. With offset 11 and size 8 that is 20; without arguments it stays 0.
  std::size_t Bytes = 0;
  for (int K = 0; K < Count; ++K) {
    GSeen.Definitions.push_back(*Arguments[K]);
    Bytes = Arguments[K]->Offset + Arguments[K]->PhysicalSize + 1u;
    if (Arguments[K]->DataType == VORLEX_TYPE_BLOB) {
      // The slot begins after the null flag. It holds a 4-byte length and then a 4-byte id.
      const char* Slot = Record + Arguments[K]->Offset + 1;
      std::memcpy(&GSeen.MemoLength, Slot, 4);
      // The value is a registered copy named by its id.
      std::uint32_t Id = 0;
      std::memcpy(&Id, Slot + 4, 4);
      GSeen.MemoId = Id;
      if (LookupParameterValue(Id, GSeen.MemoText)) GSeen.MemoText.resize(GSeen.MemoLength);
    }
  }
  // The size is compared first, so the entry after the last argument is read only when the array
  // is known to have room for it.
  GSeen.NullAfterLast = ArgumentsHigh == 1023 && Arguments[Count] == nullptr;
  GSeen.Record.assign(Record, Record + Bytes);
  // Names arrive in upper case, although they were declared as "Fail" and "Nothing".
  if (Name == "FAIL") throw std::runtime_error("application failure");
  // Result stays untouched, which is how a function reports success without giving a value.
  if (Name == "NOTHING") return true;
  // ECHO: the first argument's value and null flag as text "<flag>:<value>".
  const std::string Text = std::to_string(Record[0]) + ":" + std::string(Record + 1);
  // The size includes the terminating zero, so "1:ab" gives 5. The buffer comes from AllocMem and
  // passes to the caller.
  ResultSize = static_cast<int>(Text.size()) + 1;
  Result = static_cast<char*>(AllocMem(static_cast<std::size_t>(ResultSize)));
  std::memcpy(Result, Text.c_str(), Text.size() + 1);
  return true;
}

class CustomFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both callbacks are set before GetFunctions, since the declarations come from Declare.
    Scope.Engine().SetGetCustomFunctionsCallback(0, Declare);
    Scope.Engine().SetCustomFunctionCallback(0, Call);
    Scope.Engine().GetFunctions();
  }
  TExpToken* Custom(TTree& T, const std::string& Name, std::initializer_list<TExpToken*> Args) {
    // The node starts as a string of size 2; the test below expects 5 after the call, so the size
    // has to follow the result.
    TExpToken* Node = T.Func(eoCUSTOMFUNC, VORLEX_TYPE_ZSTRING, 2, Args);
    Node->TokenText = Name;
    return Node;
  }
  TScopedDataEngine Scope;
};

TEST_F(CustomFunctions, BuildTheArgumentRecordAndCopyTheResult) {
  TTree T;
  T.Set("Qty", 12);
  TExpToken* Column = T.Column("Qty", VORLEX_TYPE_INT32, 4);
  // The table name becomes part of the argument's name, as the check for "Orders_Qty_2" shows.
  Column->TableName = "Orders";
  TExpToken* Node = Custom(T, "echo", {T.Text("ab  "), Column, T.Float(2.5)});
  T.Evaluate(Node);
  ASSERT_FALSE(Node->ValueIsNull);
  EXPECT_EQ(GSeen.Name, "ECHO");
  EXPECT_EQ(GSeen.ResultType, VORLEX_TYPE_ZSTRING);
  ASSERT_EQ(GSeen.Count, 3);
  EXPECT_TRUE(GSeen.NullAfterLast);
  // Trailing blanks are removed before the call.
  EXPECT_EQ(TextValue(Node), "1:ab");
  EXPECT_EQ(Node->DataSize, 5);

  const auto& D = GSeen.Definitions;
  EXPECT_EQ(D[0].Name, "Param_1");
  EXPECT_EQ(D[1].Name, "Orders_Qty_2");
  EXPECT_EQ(D[2].Name, "Param_3");
  for (int K = 0; K < 3; ++K) EXPECT_EQ(D[K].FieldNo, K + 1);
  // Four characters and a terminating zero: the slot keeps its size although the trailing blanks
  // are removed from the value.
  EXPECT_EQ(D[0].PhysicalSize, 5);
  EXPECT_EQ(D[1].DataType, VORLEX_TYPE_INT32);
  // Each argument takes its size plus one byte for the null flag: 0 + 5 + 1 = 6, then 6 + 4 + 1 =
  // 11, and 11 + 8 + 1 = 20 for the whole record.
  EXPECT_EQ(D[0].Offset, 0);
  EXPECT_EQ(D[1].Offset, 6);
  EXPECT_EQ(D[2].Offset, 11);
  ASSERT_EQ(GSeen.Record.size(), 20u);
  EXPECT_EQ(GSeen.Record[6], 1);
  std::int32_t Qty = 0;
  // The value begins at byte 7, after the flag at byte 6. It is copied out because that address
  // need not be aligned for an integer.
  std::memcpy(&Qty, GSeen.Record.data() + 7, 4);
  EXPECT_EQ(Qty, 12);
  double Value = 0;
  std::memcpy(&Value, GSeen.Record.data() + 12, 8);
  EXPECT_EQ(Value, 2.5);
}

TEST_F(CustomFunctions, BlankAndNullStringsArriveAsNull) {
  for (const char* Text : {"", "    "}) {
    TTree T;
    TExpToken* Node = Custom(T, "Echo", {T.Text(Text), T.Int32(1), T.Int32(2)});
    T.Evaluate(Node);
    EXPECT_EQ(TextValue(Node), "0:") << '"' << Text << '"';
  }
  TTree T;
  // A fixed-length string keeps its blanks and its value.
  TExpToken* Fixed =
      Custom(T, "Echo", {T.Text("  ", VORLEX_SUBTYPE_FIXED), T.Int32(1), T.Int32(2)});
  T.Evaluate(Fixed);
  EXPECT_EQ(TextValue(Fixed), "1:  ");
  TExpToken* Null = Custom(T, "Echo", {T.Null(VORLEX_TYPE_INT32, 4), T.Int32(1), T.Int32(2)});
  T.Evaluate(Null);
  EXPECT_EQ(TextValue(Null), "0:");
}

TEST_F(CustomFunctions, LongStringsPassAsMemos) {
  TTree T;
  const std::string Long(600, 'm');
  // The long string is the second argument because Echo reads the first one as text, and a memo
  // slot holds a length and an id instead of characters.
  TExpToken* Node = Custom(T, "Echo", {T.Int32(0), T.Text(Long), T.Int32(2)});
  T.Evaluate(Node);
  ASSERT_EQ(GSeen.Count, 3);
  EXPECT_EQ(GSeen.Definitions[1].DataType, VORLEX_TYPE_BLOB);
  EXPECT_EQ(GSeen.Definitions[1].SubType, VORLEX_SUBTYPE_MEMO);
  EXPECT_EQ(GSeen.Definitions[1].PhysicalSize, 8);
  EXPECT_EQ(GSeen.MemoLength, 600u);
  EXPECT_EQ(GSeen.MemoText, Long);
  // The copy is released once the call has returned.
  std::string Gone;
  EXPECT_FALSE(LookupParameterValue(GSeen.MemoId, Gone));
}

TEST_F(CustomFunctions, FailuresAndMissingResultsGiveNull) {
  TTree T;
  TExpToken* Fails = Custom(T, "Fail", {});
  TExpToken* Nothing = Custom(T, "Nothing", {T.Int32(1)});
  // The exception thrown inside the function must not leave Evaluate; it turns into a null result.
  EXPECT_NO_THROW(T.Evaluate(Fails));
  T.Evaluate(Nothing);
  EXPECT_TRUE(Fails->ValueIsNull);
  EXPECT_TRUE(Nothing->ValueIsNull);
  // An undeclared function leaves the node as it is and calls nothing.
  GSeen = {};
  TExpToken* Unknown = Custom(T, "Unknown", {T.Int32(1)});
  T.Evaluate(Unknown);
  EXPECT_FALSE(Unknown->ValueIsNull);
  // GSeen was cleared just before, so an empty name proves that the callback was not entered.
  EXPECT_TRUE(GSeen.Name.empty());
}

}  // namespace
}  // namespace vorlex

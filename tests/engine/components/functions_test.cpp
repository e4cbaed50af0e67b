// Custom-function declarations: the engine types they are written as, the
// first of several items of one name carrying the values, changes refused
// while the engine is active, the limits, and an activated engine holding
// exactly the declarations.

#include <gtest/gtest.h>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/engine/vorlex_functions.h"
#include "engine/components/session/vorlex_session.h"
#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/function_definition.h"
#include "platform/data/database_error.h"
#include "tests/support/engine_errors.h"

namespace vorlex::testing {
namespace {

// Declarations are made on the component while the engine is inactive and reach the engine object
// when it is activated. The tests write through Functions and read the result through Declared.
class FunctionsTest : public ::testing::Test {
 public:
  void SetUp() override {
    StartEngineComponents();
    Engine()->SetActive(false);
  }
  void TearDown() override {
    // Activation may have failed on purpose; the declarations go before
    // the components stop.
    Engine()->SetActive(false);
    // An active engine refuses changes to its declarations, so they can be cleared only after the
    // deactivation above.
    Functions().Clear();
    StopEngineComponents();
  }
  static TVORLEXFunctions& Functions() { return Engine()->Functions(); }
  // Asks the engine object, not the component's collection, so it finds only what activation has
  // handed over.
  static TFunctionDefinition* Declared(const std::string& Name) {
    return Engine()->DataEngine().GetFunctionDefinitionByName(Name);
  }
};

TEST_F(FunctionsTest, AnActivatedEngineHoldsTheDeclarationsInEngineTypes) {
  TVORLEXFunction* Tax = Functions().CreateFunction(ftCurrency, "Tax");
  Tax->Params().CreateFunctionParam(ftMemo);
  Tax->Params().CreateFunctionParam(ftInteger);
  Functions().CreateFunction(ftString, "Greeting");
  Engine()->SetActive(true);

  // The look-up ignores case, while the definition keeps the name as it was written in the
  // declaration.
  TFunctionDefinition* Definition = Declared("TAX");
  ASSERT_NE(Definition, nullptr);
  EXPECT_EQ(GetFunctionName(*Definition), "Tax");
  // A field type becomes a pair of engine type and subtype. Currency is 7 with 21 and memo is 3
  // with 22, so checking the type alone would not tell such a field from a plainer one.
  EXPECT_EQ(Definition->ResultType, 7);
  EXPECT_EQ(Definition->ResultSubType, 21);
  ASSERT_EQ(Definition->ParamCount, 2);
  EXPECT_EQ(Definition->ParamTypes[0].DataType, 3);
  EXPECT_EQ(Definition->ParamTypes[0].SubType, 22);
  EXPECT_EQ(Definition->ParamTypes[1].DataType, 6);
  // The entry after the last parameter stays zero.
  EXPECT_EQ(Definition->ParamTypes[2].DataType, 0);
  ASSERT_NE(Declared("greeting"), nullptr);
  EXPECT_EQ(Declared("greeting")->ParamCount, 0);
  EXPECT_EQ(Declared("Other"), nullptr);
}

TEST_F(FunctionsTest, DeclarationsWithoutEngineTypesStopTheActivation) {
  // In the first two rows only the result type is wrong and in the last two only the parameter, so
  // each message can have just one cause.
  struct TCase {
    TFieldType Result, Param;
    const char* Message;
  } Cases[] = {{ftUnknown, ftInteger, "No function result type for function 'Bad'"},
               {ftVariant, ftInteger, "No function result type for function 'Bad'"},
               {ftInteger, ftInterface, "Function parameter data type missing for function 'Bad'"},
               {ftInteger, ftUnknown, "Function parameter data type missing for function 'Bad'"}};
  for (const TCase& Case : Cases) {
    // A failed activation empties the engine object but not the component's collection, so the
    // declarations of the previous row have to be removed here.
    Functions().Clear();
    // The valid function comes first so that the engine has already taken something when Bad stops
    // the activation.
    Functions().CreateFunction(ftFloat, "Good");
    Functions().CreateFunction(Case.Result, "Bad")->Params().CreateFunctionParam(Case.Param);
    EXPECT_EQ(DatabaseErrorOf([] { Engine()->SetActive(true); }), Case.Message);
    EXPECT_FALSE(Engine()->GetActive());
    // What was written before the failure is gone again.
    EXPECT_EQ(Declared("Good"), nullptr);
  }
}

TEST_F(FunctionsTest, TheFirstItemOfANameCarriesTheValues) {
  TVORLEXFunction* First = Functions().CreateFunction(ftInteger, "Tax");
  TVORLEXFunction* Second = Functions().CreateFunction(ftFloat, "TAX");
  EXPECT_EQ(Functions().FindFunction("tax"), First);
  // Asking for the second item by its index still gives the first, because an item is resolved
  // through its name and the names differ only in case.
  EXPECT_EQ(Functions().GetItem(1), First);
  // The second item's result type was written through to the first.
  EXPECT_EQ(First->GetResultType(), ftFloat);
  EXPECT_EQ(Second->GetResultType(), ftFloat);
  EXPECT_EQ(Functions().FindFunction("none"), nullptr);
  EXPECT_EQ(DatabaseErrorOf([] { Functions().FunctionByName("none"); }),
            "Function 'none' not found");
  EXPECT_EQ(Second->DisplayName(), "TAX");
  // An item with neither a name nor a collection shows its class name. The cast settles which
  // constructor a null pointer is meant for.
  EXPECT_EQ(TVORLEXFunction(static_cast<TCollection*>(nullptr)).DisplayName(), "TVORLEXFunction");
}

TEST_F(FunctionsTest, ChangesAreRefusedWhileTheEngineIsActive) {
  TVORLEXFunction* Tax = Functions().CreateFunction(ftCurrency, "Tax");
  TVORLEXFunctionParam* Param = Tax->Params().CreateFunctionParam(ftInteger);
  Engine()->SetActive(true);
  const std::string Active = "Cannot perform this operation when the engine is active";
  EXPECT_EQ(DatabaseErrorOf([&] { Tax->SetName("Duty"); }), Active);
  EXPECT_EQ(DatabaseErrorOf([&] { Tax->SetResultType(ftFloat); }), Active);
  EXPECT_EQ(DatabaseErrorOf([&] { Param->SetDataType(ftFloat); }), Active);
  EXPECT_EQ(DatabaseErrorOf([&] { Tax->Params().CreateFunctionParam(ftFloat); }), Active);
  EXPECT_EQ(DatabaseErrorOf([&] { Functions().CreateFunction(ftFloat, "More"); }), Active);
  TVORLEXFunctions Copy(nullptr);
  // The copy is empty, but replacing the declarations is refused all the same: the check does not
  // depend on what would be assigned.
  EXPECT_EQ(DatabaseErrorOf([&] { Functions().Assign(&Copy); }), Active);
  // Unchanged values do not check.
  EXPECT_EQ(DatabaseErrorOf([&] { Tax->SetName("Tax"); }), "");
  EXPECT_EQ(DatabaseErrorOf([&] { Tax->SetResultType(ftCurrency); }), "");
  EXPECT_EQ(DatabaseErrorOf([&] { Param->SetDataType(ftInteger); }), "");
  // The refused and the unchanged calls have together left the name as it was.
  EXPECT_EQ(Tax->GetName(), "Tax");
}

TEST_F(FunctionsTest, AssignmentCopiesNamesTypesAndParameters) {
  TVORLEXFunction* Tax = Functions().CreateFunction(ftCurrency, "Tax");
  Tax->Params().CreateFunctionParam(ftString);
  TVORLEXFunctions Copy(nullptr);
  // The copy belongs to no engine, so it can be filled and changed on its own.
  Copy.Assign(&Functions());
  ASSERT_EQ(Copy.Count(), 1);
  EXPECT_TRUE(Copy.IsEqual(Functions()));
  EXPECT_TRUE(Copy.GetItem(0)->Params().IsEqual(Tax->Params()));
  // The change must stay in the copy. If the two collections shared their items, they would still
  // compare as equal.
  Copy.GetItem(0)->SetResultType(ftFloat);
  EXPECT_FALSE(Copy.IsEqual(Functions()));
}

TEST_F(FunctionsTest, SixtyFourParametersFillEveryPairAndASixtyFifthIsRefused) {
  TVORLEXFunction* Wide = Functions().CreateFunction(ftInteger, "Wide");
  // The types alternate, small integers at even positions and memos at odd ones, so a parameter
  // stored in the wrong place is noticed below.
  for (int I = 0; I < 64; ++I) Wide->Params().CreateFunctionParam(I % 2 ? ftMemo : ftSmallint);
  EXPECT_EQ(DatabaseErrorOf([&] { Wide->Params().CreateFunctionParam(ftInteger); }),
            "Function 'Wide' has more than 64 parameters");
  // Items added past the check are refused when the engine takes them.
  Wide->Params().Add();
  EXPECT_EQ(DatabaseErrorOf([] { Engine()->SetActive(true); }),
            "Function 'Wide' has more than 64 parameters");
  // Positions start at 0, so 64 is the item added too many. The activation that follows shows that
  // the earlier refusal did no lasting harm.
  Wide->Params().Delete(64);
  Engine()->SetActive(true);
  TFunctionDefinition* Definition = Declared("wide");
  ASSERT_NE(Definition, nullptr);
  ASSERT_EQ(Definition->ParamCount, 64);
  for (int I = 0; I < 64; ++I) {
    EXPECT_EQ(Definition->ParamTypes[I].DataType, I % 2 ? 3 : 5) << I;
    EXPECT_EQ(Definition->ParamTypes[I].SubType, I % 2 ? 22 : 0) << I;
  }
}

TEST_F(FunctionsTest, MoreThan1023DeclarationsAreRefused) {
  // The names run from F0 to F1022, which is exactly the 1023 allowed.
  for (int I = 0; I < 1023; ++I) Functions().CreateFunction(ftInteger, "F" + std::to_string(I));
  Engine()->SetActive(true);
  EXPECT_NE(Declared("F1022"), nullptr);
  // Needed before the next declaration, which an active engine would refuse for a different reason
  // than the limit.
  Engine()->SetActive(false);
  // The declaration itself goes through. The number of functions is checked only when the engine
  // is activated.
  Functions().CreateFunction(ftInteger, "F1023");
  EXPECT_EQ(DatabaseErrorOf([] { Engine()->SetActive(true); }),
            "More than 1023 functions are declared");
  EXPECT_FALSE(Engine()->GetActive());
}

}  // namespace
}  // namespace vorlex::testing

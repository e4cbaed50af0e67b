// The host's custom functions in a table component's filter: the engine
// component's event computes them per record, the result takes the declared
// type (5 for a float is 5.0), and what will not convert or is Null is NULL.

#include <string>
#include <vector>

#include "engine/components/engine/vorlex_engine.h"
#include "engine/components/engine/vorlex_functions.h"
#include "engine/components/params/vorlex_params.h"
#include "tests/engine/components/table/table_fixture.h"

namespace vorlex::testing {
namespace {

class CustomFunctionFilter : public TableTest {
 public:
  void SetUp() override {
    TableTest::SetUp();
    TVORLEXEngine& E = *Engine();
    E.SetActive(false);
    E.Functions().CreateFunction(ftFloat, "Lift")->Params().CreateFunctionParam(ftString);
    E.SetOnCustomFunction(
        [](TVORLEXEngine*, const std::string&, TVORLEXParams& Params, Variant& Result) {
          const std::string Key = Params[0]->AsString();
          if (Key == "int") Result = Variant(5);
          if (Key == "float") Result = Variant(2.5);
          if (Key == "text") Result = Variant("not a number");
          // "null" leaves Result Null.
        });
    E.SetActive(true);
    Exec("CREATE TABLE item (k VARCHAR(10))");
    for (const char* Key : {"int", "float", "text", "null"})
      Exec(std::string("INSERT INTO item VALUES ('") + Key + "')");
  }
  void TearDown() override {
    Engine()->SetActive(false);
    Engine()->SetOnCustomFunction(nullptr);
    Engine()->Functions().Clear();
    TableTest::TearDown();
  }
};

TEST_F(CustomFunctionFilter, FiltersOnTheConvertedResult) {
  struct TCase {
    const char* Filter;
    std::vector<std::string> Keys;
  };
  const std::vector<TCase> Cases = {
      {"Lift(k) = 5.0", {"int"}},
      {"Lift(k) > 2.0", {"int", "float"}},
      {"Lift(k) IS NULL", {"text", "null"}},
  };
  auto Table = MakeTable("item");
  Table->Open();
  for (const TCase& Case : Cases) {
    Table->SetFilter(Case.Filter);
    Table->SetFilteredValue(true);
    EXPECT_EQ(Rows(*Table), Case.Keys) << Case.Filter;
    Table->SetFilteredValue(false);
  }
}

}  // namespace
}  // namespace vorlex::testing

// Filter text as a user types it: parsed, verified, prepared and evaluated
// over every record of a small table of all the common field types (ints,
// a string, a memo, a float, a date, a 64-bit number, two secondary
// indexes), walked forwards and backwards, then dropped. The last byte of
// an input chooses the text options (case, partial compare), the optimiser's
// estimates and whether the filter stands behind another one.
#include <string>
#include <vector>

#include "fuzz/support/fuzz_harness.h"
#include "fuzz/support/small_table.h"

namespace vorlex::fuzz {
namespace {

// The small table and a filter other filters may stand behind.
struct TFilterWorld {
  TFilterWorld() { Prior = Table.Cursor().AddFilter({.Text = "Code > 2"}); }
  TSmallTable Table;
  TFilter* Prior = nullptr;
};

}  // namespace

std::vector<std::string> Seeds() {
  std::vector<std::string> Out;
  for (const char* Text : FilterTexts()) Out.push_back(std::string(Text) + '\0');
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  static TFilterWorld World;
  if (Size == 0) return 0;
  const std::uint8_t Choice = Data[Size - 1];
  const std::string Text = fuzz::Text(Data, Size - 1);
  TDataCursor& Cursor = World.Table.Cursor();
  const bool Behind = (Choice & 8) != 0;
  if (Behind) EngineErrorsOnly([&] { Cursor.ActivateFilter(World.Prior); });
  TFilter* Handle = nullptr;
  EngineErrorsOnly([&] {
    Handle = Cursor.AddFilter(
        {.Text = Text}, {.UsesPriorFilters = (Choice & 4) != 0, .EstimateCosts = (Choice & 2) != 0},
        {.CaseInsensitive = (Choice & 1) != 0, .NoPartialCompare = (Choice & 16) != 0});
    Cursor.ActivateFilter(Handle);
    World.Table.Walk();
  });
  if (Handle != nullptr) EngineErrorsOnly([&] { Cursor.DropFilter(Handle); });
  if (Behind) EngineErrorsOnly([&] { Cursor.DeactivateFilter(World.Prior); });
  return 0;
}

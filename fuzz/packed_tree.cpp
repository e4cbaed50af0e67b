// Packed expression trees as a remote client sends them with a filter:
// unpacked, renumbered from an old peer's node kinds when the last byte
// says so, and taken by the small table's cursor as a filter that is
// activated, walked and dropped, as the server does with one. The seeds are
// the packed trees of valid filters in both numberings.
#include <string>
#include <vector>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/tree/packed_tree.h"
#include "engine/foundation/os/os_memory.h"
#include "fuzz/support/small_table.h"

namespace vorlex::fuzz {
namespace {

TSmallTable& Table() {
  static TSmallTable Shared;
  return Shared;
}

constexpr std::uint8_t OldKinds = 1;
constexpr std::uint8_t ByTry = 2;

}  // namespace

std::vector<std::string> Seeds() {
  std::vector<std::string> Out;
  TDataCursor& Cursor = Table().Cursor();
  for (const char* Text : FilterTexts()) {
    EngineErrorsOnly([&] {
      TFilter* Filter = Cursor.AddFilter({.Text = Text});
      for (const std::uint8_t Choice : {std::uint8_t{0}, OldKinds}) {
        TExpToken* Tree = Filter->GetExpression();
        if (Choice == OldKinds) TranslateExpressionTokens(Tree);
        char* Buffer = nullptr;
        const std::int32_t Size = PackExpressionTokens(Tree, Buffer);
        if (Choice == OldKinds) UntranslateExpressionTokens(Tree);
        Out.push_back(std::string(Buffer, static_cast<std::size_t>(Size)) +
                      static_cast<char>(Choice));
        DeAllocMem(Buffer);
      }
      Cursor.DropFilter(Filter);
    });
  }
  return Out;
}

}  // namespace vorlex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  using namespace vorlex;
  using namespace vorlex::fuzz;
  if (Size == 0) return 0;
  const std::uint8_t Choice = Data[Size - 1];
  const auto* Packed = reinterpret_cast<const char*>(Data);
  const auto PackedSize = static_cast<std::int32_t>(Size - 1);
  TExpToken* Tree = nullptr;
  if ((Choice & ByTry) != 0) {
    if (TryUnpackExpressionTokens(Packed, PackedSize, Tree) < 0 && Tree != nullptr)
      Fault("a refused tree was handed out");
  } else {
    EngineErrorsOnly([&] { UnpackExpressionTokens(Packed, PackedSize, Tree); });
  }
  if (Tree == nullptr) return 0;
  TDataCursor& Cursor = Table().Cursor();
  TFilter* Filter = nullptr;
  EngineErrorsOnly([&] {
    try {
      if ((Choice & OldKinds) != 0) UntranslateExpressionTokens(Tree);
      CheckReceivedExpressionTokens(Tree);
      Filter = Cursor.AddFilter({.Tree = Tree}, {.OwnsExpression = true});
    } catch (...) {
      FreeExpressionTokens(Tree);
      throw;
    }
    Cursor.ActivateFilter(Filter);
    Table().Walk();
  });
  if (Filter != nullptr) EngineErrorsOnly([&] { Cursor.DropFilter(Filter); });
  return 0;
}

// The locale list of a new engine filled on first use while several threads
// ask for it at once, and character maps built on first request by whichever
// thread asks first: every thread sees the one complete list and the same maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/engine/data_engine.h"
#include "engine/foundation/engine/engine_locales.h"
#include "engine/foundation/locale/engine_string_list.h"
#include "engine/foundation/locale/locale_info.h"
#include "engine/foundation/locale/locale_list.h"

namespace vorlex {
namespace {

struct TLocaleAnswers {
  std::vector<std::string> Names;
  std::vector<std::uint32_t> IDs;
  std::vector<TLocaleCharMap> Maps;
};

// Everything a caller can learn from the list, asked in the order that
// Offset picks, so that threads start on different locales.
TLocaleAnswers Ask(TDataEngine& Engine, const std::vector<std::string>& Names, std::size_t Offset) {
  TLocaleAnswers Answers;
  Answers.Names.resize(Names.size());
  Answers.IDs.resize(Names.size());
  Answers.Maps.resize(Names.size());
  for (std::size_t Step = 0; Step < Names.size(); ++Step) {
    const std::size_t Index = (Step + Offset) % Names.size();
    Answers.IDs[Index] = ConvertLocaleConstantToID(Engine, Names[Index]);
    Answers.Names[Index] = ConvertIDToLocaleConstant(Engine, Answers.IDs[Index]);
    GetLocaleCharMap(Engine, Answers.IDs[Index], Answers.Maps[Index]);
  }
  return Answers;
}

TEST(LocaleListThreads, FirstUseFromManyThreadsFillsOneList) {
  // The answers of an engine that filled its list before any thread came.
  TDataEngine Reference;
  Reference.PopulateLocales();
  TEngineStringList List;
  GetLocaleNames(Reference, List);
  std::vector<std::string> Names;
  for (int Index = 0; Index < List.Count(); ++Index) Names.push_back(List.Strings(Index));
  ASSERT_GT(Names.size(), 10u);
  const TLocaleAnswers Expected = Ask(Reference, Names, 0);

  for (int Attempt = 0; Attempt < 5; ++Attempt) {
    TDataEngine Fresh;
    ASSERT_FALSE(Fresh.GetLocales() != nullptr && Fresh.GetLocales()->Populated());
    constexpr int Threads = 6;
    std::latch Start(Threads);
    std::vector<TLocaleAnswers> Answers(Threads);
    std::vector<std::thread> Workers;
    for (int Worker = 0; Worker < Threads; ++Worker) {
      Workers.emplace_back([&, Worker] {
        Start.arrive_and_wait();
        Answers[static_cast<std::size_t>(Worker)] =
            Ask(Fresh, Names, static_cast<std::size_t>(Worker) * 7);
      });
    }
    for (std::thread& Worker : Workers) Worker.join();

    EXPECT_EQ(Fresh.GetLocales()->Count(), static_cast<int>(KnownLocales().size()) + 1)
        << "the list was filled more than once";
    for (int Worker = 0; Worker < Threads; ++Worker) {
      const TLocaleAnswers& Got = Answers[static_cast<std::size_t>(Worker)];
      EXPECT_EQ(Got.IDs, Expected.IDs) << "thread " << Worker;
      EXPECT_EQ(Got.Names, Expected.Names) << "thread " << Worker;
      EXPECT_TRUE(Got.Maps == Expected.Maps) << "thread " << Worker;
    }
  }
}

}  // namespace
}  // namespace vorlex

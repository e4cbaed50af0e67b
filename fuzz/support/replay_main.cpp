// The replay driver: runs a target without libFuzzer, under any compiler's
// sanitizers. Given files, it runs each as one input (a finding replayed);
// otherwise it runs the target's seeds, then --runs deterministic mutations
// of them (bytes flipped, set, inserted, erased, repeated, extreme numbers,
// pieces of other seeds, words of the --dict dictionary), the same on every
// run of the same --seed (a number; the test suite keeps the default) so
// that a failure replays, and other mutations under another seed. A fault
// aborts with the input's bytes written to fuzz-replay-fault.bin in the
// directory the run started in.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_harness.h"

#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define VORLEX_FUZZ_SANITIZER_CALLBACK 1
#endif

namespace vorlex::fuzz {
namespace {

// The words of a libFuzzer dictionary: one quoted string a line, with
// \\, \" and \xNN escapes; comments and blank lines skipped.
std::vector<std::string> ReadDictionary(const std::string& Path) {
  std::vector<std::string> Words;
  std::ifstream In(Path);
  std::string Line;
  while (std::getline(In, Line)) {
    const auto Open = Line.find('"');
    const auto Close = Line.rfind('"');
    if (Line.empty() || Line[0] == '#' || Open == std::string::npos || Close <= Open) continue;
    std::string Word;
    for (std::size_t i = Open + 1; i < Close; ++i) {
      if (Line[i] == '\\' && i + 1 < Close) {
        if (Line[i + 1] == 'x' && i + 3 < Close) {
          Word += static_cast<char>(std::stoi(Line.substr(i + 2, 2), nullptr, 16));
          i += 3;
        } else {
          Word += Line[++i];
        }
      } else {
        Word += Line[i];
      }
    }
    Words.push_back(Word);
  }
  return Words;
}

class TMutator {
 public:
  TMutator(const std::vector<std::string>& Seeds, std::vector<std::string> Words,
           std::uint32_t Seed)
      : FSeeds(Seeds), FWords(std::move(Words)), FRandom(Seed) {}

  std::string Next() {
    std::string Input = FSeeds[Draw(FSeeds.size())];
    for (std::size_t Count = 1 + Draw(4); Count > 0; --Count) Mutate(Input);
    return Input;
  }

 private:
  std::size_t Draw(std::size_t Below) {
    return Below == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, Below - 1)(FRandom);
  }
  char Byte() { return static_cast<char>(Draw(256)); }

  void Mutate(std::string& Input) {
    const std::size_t At = Draw(Input.size() + 1);
    switch (Draw(FWords.empty() ? 8 : 10)) {
      case 0:  // bits flipped
        if (At < Input.size()) Input[At] = static_cast<char>(Input[At] ^ (1 << Draw(8)));
        break;
      case 1:  // a byte set
        if (At < Input.size()) Input[At] = Byte();
        break;
      case 2: {  // bytes inserted
        std::string Bytes(1 + Draw(8), '\0');
        for (char& C : Bytes) C = Byte();
        Input.insert(At, Bytes);
        break;
      }
      case 3:  // a run erased
        Input.erase(At, 1 + Draw(16));
        break;
      case 4: {  // a run repeated
        const std::string Run = Input.substr(At, 1 + Draw(32));
        Input.insert(At, Run);
        break;
      }
      case 5: {  // an extreme number over what stood there
        static const std::uint32_t Extremes[] = {0u,       1u,          0x7Fu,       0x80u,
                                                 0xFFu,    0x7FFFu,     0x8000u,     0xFFFFu,
                                                 0x10000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
        const std::uint32_t Value = Extremes[Draw(std::size(Extremes))];
        const std::size_t Width = std::size_t{1} << Draw(3);
        if (Input.size() >= Width) {
          const std::size_t Where = std::min(At, Input.size() - Width);
          std::memcpy(Input.data() + Where, &Value, std::min<std::size_t>(Width, 4));
        }
        break;
      }
      case 6: {  // a piece of another seed spliced in
        const std::string& Other = FSeeds[Draw(FSeeds.size())];
        const std::size_t From = Draw(Other.size() + 1);
        Input.insert(At, Other.substr(From, 1 + Draw(64)));
        break;
      }
      case 7:  // cut short
        Input.resize(At);
        break;
      case 8:  // a dictionary word inserted
        Input.insert(At, FWords[Draw(FWords.size())]);
        break;
      default: {  // a dictionary word over what stood there
        const std::string& Word = FWords[Draw(FWords.size())];
        Input.replace(At, std::min(Word.size(), Input.size() - At), Word);
        break;
      }
    }
  }

  const std::vector<std::string>& FSeeds;
  std::vector<std::string> FWords;
  std::mt19937 FRandom;
};

std::string Started;
const std::string* Current = nullptr;

// Leaves the input that was running when the process dies of a fault (an
// abort or a sanitizer report), so that it can be replayed under libFuzzer
// or here.
void WriteCurrent() {
  if (Current == nullptr) return;
  std::ofstream(Started + "/fuzz-replay-fault.bin", std::ios::binary) << *Current;
  std::fprintf(stderr, "fuzz replay: the input is in %s/fuzz-replay-fault.bin\n", Started.c_str());
  Current = nullptr;
}

void KeepCurrent(int) {
  WriteCurrent();
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

void Run(const std::string& Input) {
  Current = &Input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(Input.data()), Input.size());
  Current = nullptr;
}

}  // namespace
}  // namespace vorlex::fuzz

int main(int Count, char** Arguments) {
  using namespace vorlex::fuzz;
  long Runs = 0;
  std::uint32_t Seed = 20261216;
  std::string Dictionary;
  std::vector<std::string> Files;
  for (int i = 1; i < Count; ++i) {
    const std::string Argument = Arguments[i];
    if (Argument == "--runs" && i + 1 < Count) {
      Runs = std::stol(Arguments[++i]);
    } else if (Argument == "--seed" && i + 1 < Count) {
      Seed = static_cast<std::uint32_t>(std::stoul(Arguments[++i]));
    } else if (Argument == "--dict" && i + 1 < Count) {
      Dictionary = Arguments[++i];
    } else {
      Files.push_back(Argument);
    }
  }
  Started = std::filesystem::current_path().string();
  std::vector<std::string> Inputs;
  for (const std::string& File : Files) {
    std::ifstream In(File, std::ios::binary);
    if (!In) {
      std::cerr << "cannot read " << File << "\n";
      return 2;
    }
    Inputs.emplace_back(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  }
  const std::vector<std::string> Words =
      Dictionary.empty() ? std::vector<std::string>{} : ReadDictionary(Dictionary);
  if (!Dictionary.empty() && Words.empty()) {
    std::cerr << "no words in " << Dictionary << "\n";
    return 2;
  }
  PrepareScratch(TConfinement::ctOptional);
  std::signal(SIGABRT, KeepCurrent);
#ifdef VORLEX_FUZZ_SANITIZER_CALLBACK
  __sanitizer_set_death_callback(WriteCurrent);
#endif
  if (Files.empty()) Inputs = Seeds();
  for (const std::string& Input : Inputs) Run(Input);
  if (Files.empty() && !Inputs.empty()) {
    TMutator Mutator(Inputs, Words, Seed);
    for (long i = 0; i < Runs; ++i) Run(Mutator.Next());
  }
  std::cout << "fuzz replay: " << Inputs.size() << " seeds or files, " << (Files.empty() ? Runs : 0)
            << " mutations, no fault\n";
  return 0;
}

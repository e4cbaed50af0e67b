// Seeded damage for the hostile-input tests: byte flips, cuts, garbage
// spliced in and extreme numbers written over stored counts and sizes, each
// drawn from one seed so a failing case replays exactly; and the one rule
// every case checks, that damage ends in an engine error or in success and
// never in any other exception.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include "engine/foundation/errors/engine_error.h"
#include "tests/engine/faults/file_bytes.h"

namespace vorlex::hostile {

using faults::FileBytes;
using faults::PutFileBytes;

// What a piece of damage did, for the failure message that names the seed.
struct TDamage {
  std::string Bytes;
  std::string Description;
};

// Damages Bytes once, drawn from Random. Half of the damage falls in the
// first HeadBytes bytes, where the stored headers sit and a wrong value
// does the most harm.
inline TDamage Damage(std::string Bytes, std::mt19937& Random, std::size_t HeadBytes = 512) {
  TDamage Out;
  if (Bytes.empty()) {
    Out.Bytes = std::string(1, '\xFF');
    Out.Description = "garbage in an empty file";
    return Out;
  }
  const auto Draw = [&](std::size_t Below) {
    return Below == 0 ? std::size_t{0}
                      : std::uniform_int_distribution<std::size_t>(0, Below - 1)(Random);
  };
  const std::size_t Span = Draw(2) == 0 ? std::min(HeadBytes, Bytes.size()) : Bytes.size();
  const std::size_t At = Draw(Span);
  switch (Draw(5)) {
    case 0: {  // a few bytes flipped
      const std::size_t Count = 1 + Draw(8);
      for (std::size_t i = 0; i < Count; ++i) {
        const std::size_t Where = Draw(Span);
        Bytes[Where] = static_cast<char>(Bytes[Where] ^ static_cast<char>(1 + Draw(255)));
      }
      Out.Description = std::to_string(Count) + " bytes flipped from " + std::to_string(At);
      break;
    }
    case 1:  // cut short
      Bytes.resize(At);
      Out.Description = "cut to " + std::to_string(At) + " bytes";
      break;
    case 2: {  // garbage over a run
      const std::size_t Count = std::min<std::size_t>(1 + Draw(64), Bytes.size() - At);
      for (std::size_t i = 0; i < Count; ++i) Bytes[At + i] = static_cast<char>(Draw(256));
      Out.Description = std::to_string(Count) + " garbage bytes at " + std::to_string(At);
      break;
    }
    case 3: {  // garbage inserted: everything after it moves
      std::string Garbage(1 + Draw(40), '\0');
      for (char& C : Garbage) C = static_cast<char>(Draw(256));
      Bytes.insert(At, Garbage);
      Out.Description = std::to_string(Garbage.size()) + " bytes inserted at " + std::to_string(At);
      break;
    }
    default: {  // an extreme 16- or 32-bit number over whatever stood there
      static const std::uint32_t Extremes[] = {0u,          1u,          0x7FFFu,     0x8000u,
                                               0xFFFFu,     0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                               0x00010000u, 0x40000000u};
      const std::uint32_t Value = Extremes[Draw(std::size(Extremes))];
      const std::size_t Width = Draw(2) == 0 ? 2 : 4;
      const std::size_t Where = std::min(At, Bytes.size() - std::min(Width, Bytes.size()));
      std::memcpy(Bytes.data() + Where, &Value, std::min(Width, Bytes.size()));
      Out.Description = std::to_string(Value) + " written over " + std::to_string(Width) +
                        " bytes at " + std::to_string(Where);
      break;
    }
  }
  Out.Bytes = std::move(Bytes);
  return Out;
}

// Runs Body: an engine error is a clean refusal (answered with its code, 0
// when there was none); any other exception fails the test, named by Where.
template <typename TBody>
int EngineErrorOnly(const std::string& Where, TBody&& Body) {
  try {
    Body();
  } catch (const EVORLEXEngineError& E) {
    return E.ErrorCode == 0 ? -1 : E.ErrorCode;
  } catch (const std::overflow_error&) {
    // The evaluator's floating-point exceptions: an overflowing result and
    // an invalid operation end the evaluation with these by design.
    return -3;
  } catch (const std::domain_error&) {
    return -3;
  } catch (const std::exception& E) {
    ADD_FAILURE() << Where << ": not an engine error: " << E.what();
    return -2;
  } catch (...) {
    ADD_FAILURE() << Where << ": not an engine error";
    return -2;
  }
  return 0;
}

}  // namespace vorlex::hostile

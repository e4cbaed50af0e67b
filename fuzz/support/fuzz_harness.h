// What every fuzz target shares: the valid inputs it starts from, the
// scratch directory it works in (its only writable place once confined),
// and the one rule every input is held to: an engine error is a clean
// refusal, anything else (another exception, a crash, a sanitizer report)
// is a fault and stops the run.
//
// A target is one source file defining LLVMFuzzerTestOneInput and
// vorlex::fuzz::Seeds. It links either with libFuzzer (clang, coverage
// guided) or with the replay driver (any compiler: the seeds, then a fixed
// number of deterministic mutations of them), which is how the test suite
// runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/errors/engine_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace vorlex::fuzz {

// The target's valid inputs, the start of its corpus. Defined by each target.
std::vector<std::string> Seeds();

// Makes the scratch directory, makes it the current directory and confines
// the process's writes to it (and to the directory the run started in,
// where the fuzzer keeps its corpus and findings): in a private mount
// namespace every other mount is read-only. Called once before the first
// input. Where the system gives the process no mount namespace of its own,
// a root process stops here unless Confinement is ctOptional: the replay of
// the seeds and their fixed mutations in the test suite may then run with
// only the scratch directory and the engine's own checks confining it, as
// every other test does; the unbounded fuzzer may not.
enum class TConfinement { ctRequired, ctOptional };
void PrepareScratch(TConfinement Confinement = TConfinement::ctRequired);

// The scratch directory, ending in a separator.
const std::string& Scratch();

// Removes every entry of the scratch directory but those named in Keep.
void ClearScratch(const std::vector<std::string>& Keep = {});

// The files of a directory, kept to be put back after an input changed them.
using TSavedFiles = std::vector<std::pair<std::string, std::string>>;
// The files of Directory (full names and contents), those named Skip left out.
TSavedFiles SaveFiles(const std::string& Directory, const std::string& Skip = {});
// Empties Directory and puts Saved back into it.
void PutFilesBack(const std::string& Directory, const TSavedFiles& Saved);

// Writes Bytes to the scratch entry Name.
void PutScratchFile(const std::string& Name, const std::string& Bytes);
std::string ScratchFile(const std::string& Name);

// Reports a fault and aborts, so that the fuzzer records the input.
[[noreturn]] void Fault(const char* What);

// Runs Body: engine errors, the evaluator's floating-point exceptions (an
// overflowing result, an invalid operation) and its guards against a
// function node without an argument it needs or with a result longer than
// its node declares (which only a received tree can have; the server
// answers them as errors) are clean refusals and answer false; any other
// exception is a fault.
template <typename TBody>
bool EngineErrorsOnly(TBody&& Body) {
  try {
    Body();
    return true;
  } catch (const EVORLEXEngineError&) {
  } catch (const std::overflow_error&) {
  } catch (const std::domain_error&) {
  } catch (const std::out_of_range& E) {
    if (std::string_view(E.what()) != "expression function argument missing") Fault(E.what());
  } catch (const std::length_error& E) {
    if (std::string_view(E.what()) != "string function result too long") Fault(E.what());
  } catch (const std::exception& E) {
    Fault(E.what());
  } catch (...) {
    Fault("an exception of an unknown type");
  }
  return false;
}

// The input as text.
inline std::string Text(const std::uint8_t* Data, std::size_t Size) {
  return std::string(reinterpret_cast<const char*>(Data), Size);
}

}  // namespace vorlex::fuzz

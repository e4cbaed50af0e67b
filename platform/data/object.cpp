/*
 * Names objects by their run-time type and supplies the default assignment. A copy succeeds where
 * a class overrides Assign or its source overrides AssignTo; otherwise the base AssignTo raises.
 */
#include "platform/data/object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/foundation/os/convert_error.h"

namespace vorlex {

std::string TObject::ClassName() const {
  const char* Mangled = typeid(*this).name();
  int Status = 0;
  // The demangler allocates the text with malloc, hence std::free. If it fails, the mangled name
  // is used.
  std::unique_ptr<char, void (*)(void*)> Plain(
      abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), std::free);
  std::string Name = Status == 0 && Plain ? Plain.get() : Mangled;
  const std::size_t Colon = Name.rfind("::");
  return Colon == std::string::npos ? Name : Name.substr(Colon + 2);
}

namespace {

[[noreturn]] void RefuseAssignment(const TPersistent* Source, const TPersistent* Dest) {
  ConvertErrorFmt("Cannot assign a %s to a %s",
                  {Source ? Source->ClassName() : std::string("nil"), Dest->ClassName()});
}

}  // namespace

void TPersistent::Assign(const TPersistent* Source) {
  // Tested first because the next line calls through Source.
  if (Source == nullptr) RefuseAssignment(Source, this);
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  RefuseAssignment(this, Dest);
}

}  // namespace vorlex

/*
 * Builds the library's error texts and throws them: DatabaseErrorFmt fills a pattern through
 * FormatText and hands the result to DatabaseError, which adds the component's name.
 */
#include "platform/data/data_errors.h"

#include "platform/data/component.h"

namespace vorlex {

void Abort() {
  throw EAbort();
}

std::string FormatText(std::string_view Pattern, std::initializer_list<std::string> Arguments) {
  std::string Out;
  Out.reserve(Pattern.size() + 16);
  auto Next = Arguments.begin();
  for (std::size_t I = 0; I < Pattern.size(); ++I) {
    const char C = Pattern[I];
    // A lone % at the end, or before another letter, is copied as it stands.
    if (C == '%' && I + 1 < Pattern.size()) {
      const char Kind = Pattern[I + 1];
      if (Kind == '%') {
        Out.push_back('%');
        ++I;
        continue;
      }
      if (Kind == 's' || Kind == 'd' || Kind == 'u') {
        // With too few arguments the placeholder vanishes; surplus arguments are ignored. "%s:
        // 5%%" with "A" gives "A: 5%".
        if (Next != Arguments.end()) Out.append(*Next++);
        ++I;
        continue;
      }
    }
    Out.push_back(C);
  }
  return Out;
}

void DatabaseError(const std::string& Message, const TComponent* Component) {
  if (Component != nullptr && !Component->Name().empty())
    throw EDatabaseError(Component->Name() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(std::string_view Pattern, std::initializer_list<std::string> Arguments,
                      const TComponent* Component) {
  DatabaseError(FormatText(Pattern, Arguments), Component);
}

}  // namespace vorlex

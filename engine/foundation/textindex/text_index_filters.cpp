// The text and token filter hooks of full-text indexing.
#include "engine/foundation/textindex/text_index_filters.h"

namespace vorlex {

bool TextIndexFilter(const TTextIndexCallbacks& Callbacks, const std::string& TableName,
                     const std::string& FieldName, std::string_view Text, std::string& OutText) {
  if (Callbacks.TextIndexFilterCallback == nullptr) return false;
  std::string Filtered(Text);
  try {
    Callbacks.TextIndexFilterCallback(Callbacks.TextIndexFilterOwner, TableName, FieldName,
                                      Filtered);
  } catch (...) {
    // An application hook must not stop indexing: the text stays as it was.
    return false;
  }
  OutText = std::move(Filtered);
  return true;
}

bool TextIndexTokenFilter(const TTextIndexCallbacks& Callbacks, const std::string& TableName,
                          const std::string& FieldName, const std::string& Word) {
  if (Callbacks.TextIndexTokenFilterCallback == nullptr) return true;
  bool Include = true;
  try {
    Callbacks.TextIndexTokenFilterCallback(Callbacks.TextIndexTokenFilterOwner, TableName,
                                           FieldName, Word, Include);
  } catch (...) {
    return true;
  }
  return Include;
}

}  // namespace vorlex

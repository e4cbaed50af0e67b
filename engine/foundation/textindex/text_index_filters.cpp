// The text and token filter hooks of full-text indexing.
#include "engine/foundation/textindex/text_index_filters.h"

#include "engine/foundation/engine/data_engine.h"

namespace vorlex {

bool TextIndexFilter(const TDataEngine& Engine, const std::string& TableName,
                     const std::string& FieldName, std::string_view Text, std::string& OutText) {
  if (Engine.TextIndexFilterCallback == nullptr) return false;
  std::string Filtered(Text);
  try {
    Engine.TextIndexFilterCallback(Engine.TextIndexFilterOwner, TableName, FieldName, Filtered);
  } catch (...) {
    // An application hook must not stop indexing: the text stays as it was.
    return false;
  }
  OutText = std::move(Filtered);
  return true;
}

bool TextIndexTokenFilter(const TDataEngine& Engine, const std::string& TableName,
                          const std::string& FieldName, const std::string& Word) {
  if (Engine.TextIndexTokenFilterCallback == nullptr) return true;
  bool Include = true;
  try {
    Engine.TextIndexTokenFilterCallback(Engine.TextIndexTokenFilterOwner, TableName, FieldName,
                                        Word, Include);
  } catch (...) {
    return true;
  }
  return Include;
}

}  // namespace vorlex

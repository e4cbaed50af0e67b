/*
 * Translates a library field type into the engine's type and subtype codes through one switch.
 * FindEngineFieldType answers with an empty optional when there is no counterpart, for callers
 * that can go on without one. EngineFieldType builds on it and turns that empty answer into a
 * database error.
 */
#include "engine/components/engine/engine_field_type.h"

#include "platform/data/data_errors.h"

namespace vorlex {

std::optional<TEngineFieldType> FindEngineFieldType(TFieldType Type) {
  // Types sharing an engine type are told apart by subtype alone: ftString is 1 with 0, ftGuid 1
  // with 50. Both codes must therefore be carried together.
  switch (Type) {
    case ftString:
      return TEngineFieldType{1, 0};
    case ftFixedChar:
      return TEngineFieldType{1, 31};
    case ftWideString:
      return TEngineFieldType{1, 32};
    case ftGuid:
      return TEngineFieldType{1, 50};
    case ftSmallint:
      return TEngineFieldType{5, 0};
    case ftInteger:
      return TEngineFieldType{6, 0};
    case ftAutoInc:
      return TEngineFieldType{6, 29};
    case ftWord:
      return TEngineFieldType{12, 0};
    case ftBoolean:
      return TEngineFieldType{4, 0};
    case ftFloat:
      return TEngineFieldType{7, 0};
    case ftCurrency:
      return TEngineFieldType{7, 21};
    case ftBCD:
      return TEngineFieldType{8, 0};
    case ftDate:
      return TEngineFieldType{2, 0};
    case ftTime:
      return TEngineFieldType{10, 0};
    case ftDateTime:
      return TEngineFieldType{11, 0};
    case ftBytes:
      return TEngineFieldType{9, 0};
    case ftVarBytes:
      return TEngineFieldType{15, 0};
    case ftLargeint:
      return TEngineFieldType{18, 0};
    // These six share one pair, so the library type cannot be recovered from it.
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return TEngineFieldType{3, 0};
    case ftMemo:
    case ftFmtMemo:
      return TEngineFieldType{3, 22};
    case ftGraphic:
      return TEngineFieldType{3, 26};
    default:
      // ftCursor and ftADT to ftDataSet have no stored form in the engine;
      // the rest have no engine type at all.
      return std::nullopt;
  }
}

TEngineFieldType EngineFieldType(TFieldType Type) {
  const std::optional<TEngineFieldType> Found = FindEngineFieldType(Type);
  if (!Found)
    DatabaseErrorFmt("Field type %s is not supported by the engine", {FieldTypeName(Type)});
  // Reached only with a value, because DatabaseErrorFmt raises.
  return *Found;
}

}  // namespace vorlex

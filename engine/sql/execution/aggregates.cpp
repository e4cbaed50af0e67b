/*
 * Computes the aggregates of a grouped query inside its result records. PutAggregateValue writes
 * one source value into a fresh record, TGroupMerger adds such records into their group's record,
 * and CalculateGroupRecord finishes the group. Until that last step an average column holds a
 * running sum and a deviation column a sum of squares, with the count and the plain sum in
 * companion fields. The finishing step must run once per group, as it overwrites those sums.
 * Running sums are a separate pass with a carried record.
 */
#include "engine/sql/execution/aggregates.h"

#include <cmath>
#include <cstring>

#include "engine/cursor/core/data_cursor.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/foundation/types/field_types.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

namespace {

// A TCurrency is an integer in ten-thousandths, so 1.25 is held as 12500.
constexpr TCurrency CurrencyScale = 10000;

// Values sit one byte after the start of their field and may be unaligned, so they are copied
// instead of being read through a typed pointer.
template <typename T>
T Load(const void* Data) {
  T Value;
  std::memcpy(&Value, Data, sizeof(T));
  return Value;
}

template <typename T>
void Store(void* Data, T Value) {
  std::memcpy(Data, &Value, sizeof(T));
}

bool IsIntegerType(std::uint8_t Type) {
  switch (Type) {
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_UINT16:
    case VORLEX_TYPE_INT32:
    case VORLEX_TYPE_DATE:
    case VORLEX_TYPE_TIME:
    case VORLEX_TYPE_INT64:
    case VORLEX_TYPE_BOOL:
      return true;
    default:
      return false;
  }
}

// BOOL is stored in 16 bits; the default covers the 32-bit types, DATE and TIME among them.
std::int64_t ReadInteger(std::uint8_t Type, const void* Data) {
  switch (Type) {
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_BOOL:
      return Load<std::int16_t>(Data);
    case VORLEX_TYPE_UINT16:
      return Load<std::uint16_t>(Data);
    case VORLEX_TYPE_INT64:
      return Load<std::int64_t>(Data);
    default:
      return Load<std::int32_t>(Data);
  }
}

// Stores the low bits of Value in the integer type (wrapping as the type does).
void WriteInteger(std::uint8_t Type, void* Data, std::int64_t Value) {
  switch (Type) {
    case VORLEX_TYPE_INT16:
    case VORLEX_TYPE_BOOL:
      Store(Data, static_cast<std::int16_t>(Value));
      break;
    case VORLEX_TYPE_UINT16:
      Store(Data, static_cast<std::uint16_t>(Value));
      break;
    case VORLEX_TYPE_INT64:
      Store(Data, Value);
      break;
    default:
      Store(Data, static_cast<std::int32_t>(static_cast<std::uint32_t>(Value)));
      break;
  }
}

// A BCD that does not convert to currency counts as 0, so BCD arithmetic here is limited to the
// range and four decimals of TCurrency.
TCurrency ReadCurrency(const void* Data) {
  TCurrency Value = 0;
  if (!TryTBCDToCurr(BCDFromBytes(Data), Value)) return 0;
  return Value;
}

void WriteCurrency(void* Data, TCurrency Value, std::uint8_t Decimals) {
  TBCD Result;
  CurrToTBCD(Value, Decimals, Result);
  BCDToBytes(Result, Data);
}

double ReadFloat(std::uint8_t Type, const void* Data) {
  switch (Type) {
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_TIMESTAMP:
      return Load<double>(Data);
    case VORLEX_TYPE_BCD:
      return static_cast<double>(ReadCurrency(Data)) / static_cast<double>(CurrencyScale);
    default:
      return static_cast<double>(ReadInteger(Type, Data));
  }
}

// Wrapping additions: integer totals keep the width of their type.
std::int32_t Add32(std::int32_t A, std::int32_t B) {
  // The sum is formed unsigned because signed overflow is undefined: 2147483647 plus 1 gives
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(A) + static_cast<std::uint32_t>(B));
}
std::int64_t Add64(std::int64_t A, std::int64_t B) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(A) + static_cast<std::uint64_t>(B));
}

// A field of a result record: the has-value byte, then the value.
struct TSlot {
  const TFieldDefinition* Definition = nullptr;
  std::uint8_t* Bytes = nullptr;
  bool IsNull() const { return Bytes[0] == 0; }
  std::uint8_t* Value() const { return Bytes + 1; }
  void SetNull() const { std::memset(Bytes, 0, 1u + Definition->PhysicalSize); }
  // Marks the field as holding a value but leaves the value bytes alone, so the caller has to
  // write them too.
  void SetPresent() const { Bytes[0] = 1; }
};

TSlot SlotAt(const TFieldDefinition* Definition, std::uint8_t* Record) {
  return {Definition, Record + Definition->Offset};
}

// The slot type has only a writable pointer, so the constness is cast away; a slot made this way
// is for reading only.
const TSlot SlotAt(const TFieldDefinition* Definition, const std::uint8_t* Record) {
  return SlotAt(Definition, const_cast<std::uint8_t*>(Record));
}

// Looks the definition up by field number on each call. The per-record paths use SlotAt with
// definitions resolved beforehand instead.
TSlot SlotOf(TDataCursor& Result, std::uint16_t FieldNumber, std::uint8_t* Record) {
  return SlotAt(Result.GetPhysicalFieldDefinition(FieldNumber), Record);
}

const TSlot SlotOf(TDataCursor& Result, std::uint16_t FieldNumber, const std::uint8_t* Record) {
  return SlotOf(Result, FieldNumber, const_cast<std::uint8_t*>(Record));
}

void PutCount(const TSlot& Slot, std::int32_t Count) {
  Slot.SetPresent();
  Store(Slot.Value(), Count);
}

// Adds one to a count slot (NULL counts as 0).
void IncrementCount(const TSlot& Slot) {
  const std::int32_t Count = Slot.IsNull() ? 0 : Load<std::int32_t>(Slot.Value());
  PutCount(Slot, Add32(Count, 1));
}

// Adds a 64-bit amount into a 64-bit total slot (NULL counts as 0).
void AddToTotal64(const TSlot& Slot, std::int64_t Amount) {
  const std::int64_t Total = Slot.IsNull() ? 0 : Load<std::int64_t>(Slot.Value());
  Slot.SetPresent();
  Store(Slot.Value(), Add64(Total, Amount));
}

void AddToFloat(const TSlot& Slot, double Amount) {
  const double Total = Slot.IsNull() ? 0 : Load<double>(Slot.Value());
  Slot.SetPresent();
  Store(Slot.Value(), Total + Amount);
}

// Writes a value of Type into a slot of another (numeric) type.
void WriteConverted(const TSlot& Slot, std::uint8_t Type, const void* Value) {
  const std::uint8_t Target = Slot.Definition->DataType;
  Slot.SetPresent();
  // Equal types are copied byte for byte, so Value must supply the column's full physical size.
  // Strings are excluded because the source may be shorter or longer than the column.
  if (Target == Type && Target != VORLEX_TYPE_ZSTRING) {
    std::memcpy(Slot.Value(), Value, Slot.Definition->PhysicalSize);
    return;
  }
  if (Target == VORLEX_TYPE_ZSTRING && Type == VORLEX_TYPE_ZSTRING) {
    const std::size_t Room = Slot.Definition->PhysicalSize;
    // The search for the terminator stops at the column's size. With 10 bytes of room, a text of
    // 12 gives a length of 10, and 9 bytes are copied so that the last one stays zero.
    const std::size_t Length = strnlen(static_cast<const char*>(Value), Room);
    std::memset(Slot.Value(), 0, Room);
    std::memcpy(Slot.Value(), Value, Length < Room ? Length : Room - 1);
    return;
  }
  switch (Target) {
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_TIMESTAMP:
      Store(Slot.Value(), ReadFloat(Type, Value));
      break;
    case VORLEX_TYPE_BCD:
      WriteCurrency(Slot.Value(),
                    Type == VORLEX_TYPE_BCD
                        ? ReadCurrency(Value)
                        : static_cast<TCurrency>(std::llround(ReadFloat(Type, Value) *
                                                              static_cast<double>(CurrencyScale))),
                    Slot.Definition->Decimals);
      break;
    default:
      // Integers avoid the detour through double, which cannot hold every 64-bit value above 2 to
      // the power of 53 exactly. Other sources lose their fraction toward zero, so 2.9 becomes 2.
      if (IsIntegerType(Type)) {
        WriteInteger(Target, Slot.Value(), ReadInteger(Type, Value));
      } else {
        WriteInteger(Target, Slot.Value(), static_cast<std::int64_t>(ReadFloat(Type, Value)));
      }
      break;
  }
}

// Negative, 0 or positive as A sorts before, with or after B.
int CompareValues(const TFieldDefinition& Definition, const std::uint8_t* A, const std::uint8_t* B,
                  std::int32_t LocaleID) {
  switch (Definition.DataType) {
    case VORLEX_TYPE_ZSTRING:
      return OSCompareStrings(LocaleID, reinterpret_cast<const char*>(A),
                              reinterpret_cast<const char*>(B), 0, false);
    case VORLEX_TYPE_FLOAT:
    case VORLEX_TYPE_TIMESTAMP: {
      const double X = Load<double>(A);
      const double Y = Load<double>(B);
      return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    case VORLEX_TYPE_BCD: {
      const TCurrency X = ReadCurrency(A);
      const TCurrency Y = ReadCurrency(B);
      return X < Y ? -1 : (X > Y ? 1 : 0);
    }
    default:
      if (IsIntegerType(Definition.DataType)) {
        const std::int64_t X = ReadInteger(Definition.DataType, A);
        const std::int64_t Y = ReadInteger(Definition.DataType, B);
        return X < Y ? -1 : (X > Y ? 1 : 0);
      }
      // Types without an order here compare as equal, so a minimum or maximum keeps the first
      // value it got.
      return 0;
  }
}

template <typename TBody>
void ForEachAggregate(TDataQuery& Query, TBody&& Body) {
  // Visible fields come first, then the hidden ones, which need the same merging and finishing.
  for (auto* List : {&Query.ResultFields(), &Query.HiddenResultFields()}) {
    for (const auto& Field : *List) {
      if (Field->Calculation != rcNone) Body(*Field);
    }
  }
}

}  // namespace

// Writes the form of Value that a group accumulates into Out and returns the type of what it
// wrote, which can differ from DataType. Sums and averages widen small integers one step, 16 bits
// to 32 and 32 bits to 64, to delay overflow. Out needs room for a TBCD, the largest result.
std::uint8_t MassageCalculatedField(TResultCalculation Calculation, std::uint8_t DataType,
                                    const void* Value, void* Out) {
  switch (Calculation) {
    case rcSum:
    case rcRunSum:
    case rcAvg:
      if (DataType == VORLEX_TYPE_INT16 || DataType == VORLEX_TYPE_UINT16) {
        Store(Out, static_cast<std::int32_t>(ReadInteger(DataType, Value)));
        return VORLEX_TYPE_INT32;
      }
      if (DataType == VORLEX_TYPE_INT32) {
        Store(Out, ReadInteger(DataType, Value));
        return VORLEX_TYPE_INT64;
      }
      break;
    case rcStdDev: {
      // The square is what gets summed for a deviation; the plain value goes to the sum field
      // under rcStdDevSum.
      const double X = ReadFloat(DataType, Value);
      Store(Out, X * X);
      return VORLEX_TYPE_FLOAT;
    }
    case rcStdDevSum:
      Store(Out, ReadFloat(DataType, Value));
      return VORLEX_TYPE_FLOAT;
    case rcCount:
      Store(Out, std::int32_t{1});
      return VORLEX_TYPE_INT32;
    default:
      break;
  }
  // This fixed-size copy cannot carry strings, which is why PutAggregateValue writes those into
  // the column itself.
  const std::size_t Size = DataType == VORLEX_TYPE_BCD ? sizeof(TBCD) : 8;
  std::memcpy(Out, Value, Size);
  return DataType;
}

TAggregateSlots ResolveAggregateSlots(TDataCursor& Result, const TResultField& Field) {
  TAggregateSlots Slots;
  Slots.Field = &Field;
  Slots.Column = Result.GetPhysicalFieldDefinition(Field.ResultFieldNumber);
  if (Field.Calculation == rcAvg || Field.Calculation == rcStdDev) {
    Slots.Count = Result.GetPhysicalFieldDefinition(Field.CountFieldNumber);
  }
  // Sum stays null for a field without a sum number. Averages allow for that, but a standard
  // deviation needs the field, since its mean is derived from it.
  if (Field.SumFieldNumber != 0)
    Slots.Sum = Result.GetPhysicalFieldDefinition(Field.SumFieldNumber);
  return Slots;
}

void PutAggregateValue(const TAggregateSlots& Slots, const TSourceValue& Value,
                       std::uint8_t* Record) {
  const TResultField& Field = *Slots.Field;
  const TSlot Column = SlotAt(Slots.Column, Record);
  if (Field.Calculation == rcCount) {
    // A plain count ignores NULL and stores 0 for it, while CountAll counts the row whatever its
    // value.
    PutCount(Column, Value.Data != nullptr || Field.CountAll ? 1 : 0);
    return;
  }
  // A NULL leaves the column and its companion fields untouched, so the record must come in with
  // them marked NULL.
  if (Value.Data == nullptr) return;
  switch (Field.Calculation) {
    case rcAvg: {
      alignas(8) std::uint8_t Widened[sizeof(TBCD)];
      const std::uint8_t Type = MassageCalculatedField(rcAvg, Value.DataType, Value.Data, Widened);
      WriteConverted(Column, Type, Widened);
      PutCount(SlotAt(Slots.Count, Record), 1);
      if (Slots.Sum != nullptr) {
        // Besides the widened value in the column, the average keeps a 64-bit integer total when
        // it has a sum field; CalculateGroupRecord prefers that one.
        AddToTotal64(SlotAt(Slots.Sum, Record), ReadInteger(Value.DataType, Value.Data));
      }
      break;
    }
    case rcStdDev: {
      // A value of 3 leaves 9 in the column, 3 in the sum and 1 in the count.
      const double X = ReadFloat(Value.DataType, Value.Data);
      Column.SetPresent();
      Store(Column.Value(), X * X);
      const TSlot Sum = SlotAt(Slots.Sum, Record);
      Sum.SetPresent();
      Store(Sum.Value(), X);
      PutCount(SlotAt(Slots.Count, Record), 1);
      break;
    }
    default: {
      if (Value.DataType == VORLEX_TYPE_ZSTRING) {
        WriteConverted(Column, Value.DataType, Value.Data);
        break;
      }
      alignas(8) std::uint8_t Widened[sizeof(TBCD)];
      const std::uint8_t Type =
          MassageCalculatedField(Field.Calculation, Value.DataType, Value.Data, Widened);
      WriteConverted(Column, Type, Widened);
      break;
    }
  }
}

// Folds New into Group, both being value bytes in the type Definition gives. The has-value byte is
// left to the caller, who passes its earlier state as GroupIsNull and sets it afterwards.
void ProcessCalculation(TResultCalculation Calculation, const TFieldDefinition& Definition,
                        bool GroupIsNull, std::uint8_t* Group, const std::uint8_t* New,
                        std::int32_t LocaleID) {
  const std::uint8_t Type = Definition.DataType;
  switch (Calculation) {
    case rcSum:
    case rcRunSum:
    case rcAvg:
      // The bytes of a NULL group carry no total, so the first value replaces them instead of
      // being added.
      if (GroupIsNull) {
        std::memcpy(Group, New, Definition.PhysicalSize);
        return;
      }
      switch (Type) {
        case VORLEX_TYPE_DATE:
        case VORLEX_TYPE_INT32:
        case VORLEX_TYPE_TIME:
          Store(Group, Add32(Load<std::int32_t>(Group), Load<std::int32_t>(New)));
          break;
        case VORLEX_TYPE_FLOAT:
        case VORLEX_TYPE_TIMESTAMP:
          Store(Group, Load<double>(Group) + Load<double>(New));
          break;
        case VORLEX_TYPE_BCD:
          WriteCurrency(Group, ReadCurrency(Group) + ReadCurrency(New), Definition.Decimals);
          break;
        case VORLEX_TYPE_INT64:
          Store(Group, Add64(Load<std::int64_t>(Group), Load<std::int64_t>(New)));
          break;
        default:
          break;
      }
      return;
    case rcMin:
    case rcMax: {
      if (GroupIsNull) {
        std::memcpy(Group, New, Definition.PhysicalSize);
        return;
      }
      const int Order = CompareValues(Definition, New, Group, LocaleID);
      // New is the first operand, so a negative order means it is smaller. On a tie the group
      // keeps the value it has.
      if ((Calculation == rcMin && Order < 0) || (Calculation == rcMax && Order > 0)) {
        std::memcpy(Group, New, Definition.PhysicalSize);
      }
      return;
    }
    case rcStdDev:
    case rcStdDevSum:
      Store(Group, (GroupIsNull ? 0.0 : Load<double>(Group)) + Load<double>(New));
      return;
    case rcCount:
      // Adds one per call and does not read New; TGroupMerger adds stored counts itself.
      Store(Group, Add32(GroupIsNull ? 0 : Load<std::int32_t>(Group), 1));
      return;
    default:
      return;
  }
}

// The fields are looked up once here so that Merge need not do it per record. The slots point into
// the query's fields and the cursor's definitions, so both must outlive the merger.
TGroupMerger::TGroupMerger(TDataQuery& Query, TDataCursor& Result)
    : FLocaleID(QueryLocaleID(Query)) {
  ForEachAggregate(Query, [&](const TResultField& Field) {
    FAggregates.push_back(ResolveAggregateSlots(Result, Field));
  });
}

void TGroupMerger::Merge(const std::uint8_t* New, std::uint8_t* Group) const {
  for (const TAggregateSlots& Slots : FAggregates) {
    const TResultField& Field = *Slots.Field;
    const TSlot Incoming = SlotAt(Slots.Column, New);
    const TSlot Target = SlotAt(Slots.Column, Group);
    if (Field.Calculation == rcCount) {
      // A count is 0, never NULL, even when every value was NULL.
      const std::int32_t Have = Target.IsNull() ? 0 : Load<std::int32_t>(Target.Value());
      const std::int32_t Add = Incoming.IsNull() ? 0 : Load<std::int32_t>(Incoming.Value());
      PutCount(Target, Add32(Have, Add));
      continue;
    }
    // A NULL changes neither the total nor the count, which keeps it out of averages and
    // deviations.
    if (Incoming.IsNull()) continue;
    // Read before SetPresent below, because ProcessCalculation must know whether the target bytes
    // already hold a total.
    const bool WasNull = Target.IsNull();
    ProcessCalculation(Field.Calculation, *Target.Definition, WasNull, Target.Value(),
                       Incoming.Value(), FLocaleID);
    Target.SetPresent();
    if (Field.Calculation == rcAvg || Field.Calculation == rcStdDev) {
      // The count grows by one, not by the count in New, so New must stand for a single source
      // value and not for a group merged earlier.
      IncrementCount(SlotAt(Slots.Count, Group));
    }
    if (Field.Calculation == rcStdDev) {
      // The squares were already added through the column. After the values 2 and 4 the column
      // holds 20, the sum 6 and the count 2.
      AddToFloat(SlotAt(Slots.Sum, Group), Load<double>(SlotAt(Slots.Sum, New).Value()));
    } else if (Field.Calculation == rcAvg && Slots.Sum != nullptr) {
      AddToTotal64(SlotAt(Slots.Sum, Group), Load<std::int64_t>(SlotAt(Slots.Sum, New).Value()));
    }
  }
}

void CalculateGroupRecord(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record) {
  ForEachAggregate(Query, [&](const TResultField& Field) {
    if (Field.Calculation != rcAvg && Field.Calculation != rcStdDev) return;
    const TSlot Column = SlotOf(Result, Field.ResultFieldNumber, Record);
    // A group without any non-NULL value keeps a NULL average or deviation.
    if (Column.IsNull()) return;
    const TSlot CountSlot = SlotOf(Result, Field.CountFieldNumber, Record);
    const std::int64_t Count = CountSlot.IsNull() ? 0 : Load<std::int32_t>(CountSlot.Value());
    if (Field.Calculation == rcStdDev) {
      const double N = static_cast<double>(Count);
      const double Q = Load<double>(Column.Value());
      const TSlot SumSlot = SlotOf(Result, Field.SumFieldNumber, Record);
      const double S = SumSlot.IsNull() ? 0 : Load<double>(SumSlot.Value());
      // One value has no spread to measure and gives 0, which also avoids dividing by N - 1 = 0.
      // For 2, 4 and 6 the squares add up to 56 and the values to 12, so the radicand is (56 - 144
      // / 3) / 2 = 4 and the result 2.
      double Value = 0;
      if (Count > 1) {
        // Rounding may leave a tiny negative radicand for equal values.
        const double Radicand = (Q - (N == 0 ? 0 : S * S / N)) / (N - 1);
        Value = Radicand > 0 ? std::sqrt(Radicand) : 0;
      }
      Store(Column.Value(), Value);
      return;
    }
    const std::uint8_t Type = Column.Definition->DataType;
    // Guards the divisions below; the column becomes zero but stays marked as present.
    if (Count == 0) {
      std::memset(Column.Value(), 0, Column.Definition->PhysicalSize);
      return;
    }
    switch (Type) {
      case VORLEX_TYPE_FLOAT:
      case VORLEX_TYPE_TIMESTAMP:
        Store(Column.Value(), Load<double>(Column.Value()) / static_cast<double>(Count));
        break;
      case VORLEX_TYPE_BCD: {
        // The division is done on ten-thousandths: 1 over 3 values is 10000 / 3, rounded to 3333,
        // which is 0.3333.
        const long double Mean = static_cast<long double>(ReadCurrency(Column.Value())) /
                                 static_cast<long double>(Count);
        WriteCurrency(Column.Value(), static_cast<TCurrency>(std::llroundl(Mean)),
                      Column.Definition->Decimals);
        break;
      }
      default: {
        std::int64_t Total = ReadInteger(Type, Column.Value());
        if (Field.SumFieldNumber != 0) {
          const TSlot SumSlot = SlotOf(Result, Field.SumFieldNumber, Record);
          // The column's own total may have wrapped at its width. Two values of 2000000000
          // overflow a 32-bit column, while the 64-bit sum of 4000000000 still gives the right
          // average.
          if (!SumSlot.IsNull()) Total = Load<std::int64_t>(SumSlot.Value());
        }
        // Integer division drops the fraction toward zero, so 7 over 2 gives 3 and -7 over 2 gives
        // -3.
        WriteInteger(Type, Column.Value(), Total / Count);
        break;
      }
    }
  });
}

// Seeds the carried totals from the first record. Its value is then already counted, so
// RunSumRecords is meant for the records after it.
void InitializeRunSum(TDataQuery& Query, TDataCursor& Result, const std::uint8_t* Record,
                      std::uint8_t* Running) {
  ForEachAggregate(Query, [&](const TResultField& Field) {
    if (Field.Calculation != rcRunSum) return;
    const TSlot From = SlotOf(Result, Field.ResultFieldNumber, Record);
    const TSlot To = SlotOf(Result, Field.ResultFieldNumber, Running);
    // The has-value byte is copied along with the value, so a NULL start leaves the running total
    // NULL.
    std::memcpy(To.Bytes, From.Bytes, 1u + From.Definition->PhysicalSize);
  });
}

// Adds the record's value to the carried total and writes the total back into the record. Records
// must come in output order, since each result depends on those before it. After a start of 5, a
// NULL becomes 5 and a following 3 becomes 8.
void RunSumRecords(TDataQuery& Query, TDataCursor& Result, std::uint8_t* Record,
                   std::uint8_t* Running) {
  const std::int32_t LocaleID = QueryLocaleID(Query);
  ForEachAggregate(Query, [&](const TResultField& Field) {
    if (Field.Calculation != rcRunSum) return;
    const TSlot Own = SlotOf(Result, Field.ResultFieldNumber, Record);
    const TSlot Total = SlotOf(Result, Field.ResultFieldNumber, Running);
    // Taken before the addition because both the addition and the copy back depend on the earlier
    // state.
    const bool TotalWasNull = Total.IsNull();
    if (!Own.IsNull()) {
      ProcessCalculation(rcRunSum, *Total.Definition, TotalWasNull, Total.Value(), Own.Value(),
                         LocaleID);
      Total.SetPresent();
    }
    // If the total was NULL, the record already shows the right result: its own value is the whole
    // sum so far, or it is NULL like the total.
    if (!TotalWasNull) std::memcpy(Own.Bytes, Total.Bytes, 1u + Total.Definition->PhysicalSize);
  });
}

}  // namespace vorlex

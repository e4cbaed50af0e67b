// Hand-typed expression trees for the evaluator tests: a tree owns its nodes;
// constants carry their value, operator and function nodes the type and size
// the verifier would give them. Column nodes read a small record of named
// values through the field callback and count how often each is read.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/expressions/evaluator/evaluate_expression.h"
#include "engine/expressions/tree/exp_token.h"
#include "engine/foundation/literals/bcd.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::test {

// The record the column nodes read: a value per column name (nullopt: NULL).
struct TTestRecord {
  // Bytes are handed over without conversion, so a column node that is really read must be typed
  // to match what Set stored.
  struct TColumn {
    std::uint8_t Type = VORLEX_TYPE_INT32;
    std::string Bytes;  // stored form
    bool IsNull = false;
  };
  std::map<std::string, TColumn> Columns;
  std::map<std::string, int> Reads;
};

// The field callback that TTree::Evaluate passes on. RecordBuffer must point to a TTestRecord,
// because the cast cannot check it.
inline bool ReadTestColumn(std::intptr_t, void* RecordBuffer, TExpToken& Token) {
  auto& Record = *static_cast<TTestRecord*>(RecordBuffer);
  // Counted before the lookup. A name that was never set then makes at() throw std::out_of_range.
  ++Record.Reads[Token.FieldName];
  const TTestRecord::TColumn& Column = Record.Columns.at(Token.FieldName);
  // Clears the whole buffer, not just the column's size, so a shorter text leaves no tail of an
  // earlier one and a NULL reads as zeros.
  std::memset(Token.ValueData, 0, static_cast<std::size_t>(Token.ValueBufferSize));
  // The length comes from the record, so the stored bytes must fit into the node's value buffer.
  if (!Column.IsNull) std::memcpy(Token.ValueData, Column.Bytes.data(), Column.Bytes.size());
  Token.ValueIsNull = Column.IsNull;
  return true;
}

// The tree is the sole owner of its nodes, and the links between them are plain pointers. One node
// may therefore hang under several parents, but no node may be used after its tree is gone.
class TTree {
 public:
  TExpToken* Make(TExpTokenType Kind, TExpOperator Operator, std::uint8_t Type, std::int32_t Size) {
    // Nodes are allocated singly, so growth of the vector moves only the owning pointers and the
    // addresses already handed out stay valid.
    FNodes.push_back(std::make_unique<TExpToken>());
    TExpToken* Node = FNodes.back().get();
    Node->TokenType = Kind;
    Node->TokenOperator = Operator;
    Node->DataType = Type;
    Node->DataSize = Size;
    return Node;
  }

  template <typename T>
  TExpToken* Value(std::uint8_t Type, T Data) {
    // The size of T becomes the node's DataSize, so T must have exactly the width of the type
    // code: a boolean needs 16 bits, not a C++ bool.
    TExpToken* Node = Make(etCONST, eoCONST, Type, sizeof(T));
    std::memcpy(Node->ValueData, &Data, sizeof(T));
    return Node;
  }
  TExpToken* Int16(std::int16_t V) { return Value(VORLEX_TYPE_INT16, V); }
  TExpToken* Int32(std::int32_t V) { return Value(VORLEX_TYPE_INT32, V); }
  TExpToken* Int64(std::int64_t V) { return Value(VORLEX_TYPE_INT64, V); }
  TExpToken* Float(double V) { return Value(VORLEX_TYPE_FLOAT, V); }
  TExpToken* Bool(bool V) { return Value(VORLEX_TYPE_BOOL, static_cast<std::uint16_t>(V)); }
  TExpToken* Date(std::int32_t Day) { return Value(VORLEX_TYPE_DATE, Day); }
  TExpToken* Time(std::int32_t MSecs) { return Value(VORLEX_TYPE_TIME, MSecs); }
  TExpToken* Stamp(double MSecs) { return Value(VORLEX_TYPE_TIMESTAMP, MSecs); }
  TExpToken* Text(const std::string& V, std::uint8_t SubType = VORLEX_SUBTYPE_NONE) {
    TExpToken* Node =
        Make(etCONST, eoCONST, VORLEX_TYPE_ZSTRING, static_cast<std::int32_t>(V.size()) + 1);
    // The buffer must be enlarged before the copy, since a text can be of any length. "abc" gives
    // a DataSize of 4, terminator included.
    Node->ResizeValueBuffer(Node->DataSize);
    std::memcpy(Node->ValueData, V.c_str(), V.size() + 1);
    Node->SubType = SubType;
    return Node;
  }
  // V counts ten-thousandths, so 25000 stands for 2.5, whatever Scale is.
  TExpToken* BCD(TCurrency V, std::uint8_t Scale) {
    TExpToken* Node = Make(etCONST, eoCONST, VORLEX_TYPE_BCD, sizeof(TBCD));
    TBCD Stored;
    CurrToTBCD(V, Scale, Stored);
    BCDToBytes(Stored, Node->ValueData);
    Node->Scale = Scale;
    return Node;
  }
  // A NULL constant of a type (zeroed data).
  TExpToken* Null(std::uint8_t Type, std::int32_t Size) {
    TExpToken* Node = Make(etNULL, eoCONST, Type, Size);
    Node->ValueIsNull = true;
    return Node;
  }

  TExpToken* Column(const std::string& Name, std::uint8_t Type, std::int32_t Size) {
    TExpToken* Node = Make(etFIELD, eoFIELD, Type, Size);
    // The name is the key under which the callback finds the value in the record. No table is
    // bound here; tests that need one set SourceTable themselves.
    Node->FieldName = Name;
    return Node;
  }

  TExpToken* Binary(TExpTokenType Kind, TExpOperator Operator, TExpToken* Left, TExpToken* Right,
                    std::uint8_t Type, std::int32_t Size) {
    TExpToken* Node = Make(Kind, Operator, Type, Size);
    Node->LeftToken = Left;
    Node->RightToken = Right;
    return Node;
  }
  TExpToken* Logic(TExpOperator Operator, TExpToken* Left, TExpToken* Right) {
    return Binary(etBINARY, Operator, Left, Right, VORLEX_TYPE_BOOL, 2);
  }
  TExpToken* Compare(TExpOperator Operator, TExpToken* Left, TExpToken* Right) {
    return Binary(etCOMPARE, Operator, Left, Right, VORLEX_TYPE_BOOL, 2);
  }

  // Arguments are kept in the order given, and the evaluator tells them apart by position, such as
  // the value before the list in IN.
  TExpToken* Call(TExpTokenType Kind, TExpOperator Operator, std::uint8_t Type, std::int32_t Size,
                  std::initializer_list<TExpToken*> Arguments) {
    TExpToken* Node = Make(Kind, Operator, Type, Size);
    Node->Arguments.assign(Arguments.begin(), Arguments.end());
    return Node;
  }
  TExpToken* Predicate(TExpOperator Operator, std::initializer_list<TExpToken*> Arguments) {
    return Call(etEXTBINARY, Operator, VORLEX_TYPE_BOOL, 2, Arguments);
  }
  TExpToken* Func(TExpOperator Operator, std::uint8_t Type, std::int32_t Size,
                  std::initializer_list<TExpToken*> Arguments) {
    return Call(etFUNC, Operator, Type, Size, Arguments);
  }

  TTestRecord Record;

  void Set(const std::string& Name, std::int32_t V) {
    // Stores the four bytes in the machine's own order, just as Value writes them into a constant.
    // Setting a name again replaces the value but keeps its read count.
    Record.Columns[Name] = {VORLEX_TYPE_INT32, std::string(reinterpret_cast<char*>(&V), 4), false};
  }
  void Set(const std::string& Name, const std::string& V) {
    // The terminator is stored with the text, so "x" takes two bytes.
    Record.Columns[Name] = {VORLEX_TYPE_ZSTRING, V + '\0', false};
  }
  void SetNull(const std::string& Name) { Record.Columns[Name] = {VORLEX_TYPE_INT32, {}, true}; }
  // The lookup creates a missing entry, so a column that was never read gives 0.
  int Reads(const std::string& Name) { return Record.Reads[Name]; }

  void Evaluate(TExpToken* Root, std::int32_t LocaleID = 0) {
    EvaluateExpressionToken(*Root, &Record, 0, ReadTestColumn, LocaleID);
  }

 private:
  std::vector<std::unique_ptr<TExpToken>> FNodes;
};

// T must match the width of the node's value. The NULL flag is not consulted: a NULL node yields
// whatever its data holds.
template <typename T>
T Read(const TExpToken* Node) {
  T Value;
  std::memcpy(&Value, Node->ValueData, sizeof(T));
  return Value;
}
// Ends at the first zero byte, so it suits terminated text only; binary values need their length.
inline std::string TextValue(const TExpToken* Node) {
  return std::string(Node->ValueData);
}
inline std::uint16_t Word(const TExpToken* Node) {
  return Read<std::uint16_t>(Node);
}

}  // namespace vorlex::test

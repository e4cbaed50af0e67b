// Small builders of expression nodes for the tree and packing tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine/expressions/tree/exp_token.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/types/field_types.h"

namespace vorlex::testing_trees {

// Owns a whole tree for the length of a test.
struct TTreeHolder {
  // The constructor is explicit, so a raw token pointer never becomes an owner by silent
  // conversion. Root may also be set later, because the destructor frees whatever it holds at that
  // moment.
  explicit TTreeHolder(TExpToken* Root_ = nullptr) : Root(Root_) {}
  ~TTreeHolder() { FreeExpressionTokens(Root); }
  // Copying is deleted because two holders of one root would free the same tree twice.
  TTreeHolder(const TTreeHolder&) = delete;
  TTreeHolder& operator=(const TTreeHolder&) = delete;
  TExpToken* Root;
};

inline TExpToken* Node(TExpTokenType Type, TExpOperator Operator, const std::string& Text) {
  TExpToken* Token = new TExpToken;
  Token->TokenType = Type;
  Token->TokenOperator = Operator;
  Token->TokenText = Text;
  return Token;
}

inline TExpToken* Field(const std::string& Name) {
  TExpToken* Token = Node(etFIELD, eoNOTDEFINED, Name);
  Token->FieldName = Name;
  return Token;
}

inline TExpToken* IntConst(std::int32_t Value) {
  TExpToken* Token = Node(etCONST, eoNOTDEFINED, std::to_string(Value));
  Token->DataType = VORLEX_TYPE_INT32;
  // The size is set before any byte is stored in ValueData.
  Token->SetDataSize(4);
  // Stores the lowest byte first, whatever the host's byte order: 1 becomes 01 00 00 00 and -2
  // becomes FE FF FF FF. The cast to unsigned makes the shifts of a negative value plain bit
  // moves.
  for (int i = 0; i < 4; ++i) {
    Token->ValueData[i] = static_cast<char>((static_cast<std::uint32_t>(Value) >> (8 * i)) & 0xFF);
  }
  return Token;
}

// TokenText carries the quotes while ValueData holds the bare characters and their terminator: x
// gives the text 'x' and a data size of 2. Quotes inside Value are not doubled.
inline TExpToken* StrConst(const std::string& Value) {
  TExpToken* Token = Node(etCONST, eoNOTDEFINED, "'" + Value + "'");
  Token->DataType = VORLEX_TYPE_ZSTRING;
  Token->SetDataSize(static_cast<std::int32_t>(Value.size()) + 1);
  std::memcpy(Token->ValueData, Value.c_str(), Value.size() + 1);
  return Token;
}

// The operands are linked, not cloned, so a node belongs in one place of one tree.
inline TExpToken* Binary(TExpOperator Operator, const std::string& Text, TExpToken* Left,
                         TExpToken* Right) {
  TExpToken* Token = Node(etBINARY, Operator, Text);
  Token->LeftToken = Left;
  Token->RightToken = Right;
  return Token;
}

// The single operand goes to LeftToken; RightToken is not assigned here.
inline TExpToken* Unary(TExpOperator Operator, const std::string& Text, TExpToken* Operand) {
  TExpToken* Token = Node(etUNARY, Operator, Text);
  Token->LeftToken = Operand;
  return Token;
}

// Keeps the order of the arguments and also null entries, which the IN node of the out-of-memory
// test relies on.
inline TExpToken* WithArgs(TExpTokenType Type, TExpOperator Operator, const std::string& Text,
                           std::initializer_list<TExpToken*> Arguments) {
  TExpToken* Token = Node(Type, Operator, Text);
  Token->Arguments.assign(Arguments.begin(), Arguments.end());
  return Token;
}

inline TExpToken* Func(TExpOperator Operator, const std::string& Text,
                       std::initializer_list<TExpToken*> Arguments) {
  return WithArgs(etFUNC, Operator, Text, Arguments);
}

inline TExpToken* Ext(TExpOperator Operator, const std::string& Text,
                      std::initializer_list<TExpToken*> Arguments) {
  return WithArgs(etEXTBINARY, Operator, Text, Arguments);
}

}  // namespace vorlex::testing_trees

// A filter tree judged straight from record images. A record scan judges
// thousands of records with one tree; when the tree is only comparisons of
// numeric columns with numeric constants joined by AND, OR and NOT, its
// shape, the columns' places in the record and the constants are taken
// apart once before the scan, and each record is judged without walking
// the tree, copying columns into nodes or writing node values. The answer
// is the evaluator's: NULL columns, mixed integer and float comparisons and
// unordered floats follow the comparison operators' rules. Trees of any
// other shape (strings, BLOBs, BCD, dates, functions, LIKE, IN, ...) are
// left to the evaluator.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/expressions/tree/exp_token.h"
#include "engine/storage/datafile/field_definition.h"

namespace vorlex {

class TRecordPredicate {
 public:
  // The definition of a field by its number, null for none.
  using TFieldLookup = std::function<const TFieldDefinition*(std::uint16_t)>;

  // An unusable predicate.
  TRecordPredicate() = default;
  // Takes Root apart; the tree is not kept, so the predicate must be made
  // again when its constants change.
  TRecordPredicate(const TExpToken& Root, const TFieldLookup& Fields);

  // Whether the tree had a shape taken here.
  bool Usable() const { return !Steps.empty(); }

  // Whether the record image Record passes: the tree evaluated for it is a
  // TRUE that is not NULL. Only for a usable predicate.
  bool Accepts(const std::uint8_t* Record) const { return Judge(0, Record); }

 private:
  // A comparison operand: a column of the record or a constant.
  struct TOperand {
    bool Column = false;
    std::uint8_t DataType = 0;
    // Columns: the offset of the has-value byte in the record.
    std::uint16_t Offset = 0;
    // Constants: the value; an integer's as each kind of number.
    bool Null = false;
    std::int64_t Integer = 0;
    double Double = 0;
    long double Extended = 0;
  };
  // How a comparison's two numbers are compared: as integers when both are,
  // else as doubles when both convert to one exactly, else as extended
  // floats (the operators' own way, which 64-bit integers need).
  enum class TNumbers : std::uint8_t { Integers, Doubles, Extended };
  enum class TKind : std::uint8_t { Compare, And, Or, Not };
  struct TStep {
    TKind Kind = TKind::Compare;
    TExpOperator Operator = eoNOTDEFINED;
    // And, Or, Not: the steps of the operands (Not: Left only).
    std::int32_t Left = 0;
    std::int32_t Right = 0;
    // Compare: the operands, how they are compared, and the answers: bit
    // Order + 2 set when a comparison of that order (-2 unordered, -1, 0,
    // 1) holds, and those with one or both operands NULL.
    TOperand First{};
    TOperand Second{};
    TNumbers Numbers = TNumbers::Extended;
    // The comparison's own test: a column against a constant has one made
    // for the column's type.
    bool (*Test)(const TStep& Step, const std::uint8_t* Record) = nullptr;
    std::uint8_t Holds = 0;
    bool OneNull = false;
    bool BothNull = false;
  };

  // Appends the steps of Node and answers the index of its step; -1 when
  // its shape is not taken.
  std::int32_t Add(const TExpToken& Node, const TFieldLookup& Fields);
  static bool TakeOperand(const TExpToken& Node, const TFieldLookup& Fields, TOperand& Operand);
  bool Judge(std::int32_t Index, const std::uint8_t* Record) const;
  // An operand of AND or OR: a comparison's test without a call of Judge.
  bool JudgeOperand(std::int32_t Index, const std::uint8_t* Record) const;
  static bool Compare(const TStep& Step, const std::uint8_t* Record);
  template <std::uint8_t DataType>
  static bool ColumnAgainstInteger(const TStep& Step, const std::uint8_t* Record);
  template <std::uint8_t DataType>
  static bool ColumnAgainstDouble(const TStep& Step, const std::uint8_t* Record);
  // The test made for Step's operands.
  static bool (*TestFor(const TStep& Step))(const TStep&, const std::uint8_t*);

  std::vector<TStep> Steps;
};

}  // namespace vorlex

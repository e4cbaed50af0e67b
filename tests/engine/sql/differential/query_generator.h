// Generated SELECTs over the seeded tables, one family of statements at a
// time, written where the two dialects agree: conditions keep NULLs only
// where two-valued and three-valued logic pick the same rows (positive
// predicates; negations, inequalities and column-to-column comparisons
// guarded by IS NOT NULL), no division, no concatenation, strings compared
// for equality and LIKE only (the engine orders text by its locale).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorlex::testing {

enum class TFamily : std::uint8_t {
  Where,
  OrderBy,
  InList,
  InSelect,
  Between,
  Like,
  IsNull,
  Join,
  GroupBy,
  Having,
  Count,
  Sum,
  MinMax,
  AvgFloat,
  Distinct,
  Union,
  Intersect,
  Except,
  Top,
};

const std::vector<TFamily>& AllFamilies();
std::string FamilyName(TFamily Family);

struct TGeneratedQuery {
  std::string Engine;    // the engine's text
  std::string Peer;      // SQLite's text (LIMIT where the engine says TOP)
  bool Ordered = false;  // the ORDER BY is total: rows compare in order
};

class TQueryGenerator {
 public:
  explicit TQueryGenerator(std::mt19937& ARandom) : Random(ARandom) {}
  TGeneratedQuery Generate(TFamily Family);
  // A SELECT over t1 alone that a live result may answer: its columns,
  // plain ones in any order mixed with expressions (arithmetic, CASE, CAST,
  // ABS, UPPER), and a WHERE condition. Peer is empty when an expression is
  // written where the dialects differ (division, casts of fractions).
  TGeneratedQuery ExpressionColumns();

 private:
  int Below(int Count) { return static_cast<int>(Random() % static_cast<unsigned>(Count)); }
  bool OneIn(int Count) { return Below(Count) == 0; }
  std::string Word();
  std::string Integer(int Low, int High);
  std::string Quarter();
  // Atoms over t1's columns, each column named with Q ("" or "x.").
  std::string CompareAtom(const std::string& Q);
  std::string ArithmeticAtom(const std::string& Q);
  std::string ColumnsAtom(const std::string& Q);
  std::string IsNullAtom(const std::string& Q);
  // "Column IN (Set)", or one time in three its NOT IN guarded.
  std::string InOrNotIn(const std::string& Column, const std::string& Set);
  std::string InListAtom(const std::string& Q);
  std::string InSelectAtom(const std::string& Q);
  std::string BetweenAtom(const std::string& Q);
  std::string LikeAtom(const std::string& Q);
  std::string BasicAtom(const std::string& Q);
  // Atom, or atom combined with a basic atom by AND or OR.
  std::string Combined(const std::string& Atom, const std::string& Q);
  std::string Condition(const std::string& Q);
  // One expression column of t1; Portable false when SQLite would answer
  // otherwise.
  std::string ExpressionColumn(bool& Portable);

  std::mt19937& Random;
};

}  // namespace vorlex::testing

/*
 * Builds random SELECT statements as text, in the engine's dialect and in SQLite's, so that a test
 * can run both and compare rows. Small atoms over t1's columns are joined into conditions, and
 * Generate sets these into a statement template chosen by family, while ExpressionColumns builds
 * mixed select lists instead. One random engine, held by reference, feeds every choice, so each
 * draw shifts the statements that follow. Constants are drawn from about the ranges the seeded
 * tables hold, which lets conditions pick some rows and reject others.
 */
#include "tests/engine/sql/differential/query_generator.h"

#include <algorithm>

#include "tests/engine/sql/differential/seeded_tables.h"
#include "tests/engine/sql/sql_tables.h"

namespace vorlex::testing {

namespace {

// Guards a negated form with the column's IS NOT NULL: NOT of a NULL
// comparison is true in two-valued logic and unknown in SQLite's.
std::string Guarded(const std::string& Column, const std::string& Negated) {
  // For column a and "a <> 5" this gives "(a IS NOT NULL AND a <> 5)". A row with NULL in a fails
  // the first test, so the whole is false under either logic.
  return "(" + Column + " IS NOT NULL AND " + Negated + ")";
}

// "<>" is left out because it needs a NULL guard; the atoms that use it write it themselves.
// Callers draw an index with Below(5), so that number must follow the length of this array.
const char* const kComparisons[] = {"=", "<", ">", "<=", ">="};

}  // namespace

// The list is built once and returned by reference. A new family needs an entry here, a name in
// FamilyName and a case in Generate.
const std::vector<TFamily>& AllFamilies() {
  static const std::vector<TFamily> Families = {
      TFamily::Where, TFamily::OrderBy,   TFamily::InList, TFamily::InSelect, TFamily::Between,
      TFamily::Like,  TFamily::IsNull,    TFamily::Join,   TFamily::GroupBy,  TFamily::Having,
      TFamily::Count, TFamily::Sum,       TFamily::MinMax, TFamily::AvgFloat, TFamily::Distinct,
      TFamily::Union, TFamily::Intersect, TFamily::Except, TFamily::Top};
  return Families;
}

// The enumerator's value is the index, so the names must stand in the enum's order: Between is 4
// and reads Names[4].
std::string FamilyName(TFamily Family) {
  static const char* const Names[] = {"Where", "OrderBy",   "InList", "InSelect", "Between",
                                      "Like",  "IsNull",    "Join",   "GroupBy",  "Having",
                                      "Count", "Sum",       "MinMax", "AvgFloat", "Distinct",
                                      "Union", "Intersect", "Except", "Top"};
  return Names[static_cast<int>(Family)];
}

// Drawing from the words that fill the text columns lets an equality find rows. None of them holds
// a quote, so wrapping in quotes is enough.
std::string TQueryGenerator::Word() {
  return "'" +
         SeededWords()[static_cast<std::size_t>(Below(static_cast<int>(SeededWords().size())))] +
         "'";
}

// Both ends are included: Integer(-3, 12) draws Below(16), 0 to 15, and adds -3. High must not be
// less than Low, since a count of zero would be a modulo by zero.
std::string TQueryGenerator::Integer(int Low, int High) {
  return std::to_string(Low + Below(High - Low + 1));
}

// Below(49) - 8 runs from -8 to 40, so the result runs from -2 to 10 in steps of a quarter. That
// is the grid t1.f is filled from, so even "=" can match.
std::string TQueryGenerator::Quarter() {
  return FloatText((Below(49) - 8) / 4.0);
}

// The bounds follow the seeded values: a holds -3 to 12 and b holds 0 to 5. Text gets "=" alone,
// whatever operator was drawn, and the inequality goes through Guarded.
std::string TQueryGenerator::CompareAtom(const std::string& Q) {
  const std::string Op = kComparisons[Below(5)];
  switch (Below(5)) {
    case 0:
      return Q + "a " + Op + " " + Integer(-3, 12);
    case 1:
      return Q + "b " + Op + " " + Integer(0, 5);
    case 2:
      return Q + "f " + Op + " " + Quarter();
    case 3:
      return Q + "s = " + Word();
    default:
      return Guarded(Q + "a", Q + "a <> " + Integer(-3, 12));
  }
}

// A NULL in either operand makes the arithmetic NULL, and as no form here is negated, such a row
// is simply not picked.
std::string TQueryGenerator::ArithmeticAtom(const std::string& Q) {
  const std::string Op = kComparisons[Below(5)];
  switch (Below(3)) {
    case 0:
      return Q + "a + " + Q + "b " + Op + " " + Integer(0, 15);
    case 1:
      return Q + "a * 2 " + Op + " " + Integer(-4, 20);
    default:
      return Q + "f - " + Q + "b " + Op + " " + Quarter();
  }
}

std::string TQueryGenerator::ColumnsAtom(const std::string& Q) {
  const std::string Op = OneIn(4) ? "<>" : kComparisons[Below(5)];
  return "(" + Q + "a IS NOT NULL AND " + Q + "b IS NOT NULL AND " + Q + "a " + Op + " " + Q + "b)";
}

// IS NULL gives true or false even for a NULL, so no guard is needed. The columns b and f exist in
// t1 but not in t2, so Q must name t1.
std::string TQueryGenerator::IsNullAtom(const std::string& Q) {
  const char* Columns[] = {"a", "b", "f", "s"};
  return Q + Columns[Below(4)] + (OneIn(2) ? " IS NULL" : " IS NOT NULL");
}

// Set may be a list of items or a sub-query, as the parentheses suit both. It must yield no NULL:
// in SQLite "1 NOT IN (2, NULL)" is unknown, and the guard covers the column, not the set.
std::string TQueryGenerator::InOrNotIn(const std::string& Column, const std::string& Set) {
  if (OneIn(3)) return Guarded(Column, Column + " NOT IN (" + Set + ")");
  return Column + " IN (" + Set + ")";
}

std::string TQueryGenerator::InListAtom(const std::string& Q) {
  // One draw settles the type for the whole list, so the items match the column. The list has one
  // to four items, never none, and may repeat a value.
  const bool Text = OneIn(3);
  const std::string Column = Q + (Text ? "s" : "a");
  std::string Items;
  for (int I = 0, Count = 1 + Below(4); I < Count; ++I) {
    Items += (I > 0 ? ", " : "") + (Text ? Word() : Integer(-3, 12));
  }
  return InOrNotIn(Column, Items);
}

std::string TQueryGenerator::InSelectAtom(const std::string& Q) {
  // The sub-query's column never holds NULL.
  std::string Column;
  std::string Select;
  switch (Below(3)) {
    case 0:
      Column = Q + "a";
      Select = "SELECT a FROM t2 WHERE a IS NOT NULL" +
               (OneIn(2) ? " AND a > " + Integer(0, 10) : std::string());
      break;
    case 1:
      Column = Q + "s";
      Select = "SELECT s FROM t2 WHERE s IS NOT NULL AND id < " + Integer(5, 40);
      break;
    default:
      // t2.a holds 0 to 12, so a + 1 gives 1 to 13, which are values that t1's ids, counted from
      // 1, can take.
      Column = Q + "id";
      Select = "SELECT a + 1 FROM t2 WHERE a IS NOT NULL";
      break;
  }
  return InOrNotIn(Column, Select);
}

std::string TQueryGenerator::BetweenAtom(const std::string& Q) {
  std::string Atom;
  std::string Column;
  if (OneIn(2)) {
    // The upper bound is Low plus a draw that is never negative, so the range is never reversed.
    // Low = -2 with a draw of 3 gives "a BETWEEN -2 AND 1", and a draw of 0 leaves a single value.
    const int Low = Below(12) - 3;
    Column = Q + "a";
    Atom = Column + " %s " + std::to_string(Low) + " AND " + std::to_string(Low + Below(6));
  } else {
    const int Low = Below(40) - 8;
    Column = Q + "f";
    Atom = Column + " %s " + FloatText(Low / 4.0) + " AND " + FloatText((Low + Below(20)) / 4.0);
  }
  const bool Negated = OneIn(3);
  // The placeholder lets both forms share the bounds already drawn. The column's name is kept
  // apart because Guarded needs it alone.
  Atom.replace(Atom.find("%s"), 2, Negated ? "NOT BETWEEN" : "BETWEEN");
  return Negated ? Guarded(Column, Atom) : Atom;
}

std::string TQueryGenerator::LikeAtom(const std::string& Q) {
  // Several patterns turn on case: 'fig' must not match Fig, nor 'a%' match Apple. SQLite's LIKE
  // ignores ASCII case by default, so the peer needs case_sensitive_like switched on, as the live
  // results test does.
  const char* Patterns[] = {"'a%'",  "'%e'",   "'_i%'", "'%an%'", "'F%'",
                            "'fig'", "'%rr%'", "'M%n'", "'_____'"};
  const std::string Pattern = Patterns[Below(9)];
  if (OneIn(3)) return Guarded(Q + "s", Q + "s NOT LIKE " + Pattern);
  return Q + "s LIKE " + Pattern;
}

// IN, BETWEEN and LIKE are not drawn here, so they appear only in the statements of their own
// families.
std::string TQueryGenerator::BasicAtom(const std::string& Q) {
  switch (Below(4)) {
    case 0:
      return ArithmeticAtom(Q);
    case 1:
      return ColumnsAtom(Q);
    case 2:
      return IsNullAtom(Q);
    default:
      return CompareAtom(Q);
  }
}

std::string TQueryGenerator::Combined(const std::string& Atom, const std::string& Q) {
  switch (Below(3)) {
    case 0:
      return Atom;
    case 1:
      return Atom + " AND " + BasicAtom(Q);
    default:
      // The parentheses hold the OR together when Condition appends " AND " and a further atom,
      // which would otherwise bind to the right-hand side alone.
      return "(" + Atom + " OR " + BasicAtom(Q) + ")";
  }
}

// Gives one to three atoms, never an empty text, so it can follow WHERE directly. An OR may stand
// at the top level, so a caller that adds its own predicate with AND must wrap the result in
// parentheses.
std::string TQueryGenerator::Condition(const std::string& Q) {
  std::string Text = Combined(BasicAtom(Q), Q);
  if (OneIn(2)) Text += (OneIn(2) ? " AND " : " OR ") + BasicAtom(Q);
  return Text;
}

// Portable is lowered but never raised, so the caller sets it to true first, and one column that
// differs marks the whole list.
std::string TQueryGenerator::ExpressionColumn(bool& Portable) {
  const char* Integers[] = {"a", "b", "id"};
  auto Column = [&] { return std::string(Integers[Below(3)]); };
  switch (Below(9)) {
    case 0:
      return Column() + " + " + Column();
    case 1:
      return Column() + " - " + Column() + " * " + Integer(1, 3);
    case 2:
      return "ABS(" + Column() + " - " + Column() + ")";
    case 3:
      return "f - " + Column();
    case 4:
      return "CASE WHEN " + Column() + " > " + Column() + " THEN " + Column() + " ELSE " +
             Column() + " END";
    case 5:
      // A NULL in s fails the first WHEN and falls to the next. All three results are integers, so
      // the column keeps one type.
      return "CASE WHEN s = " + Word() + " THEN a + " + Integer(1, 9) + " WHEN b < " +
             Integer(0, 5) + " THEN id ELSE b END";
    case 6:
      return "CAST(" + Column() + " AS FLOAT) + f";
    case 7:
      return "UPPER(s)";
    default:
      // Integer division and the cast of a fraction round apart in the two
      // dialects.
      Portable = false;
      // The divisor is drawn from 2 to 5, so it is never zero.
      return OneIn(2) ? "CAST((a + b + id) / " + Integer(2, 5) + " AS INTEGER)"
                      : "CAST(f AS INTEGER) + b";
  }
}

// The list holds one to three expressions and up to three plain columns, possibly repeated, then
// shuffled. An empty Peer tells the test to compare the live rows with the canned ones alone.
TGeneratedQuery TQueryGenerator::ExpressionColumns() {
  std::vector<std::string> Items;
  bool Portable = true;
  for (int I = 0, Count = 1 + Below(3); I < Count; ++I) Items.push_back(ExpressionColumn(Portable));
  const char* Plain[] = {"id", "a", "b", "f", "s"};
  for (int I = 0, Count = Below(4); I < Count; ++I) Items.push_back(Plain[Below(5)]);
  std::shuffle(Items.begin(), Items.end(), Random);
  std::string List;
  for (const std::string& Item : Items) List += (List.empty() ? "" : ", ") + Item;
  const std::string Text =
      "SELECT " + List + " FROM t1" + (OneIn(4) ? std::string() : " WHERE " + Condition(""));
  return {Text, Portable ? Text : std::string(), false};
}

TGeneratedQuery TQueryGenerator::Generate(TFamily Family) {
  const std::string Columns = "SELECT id, a, b, f, s FROM t1 WHERE ";
  auto Same = [](const std::string& Text) { return TGeneratedQuery{Text, Text, false}; };
  switch (Family) {
    case TFamily::Where:
      return Same(Columns + Condition(""));
    case TFamily::OrderBy: {
      const char* Keys[] = {"a", "b", "f"};
      // The keys a, b and f repeat and may be NULL, so the unique id settles ties. Without it,
      // rows with equal keys could come in either order and Ordered would not hold.
      const std::string Order = std::string(" ORDER BY ") + Keys[Below(3)] +
                                (OneIn(2) ? " DESC" : "") + ", id" + (OneIn(2) ? " DESC" : "");
      TGeneratedQuery Query = Same(Columns + Condition("") + Order);
      Query.Ordered = true;
      return Query;
    }
    case TFamily::InList:
      return Same(Columns + Combined(InListAtom(""), ""));
    case TFamily::InSelect:
      return Same(Columns + Combined(InSelectAtom(""), ""));
    case TFamily::Between:
      return Same(Columns + Combined(BetweenAtom(""), ""));
    case TFamily::Like:
      return Same(Columns + Combined(LikeAtom(""), ""));
    case TFamily::IsNull:
      return Same(Columns + Combined(IsNullAtom(""), ""));
    // Each condition names x alone and, in the outer join, thereby keeps the rows that have no
    // partner in y. The parentheses stop a top-level OR from letting rows past the join's own
    // tests.
    case TFamily::Join:
      switch (Below(4)) {
        case 0:
          return Same(
              "SELECT x.id, y.id, x.s FROM t1 x JOIN t2 y ON x.a = y.a WHERE x.a IS NOT "
              "NULL AND (" +
              Condition("x.") + ")");
        case 1:
          return Same(
              "SELECT x.id, y.id, y.s FROM t1 x LEFT OUTER JOIN t2 y ON x.b = y.a WHERE "
              "x.b IS NOT NULL AND (" +
              Condition("x.") + ")");
        case 2:
          return Same("SELECT x.id, y.a FROM t1 x, t2 y WHERE x.id = y.id AND (" + Condition("x.") +
                      ")");
        default:
          return Same(
              "SELECT x.id, y.id FROM t1 x JOIN t2 y ON x.s = y.s WHERE x.s IS NOT NULL "
              "AND (" +
              Condition("x.") + ")");
      }
    case TFamily::GroupBy:
      return Same("SELECT b, COUNT(*), SUM(a), MIN(a), MAX(f) FROM t1 WHERE " + Condition("") +
                  " GROUP BY b");
    case TFamily::Having:
      // In a t1 of 120 rows, about 24 have NULL in b and each of its six values has about 16, so
      // thresholds from 5 to 25 fall on both sides of the group sizes.
      return Same("SELECT b, COUNT(*) FROM t1 GROUP BY b HAVING COUNT(*) > " + Integer(5, 25));
    case TFamily::Count:
      return Same("SELECT COUNT(*), COUNT(a), COUNT(s) FROM t1 WHERE " + Condition(""));
    case TFamily::Sum:
      return Same("SELECT SUM(a), SUM(f) FROM t1 WHERE " + Condition(""));
    case TFamily::MinMax:
      return Same("SELECT MIN(a), MAX(a), MIN(f), MAX(f) FROM t1 WHERE " + Condition(""));
    case TFamily::AvgFloat:
      return OneIn(2) ? Same("SELECT AVG(f) FROM t1 WHERE " + Condition(""))
                      : Same("SELECT b, AVG(f) FROM t1 GROUP BY b");
    case TFamily::Distinct:
      return Same("SELECT DISTINCT b, s FROM t1 WHERE " + Condition(""));
    case TFamily::Union:
      return Same("SELECT a FROM t1 WHERE " + Condition("") + (OneIn(2) ? " UNION ALL" : " UNION") +
                  " SELECT a FROM t2 WHERE id < " + Integer(5, 40));
    case TFamily::Intersect:
      return Same("SELECT a FROM t1 WHERE " + Condition("") + " INTERSECT SELECT a FROM t2");
    // t2.a is never negative, so a picked t1.a of -3 to -1 stays in the result, while values from
    // 0 to 12 may be removed.
    case TFamily::Except:
      return Same("SELECT a FROM t1 WHERE " + Condition("") + " EXCEPT SELECT a FROM t2");
    // The one family whose two texts differ. The order must be total here, because the cut after
    // Count rows would otherwise be free to keep different rows on each side.
    case TFamily::Top: {
      const std::string Text = Columns + Condition("") + " ORDER BY a, id";
      const std::string Count = Integer(1, 12);
      return {Text + " TOP " + Count, Text + " LIMIT " + Count, true};
    }
  }
  return {};
}

}  // namespace vorlex::testing

#include "engine/sql/joins/join_setup.h"

#include <algorithm>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/filters/filter.h"
#include "engine/expressions/tree/exp_tree.h"
#include "engine/expressions/verifier/expression_verifier.h"
#include "engine/sql/model/data_query.h"
#include "engine/sql/model/statement_context.h"
#include "engine/sql/sources/join.h"
#include "engine/sql/sources/query_sources.h"
#include "engine/sql/sources/source_table.h"
#include "engine/sql/state/prepared_query.h"

namespace vorlex {

namespace {

// The source table of a column node, resolved (and stored) on first use.
TSourceTable* ColumnTable(TDataQuery& Query, TExpToken* Column) {
  if (Column->SourceTable == nullptr) {
    std::string Aliases;
    ContainsMultipleDataSources(Query, Aliases, Column);
  }
  return static_cast<TSourceTable*>(Column->SourceTable);
}

TSourceTable* FirstColumnTable(TDataQuery& Query, TExpToken* Token) {
  TExpToken* Column = GetFieldToken(Token);
  return Column != nullptr ? ColumnTable(Query, Column) : nullptr;
}

std::vector<TSourceTable*>::iterator Position(TDataQuery& Query, const TSourceTable* Table) {
  auto& List = PreparedQuery(Query).SourceTables();
  return std::find(List.begin(), List.end(), Table);
}

// The level of two filters applied together: full when both are, none
// when both are, partial otherwise.
TOptimizeLevel CombineLevels(TOptimizeLevel A, TOptimizeLevel B) {
  if (A == olFull && B == olFull) return olFull;
  if (A == olNone && B == olNone) return olNone;
  return olPartial;
}

bool IsSelect(const TDataQuery& Query) {
  return Query.GetKind() == skSelect;
}

// Table is reached from the driver through inner joins only.
bool InnerPathFromDriver(TDataQuery& Query, TSourceTable* Table) {
  TSourceTable* Driver = PreparedQuery(Query).GetDriver();
  for (std::size_t Steps = 0;
       Table != nullptr && Steps <= PreparedQuery(Query).SourceTables().size(); ++Steps) {
    if (Table == Driver) return true;
    Table = GetParentTable(Query, jtInner, Table);
  }
  return false;
}

// The candidate for a new driver, or null.
TSourceTable* ChooseCandidate(TDataQuery& Query) {
  TSourceTable* Driver = PreparedQuery(Query).GetDriver();
  TSourceTable* Best = nullptr;
  std::int32_t BestCount = 0;
  for (TSourceTable* Table : PreparedQuery(Query).SourceTables()) {
    if (!IsSelect(Query) && Table == Driver) continue;
    if (!IsTargetOfInnerJoin(Query, Table)) continue;
    TSourceTable* Parent = GetParentTable(Query, jtInner, Table);
    if (IsTargetOfOuterJoin(Query, jtLeftOuter, Parent)) continue;
    if (!IsSelect(Query) && GetDriverTable(Query, Table) == Driver) continue;
    // Reversing reaches the driver only along inner joins; a table below a
    // Cartesian join would leave its own branch unread.
    if (!InnerPathFromDriver(Query, Table)) continue;
    auto& Tried = PreparedQuery(Query).TriedDrivers();
    if (std::find(Tried.begin(), Tried.end(), Table) != Tried.end()) continue;
    const std::int32_t Count = Table->GetCursor()->GetRecordCount();
    if (Best == nullptr || Count < BestCount) {
      Best = Table;
      BestCount = Count;
    }
  }
  if (Best == nullptr || Best == Driver) return nullptr;
  if (BestCount >= Driver->GetCursor()->GetRecordCount()) return nullptr;
  return Best;
}

// Cartesian joins that another join makes redundant go: those to a table a
// condition already joins, and those to the driver. A table that is the
// target of two conditioned joins raises.
void DropRedundantJoins(TDataQuery& Query) {
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    const auto& Joins = Table->Joins();
    for (std::size_t I = Joins.size(); I-- > 0;) {
      TJoin* Join = Joins[I].get();
      TSourceTable* Target = Join->GetTarget();
      if (IsTargetOfJoin(Query, Join, Target)) {
        if (Join->GetJoinType() != jtNone) {
          RaiseVerifierErrorAt(
              Query, *Target,
              "Table correlation name " + Target->GetCorrelationName() +
                  " is the target of multiple join conditions in the WHERE or JOIN "
                  "clause");
        }
        Table->RemoveJoin(Join);
      } else if (Join->GetJoinType() == jtNone && Target->GetJoinOrder() == 1) {
        Table->RemoveJoin(Join);
      }
    }
  }
}

// The top of Table's tree of inner joins.
TSourceTable* InnerRoot(TDataQuery& Query, TSourceTable* Table) {
  for (std::size_t Steps = 0; Steps <= PreparedQuery(Query).SourceTables().size(); ++Steps) {
    TSourceTable* Parent = GetParentTable(Query, jtInner, Table);
    if (Parent == nullptr) break;
    Table = Parent;
  }
  return Table;
}

// The one table a side of a comparison reads, or null.
TSourceTable* SideTable(TDataQuery& Query, TExpToken* Side) {
  std::string Aliases;
  if (ContainsMultipleDataSources(Query, Aliases, Side) || Aliases.empty()) return nullptr;
  return FindSourceTable(Query, Aliases);
}

void DropCartesianJoins(TDataQuery& Query) {
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    for (std::size_t I = Table->Joins().size(); I-- > 0;) {
      if (Table->Joins()[I]->GetJoinType() == jtNone) Table->RemoveJoin(Table->Joins()[I].get());
    }
  }
}

// A comparison of columns of two tables that the WHERE reduction left to
// the scan expression because both tables were already targets of inner
// joins, while no join leads from one to the other: the tree of the second
// table turns so that it is its top, and the comparison joins the two trees.
// Only trees of inner joins are turned, and never the driver's.
bool LinkComparison(TDataQuery& Query, TExpToken*& Slot) {
  TExpToken* Node = Slot;
  if (!IsColumnComparison(Node)) return false;
  std::string Aliases;
  if (ContainsMultipleDataSources(Query, Aliases, Node)) return false;
  TSourceTable* Owner = SideTable(Query, Node->LeftToken);
  TSourceTable* Target = SideTable(Query, Node->RightToken);
  if (Owner == nullptr || Target == nullptr || Owner == Target) return false;
  TSourceTable* OwnerRoot = GetDriverTable(Query, Owner);
  TSourceTable* TargetRoot = GetDriverTable(Query, Target);
  if (OwnerRoot == TargetRoot) return false;
  if (InnerRoot(Query, Owner) != OwnerRoot || InnerRoot(Query, Target) != TargetRoot) return false;
  if (TargetRoot == PreparedQuery(Query).GetDriver()) {
    ReverseBinaryTokenOperator(Node);
    std::swap(Owner, Target);
  }
  // A join filter reads the target's column against the owner's value.
  TExpToken* TargetSide = Node->RightToken;
  if (TargetSide->TokenType != etFIELD && ContainsConstants(TargetSide)) return false;
  // The Cartesian joins tie the trees in the order of the FROM list, which
  // the turn may make circular; ConnectTrees ties them again afterwards.
  DropCartesianJoins(Query);
  FlipJoins(Query, jtInner, Target);
  Owner->AddJoin(jtInner, DetachToken(Slot), Target);
  return true;
}

// True when the node in Slot was taken out.
bool LinkNextScanToken(TDataQuery& Query, TExpToken*& Slot) {
  TExpToken* Node = Slot;
  if (Node->TokenType == etBINARY && Node->TokenOperator == eoAND) {
    const bool LeftOut = LinkNextScanToken(Query, Node->LeftToken);
    const bool RightOut = LinkNextScanToken(Query, Node->RightToken);
    return CloseOverGaps(Slot, LeftOut, RightOut);
  }
  return LinkComparison(Query, Slot);
}

// Every comparison of the scan expression that can join two trees does.
void LinkScanComparisons(TDataQuery& Query) {
  TTreePtr& Scan = PreparedQuery(Query).ScanExpression();
  TExpToken* Root = Scan.release();
  if (Root == nullptr) return;
  if (LinkNextScanToken(Query, Root)) Root = nullptr;
  Scan.reset(Root);
}

// Marks Table and everything its joins reach. A Cartesian join to a table
// reached already would read it a second time: it goes.
void MarkReached(TSourceTable* Table, std::vector<const TSourceTable*>& Reached) {
  Reached.push_back(Table);
  std::vector<TJoin*> Joins;
  for (const auto& Join : Table->Joins()) Joins.push_back(Join.get());
  for (TJoin* Join : Joins) {
    TSourceTable* Target = Join->GetTarget();
    if (std::find(Reached.begin(), Reached.end(), Target) == Reached.end()) {
      MarkReached(Target, Reached);
    } else if (Join->GetJoinType() == jtNone) {
      Table->RemoveJoin(Join);
    }
  }
}

// Every tree hangs from the driver: a tree that the joins do not reach
// from it (its Cartesian join came from a table that is now below it, or
// from a tree itself unreached) is joined with a Cartesian join from the
// nearest tree before it that is reached.
void ConnectTrees(TDataQuery& Query) {
  std::vector<const TSourceTable*> Reached;
  TSourceTable* LastRoot = PreparedQuery(Query).GetDriver();
  MarkReached(LastRoot, Reached);
  for (std::size_t I = 0; I < PreparedQuery(Query).SourceTables().size(); ++I) {
    TSourceTable* Table = PreparedQuery(Query).SourceTables()[I];
    TSourceTable* Root = GetDriverTable(Query, Table);
    if (std::find(Reached.begin(), Reached.end(), Table) != Reached.end()) {
      if (Root == Table) LastRoot = Table;
      continue;
    }
    for (const auto& Source : PreparedQuery(Query).SourceTables()) {
      if (TJoin* Join = Source->GetJoin(jtNone, Root)) Source->RemoveJoin(Join);
    }
    LastRoot->AddJoin(jtNone, nullptr, Root);
    MarkReached(Root, Reached);
    LastRoot = Root;
  }
}

// The list in an order the joins can be read in: each table after the one
// that joins it, keeping the present order wherever it already is one.
void OrderByTree(TDataQuery& Query) {
  auto& List = PreparedQuery(Query).SourceTables();
  // Tables taken out of List leave a null behind; a table waits while a
  // table still in List joins it.
  auto Waiting = [&List](const TSourceTable* Table) {
    for (const auto& Source : List) {
      if (Source == nullptr) continue;
      for (const auto& Join : Source->Joins()) {
        if (Join->GetTarget() == Table) return true;
      }
    }
    return false;
  };
  std::vector<TSourceTable*> Ordered;
  while (Ordered.size() < List.size()) {
    auto Next = std::find_if(List.begin(), List.end(), [&Waiting](const TSourceTable* Item) {
      return Item != nullptr && !Waiting(Item);
    });
    // A circle of joins (none is left once the trees are connected): the
    // rest keeps its order.
    if (Next == List.end()) {
      Next =
          std::find_if(List.begin(), List.end(), [](const auto& Item) { return Item != nullptr; });
    }
    Ordered.push_back(*Next);
    *Next = nullptr;
  }
  List = std::move(Ordered);
  SetJoinOrders(Query);
}

}  // namespace

void SetupDefaultJoins(TDataQuery& Query) {
  auto& List = PreparedQuery(Query).SourceTables();
  for (std::size_t I = 0; I + 1 < List.size(); ++I) {
    List[I]->AddJoin(jtNone, nullptr, List[I + 1]);
  }
}

TSourceTable* GetJoinExpressionSourceTable(TDataQuery& Query, TExpToken* Token,
                                           TSourceTable* Target) {
  if (Token == nullptr) return nullptr;
  if (Token->TokenType == etUNARY && Token->TokenOperator == eoNOT) {
    return GetJoinExpressionSourceTable(Query, Token->LeftToken, Target);
  }
  if (Token->TokenType == etBINARY &&
      (Token->TokenOperator == eoAND || Token->TokenOperator == eoOR)) {
    TSourceTable* Left = GetJoinExpressionSourceTable(Query, Token->LeftToken, Target);
    TSourceTable* Right = GetJoinExpressionSourceTable(Query, Token->RightToken, Target);
    if (Left == nullptr) return Right;
    if (Right == nullptr) return Left;
    return Left->GetJoinOrder() > Right->GetJoinOrder() ? Left : Right;
  }
  if (IsColumnComparison(Token)) {
    TSourceTable* Left = FirstColumnTable(Query, Token->LeftToken);
    TSourceTable* Right = FirstColumnTable(Query, Token->RightToken);
    if (Left != nullptr && Left != Target) return Left;
    if (Right != nullptr && Right != Target) {
      if (Left == Target) ReverseBinaryTokenOperator(Token);
      return Right;
    }
    return nullptr;
  }
  if ((Token->TokenType == etEXTBINARY || Token->TokenType == etFUNC) &&
      !Token->Arguments.empty() && Token->Arguments[0] != nullptr &&
      ContainsFields(Token->Arguments[0])) {
    for (TExpToken* Argument : Token->Arguments) {
      if (Argument == nullptr) continue;
      TSourceTable* Table = FirstColumnTable(Query, Argument);
      if (Table != nullptr && Table != Target) return Table;
    }
  }
  return nullptr;
}

bool CheckFieldsJoinOrder(TDataQuery& Query, TExpToken* Token, int Order) {
  if (Token == nullptr) return true;
  if (Token->TokenType == etFIELD) {
    if (Token->OwnerQuery != nullptr && Token->OwnerQuery != &Query) {
      const auto* Owner = static_cast<const TDataQuery*>(Token->OwnerQuery);
      if (Owner->GetSubSelectType() == stSubSelect && !PreparedQuery(*Owner).Select().LiveResult)
        return true;
    }
    TSourceTable* Table = ColumnTable(Query, Token);
    return Table != nullptr && Table->GetJoinOrder() <= Order;
  }
  if (!CheckFieldsJoinOrder(Query, Token->LeftToken, Order) ||
      !CheckFieldsJoinOrder(Query, Token->RightToken, Order)) {
    return false;
  }
  for (TExpToken* Argument : Token->Arguments) {
    // The sub-query of IN (SELECT ...) is a node of another query.
    if ((Token->TokenOperator == eoSUBIN || Token->TokenOperator == eoNOTSUBIN) &&
        Argument == Token->GetArgumentExpToken(1)) {
      continue;
    }
    if (!CheckFieldsJoinOrder(Query, Argument, Order)) return false;
  }
  return true;
}

void SetupJoinExpressions(TDataQuery& Query) {
  for (const auto& Expression : Query.JoinExpressions()) {
    TSourceTable* Target = Expression->Table;
    TExpToken* Condition = Expression->Condition.get();
    TSourceTable* Source = GetJoinExpressionSourceTable(Query, Condition, Target);
    if (Source == nullptr) {
      RaiseVerifierError(
          Query, Condition,
          "JOIN clause expression for table " + Target->GetCorrelationName() + " is invalid");
    }
    if (Source->GetJoinOrder() >= Target->GetJoinOrder() ||
        !CheckFieldsJoinOrder(Query, Condition, Target->GetJoinOrder())) {
      RaiseVerifierError(Query, Condition,
                         "Table correlation name " + Source->GetCorrelationName() +
                             " in JOIN clause expression is invalid");
    }
    Source->AddJoin(Expression->JoinType, Expression->Condition.release(), Target);
  }
}

void FlipJoin(TDataQuery& Query, TSourceTable* Table1, TSourceTable* Table2, bool Move) {
  auto& List = PreparedQuery(Query).SourceTables();
  auto First = Position(Query, Table1);
  auto Second = Position(Query, Table2);
  if (First == List.end() || Second == List.end()) {
    Query.ExecuteError("Internal error: join optimization error");
  }
  if (!Move) {
    std::iter_swap(First, Second);
    return;
  }
  const auto Index = First - List.begin();
  TSourceTable* Moved = *Second;
  List.erase(Second);
  List.insert(List.begin() + Index, Moved);
}

void FlipJoins(TDataQuery& Query, TJoinType Type, TSourceTable* Table) {
  TSourceTable* Parent = GetParentTable(Query, Type, Table);
  TJoinType Found = Type;
  if (Parent == nullptr && Type == jtRightOuter) {
    for (TJoinType Other : {jtInner, jtNone}) {
      Parent = GetParentTable(Query, Other, Table);
      if (Parent != nullptr) {
        Found = Other;
        break;
      }
    }
  }
  if (Parent == nullptr) return;
  FlipJoins(Query, Type, Parent);
  TJoin* Join = Parent->GetJoin(Found, Table);
  const bool ParentHadMore = Parent->Joins().size() > 1;
  std::unique_ptr<TJoin> Owned = Join != nullptr ? Parent->ExtractJoin(Join) : nullptr;
  if (Owned == nullptr) Query.ExecuteError("Internal error: join optimization error");
  Owned->SetTarget(Parent);
  Owned->FlipJoinTokens();
  if (Owned->GetJoinType() == jtRightOuter) Owned->SetJoinType(jtLeftOuter);
  TJoin* Reversed = Owned.get();
  Table->InsertJoin(Table->GetJoinPosition(Reversed), std::move(Owned));
  FlipJoin(Query, Parent, Table, ParentHadMore);
  if (ParentHadMore) {
    for (const auto& Other : Table->Joins()) {
      if (Other.get() != Reversed) FlipJoin(Query, Parent, Other->GetTarget(), true);
    }
  }
}

void SortJoinOrders(TDataQuery& Query) {
  auto& List = PreparedQuery(Query).SourceTables();
  std::stable_sort(List.begin(), List.end(), [](const TSourceTable* A, const TSourceTable* B) {
    return CompareJoinOrders(A, B) < 0;
  });
}

void SetJoinOrders(TDataQuery& Query) {
  std::int32_t Order = 0;
  for (const auto& Table : PreparedQuery(Query).SourceTables()) Table->SetJoinOrder(++Order);
}

void FlipRightOuterJoins(TDataQuery& Query) {
  // Each flip turns one right outer join around; a tree has fewer joins
  // than tables.
  for (std::size_t Round = 0; Round <= PreparedQuery(Query).SourceTables().size(); ++Round) {
    TSourceTable* Found = nullptr;
    for (TSourceTable* Table : PreparedQuery(Query).SourceTables()) {
      if (IsTargetOfOuterJoin(Query, jtRightOuter, Table)) {
        Found = Table;
        break;
      }
    }
    if (Found == nullptr) return;
    if (!IsSelect(Query) && GetDriverTable(Query, Found) == PreparedQuery(Query).GetDriver()) {
      RaiseVerifierErrorAt(
          Query, *Found,
          Found->GetTableName() + " table cannot be the target of a RIGHT OUTER JOIN");
    }
    FlipJoins(Query, jtRightOuter, Found);
    SetJoinOrders(Query);
  }
}

void ReduceDefaultJoins(TDataQuery& Query) {
  DropRedundantJoins(Query);
  LinkScanComparisons(Query);
  DropRedundantJoins(Query);
  ConnectTrees(Query);
  OrderByTree(Query);
}

bool CheckJoinOrders(TDataQuery& Query) {
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    for (const auto& Join : Table->Joins()) {
      if (Join->GetJoinTokens() == nullptr) continue;
      if (!CheckFieldsJoinOrder(Query, Join->GetJoinTokens(), Join->GetTarget()->GetJoinOrder())) {
        return false;
      }
    }
  }
  return true;
}

TOptimizeLevel CalculateJoinOptimizeLevels(TDataQuery& Query) {
  TOptimizeLevel Level = olFull;
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    for (const auto& Join : Table->Joins()) {
      if (Join->GetJoinTokens() == nullptr) continue;
      TDataCursor* Cursor = Join->GetTarget()->GetCursor();
      TFilterSource Source;
      Source.Tree = Join->BuildNextJoinFilter(Join->GetJoinTokens());
      TFilterOptions Options;
      Options.OwnsExpression = true;
      TFilter* Trial = nullptr;
      try {
        Trial = Cursor->AddFilter(Source, Options);
      } catch (...) {
        TExpToken* Tree = Source.Tree;
        FreeExpressionTokens(Tree);
        throw;
      }
      const TExpToken* Root = Trial->GetExpression();
      const TOptimizeLevel JoinLevel = Root != nullptr ? Root->OptimizeLevel : olNone;
      Cursor->DropFilter(Trial);
      Join->SetOptimizeLevel(JoinLevel);
      Level = CombineLevels(Level, JoinLevel);
    }
  }
  return Level;
}

bool CanOptimizeJoins(TDataQuery& Query) {
  if (Query.Flags().NoJoinOptimize) return false;
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    if (Table->GetJoinScanTokens() != nullptr) return false;
  }
  return ChooseCandidate(Query) != nullptr;
}

TSourceTable* OptimizeJoins(TDataQuery& Query) {
  TSourceTable* Previous = PreparedQuery(Query).GetDriver();
  TSourceTable* Candidate = ChooseCandidate(Query);
  if (Candidate != nullptr) {
    FlipJoins(Query, jtInner, Candidate);
    SetJoinOrders(Query);
  }
  return Previous;
}

void UnOptimizeJoins(TDataQuery& Query, TSourceTable* PreviousDriver) {
  FlipJoins(Query, jtInner, PreviousDriver);
  SetJoinOrders(Query);
}

std::string GetJoinsPlan(TDataQuery& Query) {
  TSourceTable* Driver = PreparedQuery(Query).GetDriver();
  std::string Text =
      "The driver table is the " + Driver->GetTableName() + " table (" + Driver->GetAlias() + ")";
  for (const auto& Table : PreparedQuery(Query).SourceTables()) {
    for (const auto& Join : Table->Joins()) {
      const TSourceTable* Target = Join->GetTarget();
      const std::string Head = "The " + Table->GetTableName() + " table (" + Table->GetAlias() +
                               ") is joined to the " + Target->GetTableName() + " table (" +
                               Target->GetAlias() + ") with ";
      std::string Condition;
      std::string Scan;
      BuildExpressionLiteral(Join->GetJoinTokens(), Condition);
      BuildExpressionLiteral(Target->GetJoinScanTokens(), Scan);
      if (Join->GetJoinType() == jtNone && Scan.empty()) {
        Text += "\r\n\r\n" + Head + "a CARTESIAN JOIN";
        continue;
      }
      std::string Body = Condition;
      if (!Scan.empty()) Body = Body.empty() ? Scan : Body + " AND " + Scan;
      if (Body.empty()) continue;
      Text += "\r\n\r\n" + Head + "the " + GetJoinTypeText(Join->GetJoinType()) +
              " expression:\r\n\r\n" + Body;
    }
  }
  return Text;
}

void ProcessJoins(TDataQuery& Query) {
  const TOptimizeLevel Before = CalculateJoinOptimizeLevels(Query);
  const bool Plan = Query.GetGeneratePlan();
  const bool NoOptimize = Query.Flags().NoJoinOptimize;
  if (Plan) {
    Query.Plan("Join Ordering");
    Query.Plan("-------------");
    Query.Plan("");
    Query.Plan(GetJoinsPlan(Query));
    Query.Plan("");
    if (!NoOptimize) {
      Query.Plan("Optimizer will attempt to re-order the joins to a more optimal order");
      Query.Plan(
          "Use the NOJOINOPTIMIZE clause at the end of the SQL statement to force the optimizer "
          "to leave the joins in their declared order");
      Query.Plan("");
    }
  }
  PreparedQuery(Query).TriedDrivers().clear();
  bool Attempted = false;
  bool Kept = false;
  for (std::size_t Attempt = 0; Attempt < PreparedQuery(Query).SourceTables().size(); ++Attempt) {
    if (!CanOptimizeJoins(Query)) break;
    Attempted = true;
    TSourceTable* Previous = OptimizeJoins(Query);
    PreparedQuery(Query).TriedDrivers().push_back(PreparedQuery(Query).GetDriver());
    const TOptimizeLevel After = CalculateJoinOptimizeLevels(Query);
    if ((Before != olFull || After == olFull) && (Before != olPartial || After != olNone) &&
        CheckJoinOrders(Query)) {
      Kept = true;
      break;
    }
    UnOptimizeJoins(Query, Previous);
  }
  if (!Plan) return;
  if (Kept) {
    Query.Plan("Optimized Join Ordering");
    Query.Plan("-----------------------");
    Query.Plan("");
    Query.Plan(GetJoinsPlan(Query));
  } else if (!Attempted && NoOptimize) {
    Query.Plan(
        "The joins have not been attempted to be optimized due to the inclusion of the "
        "NOJOINOPTIMIZE clause");
  } else {
    Query.Plan("The joins are already in optimal order and cannot be optimized any further");
  }
  Query.Plan("");
}

}  // namespace vorlex

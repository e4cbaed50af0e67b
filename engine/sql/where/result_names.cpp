/*
 * Chooses names for result columns and finds those columns again, either by name or by comparing
 * expression trees. Look-ups run in list order and stop at the first match, so an earlier column
 * wins over a later one. A new name is checked only against the columns before it, so names must
 * be given in ascending index order to be unique across the whole list.
 */
#include "engine/sql/where/result_names.h"

#include <array>

#include "engine/expressions/tree/exp_tree.h"
#include "engine/foundation/locale/string_compare.h"
#include "engine/sql/model/data_query.h"

namespace vorlex {

namespace {

std::string Rightmost(const std::string& Text, std::size_t Length) {
  return Text.size() <= Length ? Text : Text.substr(Text.size() - Length);
}

bool SameName(const std::string& A, const std::string& B) {
  return OSCompareFileNames(A, B) == 0;
}

const char* Prefix(TResultCalculation Calculation) {
  switch (Calculation) {
    case rcSum:
      return "Sum Of ";
    case rcRunSum:
      return "Running Sum Of ";
    case rcMin:
      return "Min Of ";
    case rcMax:
      return "Max Of ";
    case rcAvg:
      return "Average Of ";
    case rcStdDev:
      return "StdDev Of ";
    case rcCount:
      return "Count Of ";
    default:
      return "";
  }
}

}  // namespace

std::string AppendUniqueFieldID(const std::string& Base, int Number) {
  const std::string Suffix = "_" + std::to_string(Number);
  const std::string Name = Base + Suffix;
  if (Name.size() <= MaxResultNameLength) return Name;
  // The suffix stays whole and the base gives way: a 60-character base with number 12 keeps its
  // last 57 characters in front of "_12".
  return Rightmost(Base, MaxResultNameLength - Suffix.size()) + Suffix;
}

std::string GetUniqueResultName(const TDataQuery& Query, std::size_t Index,
                                const std::string& SourceName, const std::string& Alias,
                                TResultCalculation Calculation) {
  std::string Base = Rightmost(Alias, MaxResultNameLength);
  if (Base.empty()) {
    if (!SourceName.empty()) {
      Base = Prefix(Calculation) + SourceName;
    } else {
      Base = Calculation == rcNone ? std::string("Expression")
                                   : Prefix(Calculation) + std::string("Expr");
    }
  }
  const auto& Fields = Query.ResultFields();
  auto Taken = [&](const std::string& Name) {
    if (SameName(Name, "RecordID") || SameName(Name, "RecordHash")) return true;
    // Stopping before Index keeps a column from clashing with its own name, and the size check
    // covers an Index at or past the end of the list.
    for (std::size_t I = 0; I < Index && I < Fields.size(); ++I) {
      if (SameName(Fields[I]->ResultName, Name)) return true;
    }
    return false;
  };
  std::string Name = Base;
  // Each attempt numbers the original base, not the previous attempt: with "Total" and "Total_1"
  // taken, the result is "Total_2" and not "Total_1_1".
  for (int Number = 1; Taken(Name); ++Number) Name = AppendUniqueFieldID(Base, Number);
  return Name;
}

const TResultField* FindResultField(const TDataQuery& Query, bool IncludeAggregates,
                                    const std::string& Name, std::uint16_t& Number,
                                    const std::string& Qualifier) {
  // Stays 0 when nothing matches, together with the null result.
  Number = 0;
  auto& Fields = const_cast<TDataQuery&>(Query).ResultFields();
  for (const auto& Field : Fields) {
    if (!IncludeAggregates && Field->Calculation != rcNone) continue;
    bool Match = false;
    if (!Qualifier.empty()) {
      // A qualified name is not compared with ResultName, so a column's alias cannot be reached
      // through a qualifier.
      Match = OSCompareFileNames(Field->TableQualifier, Qualifier) == 0 &&
              SameName(Field->SourceFieldName, Name);
    } else {
      Match = SameName(Field->SourceFieldName, Name) || SameName(Field->ResultName, Name);
    }
    if (Match) {
      Number = Field->ResultFieldNumber;
      return Field.get();
    }
  }
  return nullptr;
}

void MakeResultColumnReference(TExpToken& Node, const TResultField& Field) {
  // Clearing the list would drop only the pointers, so the argument trees are freed first. The
  // node itself is rewritten in place, which keeps its parent's pointer to it valid.
  for (TExpToken*& Argument : Node.Arguments) FreeExpressionTokens(Argument);
  Node.Arguments.clear();
  Node.TokenType = etFIELD;
  Node.TokenOperator = eoFIELD;
  Node.FieldName = Field.ResultName;
  // Plans show the reference as the aggregate was written.
  Node.TokenText = Field.ExpressionText;
  Node.TableName.clear();
  Node.SourceTable = nullptr;
  Node.FieldNumber = Field.ResultFieldNumber;
  Node.DataType = Field.ResultDataType;
  Node.SubType = Field.ResultSubType;
  Node.SetDataSize(Field.ResultDataSize);
  Node.Scale = Field.Scale;
}

const TResultField* FindResultAggregateFieldForExpression(const TDataQuery& Query,
                                                          const TExpToken* Token) {
  auto& Q = const_cast<TDataQuery&>(Query);
  // Visible columns come before hidden ones, so an aggregate present in both lists resolves to the
  // visible column.
  for (auto* List : {&Q.ResultFields(), &Q.HiddenResultFields()}) {
    for (const auto& Field : *List) {
      if (Field->Expression != nullptr && CompareExpressionTokens(Field->Expression.get(), Token)) {
        return Field.get();
      }
    }
  }
  return nullptr;
}

}  // namespace vorlex

/*
 * Finds the ordering columns of an SQL text by scanning tokens, not by parsing the statement.
 * Tokens cuts the text into names, numbers and punctuation and notes the parenthesis depth of
 * each. IndexForOrderBy uses the depth to find the clause, then walks its list until something
 * does not fit, keeping the columns gathered so far.
 */
#include "platform/data/order_by_index.h"

#include <cctype>
#include <charconv>
#include <string_view>
#include <vector>

#include "platform/data/dataset.h"
#include "platform/data/strings.h"

namespace vorlex {

namespace {

enum class TTokenKind { End, Word, Quoted, Number, Comma, Dot, Other };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  std::string Text;
  int Depth = 0;  // parenthesis depth before the token
};

// Bytes from 128 up count as word characters, so names with non-ASCII letters stay in one piece.
// The cast to unsigned matters because std::isalnum is undefined for negative values.
bool IsWordChar(char C) {
  const auto U = static_cast<unsigned char>(C);
  return std::isalnum(U) != 0 || C == '_' || C == '$' || C == '@' || C == '!' || U >= 128;
}

// The tokens of the text; comments are skipped, literals become Other.
std::vector<TToken> Tokens(std::string_view SQL) {
  std::vector<TToken> Out;
  int Depth = 0;
  std::size_t I = 0;
  while (I < SQL.size()) {
    const char C = SQL[I];
    if (static_cast<unsigned char>(C) <= ' ') {
      ++I;
    } else if (SQL.substr(I, 2) == "--") {
      while (I < SQL.size() && SQL[I] != '\n' && SQL[I] != '\r') ++I;
    } else if (SQL.substr(I, 2) == "/*") {
      const std::size_t End = SQL.find("*/", I + 2);
      // A comment without an end swallows the rest of the text.
      I = End == std::string_view::npos ? SQL.size() : End + 2;
    } else if (C == '\'' || C == '"' || C == '[') {
      const char Close = C == '[' ? ']' : C;
      std::string Text;
      ++I;
      while (I < SQL.size()) {
        if (SQL[I] == Close) {
          // A doubled quote stands for one quote inside the text: "a""b" gives a"b. Brackets have
          // no such rule and end at the first "]".
          if (Close != ']' && I + 1 < SQL.size() && SQL[I + 1] == Close) {
            Text += Close;
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Text += SQL[I++];
      }
      Out.push_back({C == '\'' ? TTokenKind::Other : TTokenKind::Quoted, Text, Depth});
    } else if (IsWordChar(C)) {
      const std::size_t Start = I;
      while (I < SQL.size() && IsWordChar(SQL[I])) ++I;
      const std::string Text(SQL.substr(Start, I - Start));
      // Anything that starts with a digit is a Number, even "2nd"; the position check in
      // IndexForOrderBy rejects that one later.
      const bool Digits = std::isdigit(static_cast<unsigned char>(Text[0])) != 0;
      Out.push_back({Digits ? TTokenKind::Number : TTokenKind::Word, Text, Depth});
    } else {
      // Lowered before ")" is stored and raised after "(" is stored, so both parentheses carry the
      // outer depth: in "a(b)" only b has depth 1. A stray ")" cannot take it below zero.
      if (C == ')' && Depth > 0) --Depth;
      Out.push_back({C == ','   ? TTokenKind::Comma
                     : C == '.' ? TTokenKind::Dot
                                : TTokenKind::Other,
                     std::string(1, C), Depth});
      if (C == '(') ++Depth;
      ++I;
    }
  }
  return Out;
}

bool IsWord(const TToken& Token, std::string_view Word) {
  return Token.Kind == TTokenKind::Word && SameTextAscii(Token.Text, Word);
}

void Append(std::string& List, const std::string& Name) {
  if (!List.empty()) List += ';';
  List += Name;
}

}  // namespace

std::unique_ptr<TIndexDef> IndexForOrderBy(const std::string& SQL, const TDataSet* DataSet) {
  const std::vector<TToken> List = Tokens(SQL);
  // The last ORDER BY at the outer level: one of a sub-query does not count.
  std::size_t At = List.size();
  // IsWord accepts unquoted words only, so a column quoted as "ORDER" does not start a clause. At
  // ends up just past BY.
  for (std::size_t I = 0; I + 1 < List.size(); ++I)
    if (List[I].Depth == 0 && IsWord(List[I], "ORDER") && IsWord(List[I + 1], "BY")) At = I + 2;
  // Covers both a text without the clause and one that ends right after BY.
  if (At >= List.size()) return nullptr;

  std::string Fields, DescFields;
  std::size_t I = At;
  while (I < List.size()) {
    std::string Name;
    const TToken& First = List[I];
    if (First.Kind == TTokenKind::Number) {
      int Position = 0;
      const char* End = First.Text.data() + First.Text.size();
      const auto [Stop, Error] = std::from_chars(First.Text.data(), End, Position);
      // Positions count from 1 and need a dataset to give the name. An unusable one ends the list
      // but keeps the earlier columns.
      if (Error != std::errc() || Stop != End || DataSet == nullptr || Position < 1 ||
          Position > DataSet->FieldCount())
        break;
      Name = DataSet->Fields()[Position - 1]->FieldName();
      ++I;
    } else if (First.Kind == TTokenKind::Word || First.Kind == TTokenKind::Quoted) {
      Name = First.Text;
      ++I;
      // t.col: the column's own name.
      while (I + 1 < List.size() && List[I].Kind == TTokenKind::Dot &&
             (List[I + 1].Kind == TTokenKind::Word || List[I + 1].Kind == TTokenKind::Quoted)) {
        Name = List[I + 1].Text;
        I += 2;
      }
    } else {
      break;
    }
    Append(Fields, Name);
    if (I < List.size() && IsWord(List[I], "DESC")) {
      // A descending column is in both lists: "ORDER BY a DESC, t.b" gives Fields "a;b" and
      // DescFields "a".
      Append(DescFields, Name);
      ++I;
    } else if (I < List.size() && IsWord(List[I], "ASC")) {
      ++I;
    }
    if (I < List.size() && List[I].Kind == TTokenKind::Comma) {
      ++I;
      continue;
    }
    // Without a comma the list is over, so a clause that follows, such as LIMIT, is not read as a
    // column.
    break;
  }
  if (Fields.empty()) return nullptr;
  auto Index = std::make_unique<TIndexDef>(nullptr);
  Index->SetFields(Fields);
  Index->SetDescFields(DescFields);
  return Index;
}

}  // namespace vorlex

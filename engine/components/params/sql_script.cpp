/*
 * Takes one statement at a time from a script and replaces its parameter markers by "?". ParseSQL
 * looks at the next character and lets a TScriptReader consume the whole element it starts, so a
 * ";" or ":" inside a comment, a literal or brackets has no special meaning. The position, line
 * and column in Where carry over from call to call: passing the same Where again continues with
 * the next statement.
 */
#include "engine/components/params/sql_script.h"

#include "engine/components/params/vorlex_params.h"

namespace vorlex {

namespace {

// Takes an unsigned char so that bytes from 128 up, as in accented letters, can pass the range
// test.
bool IsNameChar(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || (C >= 128 && C <= 254) ||
         (C >= '0' && C <= '9') || C == '!' || C == '$' || C == '@';
}

// Reads the script from a 0-based index, counting lines and columns of the
// gaps it passes.
class TScriptReader {
 public:
  // Turns the 1-based position into an index and works back to the start of the line. Position 10
  // and column 4 give index 9 and line start 6, from which Column() answers 4 again. FLineStart
  // uses FIndex, so FIndex must stay declared before it.
  TScriptReader(const std::string& SQL, const TScriptPosition& Where)
      : FSQL(SQL),
        FIndex(static_cast<std::size_t>(Where.Position > 0 ? Where.Position - 1 : 0)),
        FLine(Where.Line),
        FLineStart(FIndex + 1 - static_cast<std::size_t>(Where.Column)) {
    // A column that would put the line start before the script is dropped, and counting begins at
    // column 1.
    if (Where.Column < 1 || static_cast<std::size_t>(Where.Column) > FIndex + 1)
      FLineStart = FIndex;
  }

  bool AtEnd() const { return FIndex >= FSQL.size(); }
  // Answers a zero character past the end, so callers can look ahead without a bounds check.
  char Peek(std::size_t Ahead = 0) const {
    return FIndex + Ahead < FSQL.size() ? FSQL[FIndex + Ahead] : '\0';
  }
  std::int32_t Line() const { return FLine; }
  std::int32_t Column() const { return static_cast<std::int32_t>(FIndex - FLineStart) + 1; }
  std::int32_t Position() const { return static_cast<std::int32_t>(FIndex) + 1; }

  // Copies characters below 33 and comments into Text.
  void TakeGap(std::string& Text) {
    while (!AtEnd()) {
      // Without the cast, bytes above 127 could be negative where char is signed and would pass as
      // blanks.
      const auto C = static_cast<unsigned char>(Peek());
      if (C < 33) {
        TakeBlank(Text);
      } else if (C == '-' && Peek(1) == '-') {
        while (!AtEnd() && Peek() != '\r' && Peek() != '\n') Text += FSQL[FIndex++];
      } else if (C == '/' && Peek(1) == '*') {
        Text += "/*";
        FIndex += 2;
        while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) {
          if (Peek() == '\r' || Peek() == '\n') {
            TakeBlank(Text);
          } else {
            Text += FSQL[FIndex++];
          }
        }
        // An unterminated comment runs to the end of the script, with no closing mark added.
        if (!AtEnd()) {
          Text += "*/";
          FIndex += 2;
        }
      } else {
        return;
      }
    }
  }

  // Copies a quoted literal (a doubled quote stands for one); an
  // unterminated one runs to the end.
  void TakeQuoted(std::string& Text) {
    const char Quote = FSQL[FIndex];
    Text += FSQL[FIndex++];
    while (!AtEnd()) {
      const char C = FSQL[FIndex++];
      Text += C;
      if (C != Quote) continue;
      // The character after the quote decides: in 'it''s' the second quote is followed by a third,
      // so both are copied and the literal goes on.
      if (Peek() != Quote) return;
      Text += FSQL[FIndex++];
    }
  }

  // Copies up to and including the next "]".
  void TakeBracketed(std::string& Text) {
    // The opening "[" is copied here as an ordinary character; the first "]" closes, with no
    // doubling as in quoted literals.
    while (!AtEnd()) {
      const char C = FSQL[FIndex++];
      Text += C;
      if (C == ']') return;
    }
  }

  // After the ":": the marker's name (quoted, bracketed or a run of name
  // characters); empty when none follows.
  std::string TakeParameterName() {
    // The delimiters are dropped from the name, and a doubled quote gives one: "a""b" yields a"b.
    std::string Name;
    if (Peek() == '"') {
      ++FIndex;
      while (!AtEnd()) {
        const char C = FSQL[FIndex++];
        if (C == '"') {
          if (Peek() != '"') break;
          ++FIndex;
        }
        Name += C;
      }
    } else if (Peek() == '[') {
      ++FIndex;
      while (!AtEnd()) {
        const char C = FSQL[FIndex++];
        if (C == ']') break;
        Name += C;
      }
    } else {
      while (!AtEnd() && IsNameChar(static_cast<unsigned char>(Peek()))) Name += FSQL[FIndex++];
    }
    return Name;
  }

  // Neither this nor Copy checks for the end, so callers must have seen a character first.
  void Skip() { ++FIndex; }
  void Copy(std::string& Text) { Text += FSQL[FIndex++]; }

 private:
  // One character below 33; a line break (CR, LF or CR LF) starts a line.
  void TakeBlank(std::string& Text) {
    const char C = FSQL[FIndex++];
    Text += C;
    // Takes the LF together with its CR, or the pair would count as two lines.
    if (C == '\r' && Peek() == '\n') Text += FSQL[FIndex++];
    if (C == '\r' || C == '\n') {
      ++FLine;
      FLineStart = FIndex;
    }
  }

  // Only a reference is kept, so the script must outlive the reader.
  const std::string& FSQL;
  std::size_t FIndex;
  std::int32_t FLine;
  std::size_t FLineStart;
};

}  // namespace

// For "select :a; select 2" from position 1, the result is "select ? " with the blank after the
// semicolon, Params gets a, and Where.Position becomes 12, the start of the second select.
std::string ParseSQL(const std::string& SQL, TScriptPosition& Where, TVORLEXParams* Params) {
  // Without Params the markers are still replaced, but their names are not kept.
  if (Params != nullptr) Params->Clear();
  Where.StatementLine = Where.Line;
  Where.StatementColumn = Where.Column;
  TScriptReader Reader(SQL, Where);
  std::string Text;
  while (true) {
    Reader.TakeGap(Text);
    if (Reader.AtEnd()) break;
    const char C = Reader.Peek();
    if (C == '\'' || C == '"') {
      Reader.TakeQuoted(Text);
    } else if (C == '[') {
      Reader.TakeBracketed(Text);
    } else if (C == ':') {
      Reader.Skip();
      const std::string Name = Reader.TakeParameterName();
      // Called for each named marker, repeated names included, in the order in which the "?" marks
      // appear.
      if (Params != nullptr && !Name.empty()) Params->CreateParam(ftUnknown, Name);
      Text += '?';
    } else if (C == ';') {
      Reader.Skip();
      // Takes the blanks and comments after the ";" into this statement, so the next call starts,
      // and records its StatementLine and StatementColumn, at the next statement's first
      // character.
      Reader.TakeGap(Text);
      break;
    } else {
      Reader.Copy(Text);
    }
  }
  // Where moves on only after the whole statement is read. At the end of the script Position is
  // one past the last character.
  Where.Position = Reader.Position();
  Where.Line = Reader.Line();
  Where.Column = Reader.Column();
  return Text;
}

}  // namespace vorlex

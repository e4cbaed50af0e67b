/*
 * Turns the text of a report template into a TReportTemplate, or throws EReportError at the first
 * fault. Parse walks the lines, has Split cut each into words and acts on the first word; between
 * a band line and its end, the lines are objects that ReadObject adds to that band. ReadPieces
 * cuts an object's text into literals and values. Names are looked up by CheckTemplate after the
 * last line, so a band may use a variable or money value declared further down.
 */
#include "app/reports/template/report_template.h"

#include <charconv>
#include <cmath>
#include <map>

#include "app/reports/model/report_error.h"

namespace vorlex {

namespace {

// One line cut into words: bare words, key=value pairs and quoted texts.
struct TWord {
  std::string Key;    // empty for a bare word or a lone quoted text
  std::string Value;  // the word, the value or the text
  // Keeps a quoted text apart from a bare word of the same letters: a quoted word is not taken for
  // a statement, a band kind or a flag such as stretch.
  bool Quoted = false;
};

// Serves one template: FLine starts at 0 and Parse only counts it up, so a second Parse on the
// same object would report wrong line numbers.
class TParser {
 public:
  TParser(const std::string& Name) : FName(Name.empty() ? "The report template" : Name) {}

  // Throws in every case, so the code after a call may rely on the tested fault being absent. The
  // message names the line in FLine, which must therefore be right before the call.
  [[noreturn]] void Fail(const std::string& What) const {
    throw EReportError(FName + " line " + std::to_string(FLine) + ": " + What);
  }

  TReportTemplate Parse(const std::string& Text);

 private:
  std::vector<TWord> Split(const std::string& Line);
  double Number(const TWord& Word);
  void ReadObject(const std::string& Kind, const std::vector<TWord>& Words, TReportBand& Band);
  void ReadBand(const std::vector<TWord>& Words, TReportTemplate& Template);
  std::vector<TTextPiece> ReadPieces(const std::string& Text);
  void CheckName(const std::string& Name, const TReportTemplate& Template, bool Picture) const;
  void CheckTemplate(const TReportTemplate& Template);

  std::string FName;
  // The line that errors name, counted from 1. Parse steps it; CheckTemplate sets it back to the
  // line of the object being checked.
  int FLine = 0;
};

// The cast is needed because std::isalnum is undefined for negative values, which a plain char can
// hold for bytes beyond ASCII. The dot counts as a name character because field names contain one;
// variable names refuse it separately.
bool IsNameChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '.';
}

// The carriage return is trimmed too, so lines ending in CR LF read like those ending in LF.
// Blanks alone give an empty string.
std::string Trim(const std::string& Text) {
  const auto Begin = Text.find_first_not_of(" \t\r");
  if (Begin == std::string::npos) return {};
  const auto End = Text.find_last_not_of(" \t\r");
  return Text.substr(Begin, End - Begin + 1);
}

// Scans left to right with At on the next unread character. For example, text x=10 "Sum: \"A\""
// bold gives the bare word text, Key x with Value 10, the quoted text Sum: "A" and the bare word
// bold.
std::vector<TWord> TParser::Split(const std::string& Line) {
  std::vector<TWord> Words;
  std::size_t At = 0;
  auto ReadQuoted = [&]() {
    std::string Value;
    // Steps over the opening quote; on return At stands just behind the closing one, where the
    // outer loop goes on.
    ++At;
    for (;;) {
      if (At >= Line.size()) Fail("a text has no closing quote");
      const char C = Line[At++];
      if (C == '"') break;
      if (C == '\\') {
        if (At >= Line.size()) Fail("a text has no closing quote");
        // The character after a backslash is consumed here, so an escaped quote does not end the
        // text. A backslash meant as itself must be doubled.
        const char Next = Line[At++];
        if (Next == 'n')
          Value += '\n';
        else if (Next == '"' || Next == '\\')
          Value += Next;
        else
          Fail(std::string("unknown escape \\") + Next);
      } else {
        Value += C;
      }
    }
    return Value;
  };
  while (At < Line.size()) {
    const char C = Line[At];
    if (C == ' ' || C == '\t' || C == '\r') {
      ++At;
      continue;
    }
    TWord Word;
    if (C == '"') {
      Word.Value = ReadQuoted();
      Word.Quoted = true;
    } else {
      const std::size_t Start = At;
      // An equals sign ends the word here but not in the value further down, so a=b=c gives Key a
      // and Value b=c. A quote ends it as well, so ab"cd" becomes two words.
      while (At < Line.size() && Line[At] != ' ' && Line[At] != '\t' && Line[At] != '=' &&
             Line[At] != '"' && Line[At] != '\r')
        ++At;
      Word.Value = Line.substr(Start, At - Start);
      if (At < Line.size() && Line[At] == '=') {
        ++At;
        Word.Key = Word.Value;
        if (At < Line.size() && Line[At] == '"') {
          Word.Value = ReadQuoted();
          Word.Quoted = true;
        } else {
          // With nothing behind the equals sign the Value stays empty. Refusing that is left to
          // whoever reads the attribute, as Number does.
          const std::size_t ValueStart = At;
          while (At < Line.size() && Line[At] != ' ' && Line[At] != '\t' && Line[At] != '\r') ++At;
          Word.Value = Line.substr(ValueStart, At - ValueStart);
        }
        if (Word.Key.empty()) Fail("an attribute has no name");
      } else if (Word.Value.empty()) {
        Fail("unexpected character '" + std::string(1, Line[At]) + "'");
      }
    }
    Words.push_back(std::move(Word));
  }
  return Words;
}

// Reads a number from 0 to 10000 with a decimal point, whatever the locale, since std::from_chars
// ignores it. The word's Key goes into the message, so this is meant for key=value words.
double TParser::Number(const TWord& Word) {
  double Value = 0;
  const char* First = Word.Value.data();
  const char* Last = First + Word.Value.size();
  const auto [End, Error] = std::from_chars(First, Last, Value);
  // Comparing End with Last refuses trailing characters, as in 12mm. std::from_chars also accepts
  // inf and nan, and nan would pass both range comparisons, hence the test for a finite value.
  if (Word.Value.empty() || Error != std::errc() || End != Last || !std::isfinite(Value) ||
      Value < 0 || Value > 10000)
    Fail(Word.Key + " is not a length: '" + Word.Value + "'");
  return Value;
}

// Cuts a text into literals and bracketed values, in reading order. For example, Total
// [SUM(a.b)|0.00] h gives the literal "Total ", a value with Name a.b, Sum set and Format 0.00,
// and the literal " h".
std::vector<TTextPiece> TParser::ReadPieces(const std::string& Text) {
  std::vector<TTextPiece> Pieces;
  std::string Literal;
  auto Flush = [&]() {
    if (Literal.empty()) return;
    TTextPiece Piece;
    Piece.Literal = std::move(Literal);
    Pieces.push_back(std::move(Piece));
    // A moved-from string has unspecified contents, so it is cleared before more characters are
    // added.
    Literal.clear();
  };
  for (std::size_t At = 0; At < Text.size();) {
    // A doubled bracket stands for one literal bracket and must be tested before the single one,
    // which opens a value. A closing bracket outside a value needs no doubling.
    if (Text.compare(At, 2, "[[") == 0) {
      Literal += '[';
      At += 2;
      continue;
    }
    if (Text[At] != '[') {
      Literal += Text[At++];
      continue;
    }
    // The first closing bracket ends the value, so neither the name nor the format can contain
    // one.
    const std::size_t Close = Text.find(']', At);
    if (Close == std::string::npos) Fail("a value in a text has no closing ']'");
    std::string Inside = Text.substr(At + 1, Close - At - 1);
    At = Close + 1;
    TTextValue Value;
    const std::size_t Bar = Inside.find('|');
    if (Bar != std::string::npos) {
      Value.Format = Trim(Inside.substr(Bar + 1));
      Inside = Inside.substr(0, Bar);
    }
    Inside = Trim(Inside);
    // Five characters are the bare SUM() itself, so a longer text is needed for a name inside.
    // SUM(a.b) has 8 characters, and the 3 from position 4 are a.b. SUM() and Sum(a.b) are not
    // taken as sums and then fail below, because a bracket is no name character.
    if (Inside.size() > 5 &&
        (Inside.compare(0, 4, "SUM(") == 0 || Inside.compare(0, 4, "sum(") == 0) &&
        Inside.back() == ')') {
      Value.Sum = true;
      Inside = Trim(Inside.substr(4, Inside.size() - 5));
    }
    if (Inside.empty()) Fail("a value in a text has no name");
    for (char C : Inside)
      if (!IsNameChar(C)) Fail("'" + Inside + "' is not a name");
    Value.Name = Inside;
    // The literal collected so far must go in before the value, or the pieces would change order.
    Flush();
    TTextPiece Piece;
    Piece.Value = std::move(Value);
    Pieces.push_back(std::move(Piece));
  }
  Flush();
  return Pieces;
}

// Reads one object line into Band. Words[0] is the statement, already given as Kind, so the
// attributes start at index 1; they may come in any order, and one that does not fit the kind is
// refused.
void TParser::ReadObject(const std::string& Kind, const std::vector<TWord>& Words,
                         TReportBand& Band) {
  TReportObject Object;
  // Kept because the names in the object are checked only after the last line, when FLine has
  // moved on.
  Object.Line = FLine;
  bool HasText = false;
  std::map<std::string, bool> Seen;
  if (Kind == "text")
    Object.Kind = TObjectKind::Text;
  else if (Kind == "line")
    Object.Kind = TObjectKind::Line;
  else if (Kind == "box")
    Object.Kind = TObjectKind::Box;
  else if (Kind == "picture")
    Object.Kind = TObjectKind::Picture;
  else
    Fail("unknown statement '" + Kind + "'");
  // The end point of a line waits here until all attributes are read, since x2 may come before x1.
  double X2 = 0, Y2 = 0;
  for (std::size_t I = 1; I < Words.size(); ++I) {
    const TWord& Word = Words[I];
    // A quoted text without a key passes this test even when repeated, so that a second one gets
    // the message about two texts below.
    if (Seen[Word.Key.empty() ? Word.Value : Word.Key] && !(Word.Key.empty() && Word.Quoted))
      Fail("'" + (Word.Key.empty() ? Word.Value : Word.Key) + "' is given twice");
    Seen[Word.Key.empty() ? Word.Value : Word.Key] = true;
    const bool IsText = Object.Kind == TObjectKind::Text;
    const bool IsLine = Object.Kind == TObjectKind::Line;
    if (Word.Key.empty() && Word.Quoted && IsText) {
      if (HasText) Fail("a text object has two texts");
      Object.Pieces = ReadPieces(Word.Value);
      HasText = true;
    } else if (Word.Key.empty() && IsText && Word.Value == "bold") {
      Object.Style.Bold = true;
    } else if (Word.Key.empty() && IsText && Word.Value == "italic") {
      Object.Style.Italic = true;
    } else if (!IsLine &&
               (Word.Key == "x" || Word.Key == "y" || Word.Key == "w" || Word.Key == "h")) {
      double& Target = Word.Key == "x"   ? Object.X
                       : Word.Key == "y" ? Object.Y
                       : Word.Key == "w" ? Object.W
                                         : Object.H;
      Target = Number(Word);
    } else if (IsLine &&
               (Word.Key == "x1" || Word.Key == "y1" || Word.Key == "x2" || Word.Key == "y2")) {
      double& Target = Word.Key == "x1"   ? Object.X
                       : Word.Key == "y1" ? Object.Y
                       : Word.Key == "x2" ? X2
                                          : Y2;
      Target = Number(Word);
    } else if (IsText && Word.Key == "size") {
      Object.Style.Size = Number(Word);
      // Number allows up to 10000, so the narrower range for a font size is tested here.
      if (Object.Style.Size < 1 || Object.Style.Size > 200) Fail("size must lie between 1 and 200");
    } else if (IsText && Word.Key == "align") {
      if (Word.Value == "left")
        Object.Style.Align = TTextAlign::Left;
      else if (Word.Value == "center")
        Object.Style.Align = TTextAlign::Center;
      else if (Word.Value == "right")
        Object.Style.Align = TTextAlign::Right;
      else
        Fail("align is left, center or right, not '" + Word.Value + "'");
    } else if ((IsLine || Object.Kind == TObjectKind::Box) && Word.Key == "width") {
      Object.LineWidth = Number(Word);
    } else if (Object.Kind == TObjectKind::Picture && Word.Key == "field") {
      Object.Field = Word.Value;
    } else if (Word.Key == "if") {
      Object.If = Word.Value;
    } else {
      Fail("'" + (Word.Key.empty() ? Word.Value : Word.Key) + "' does not belong to " + Kind);
    }
  }
  if (Object.Kind == TObjectKind::Line) {
    // A line is stored as a start and an extent: x1=10 and x2=60 give X 10 and W 50. With x2=5 W
    // is -5, so a line is exempt from the test for a positive width and height that the other
    // kinds must pass.
    Object.W = X2 - Object.X;
    Object.H = Y2 - Object.Y;
  } else if (Object.W <= 0 || Object.H <= 0) {
    Fail(Kind + " needs a width w and a height h");
  }
  if (Object.Kind == TObjectKind::Text && !HasText) Fail("text needs a quoted text");
  if (Object.Kind == TObjectKind::Picture && Object.Field.empty()) Fail("picture needs a field");
  Band.Objects.push_back(std::move(Object));
}

// Reads a band's own line and appends the band without objects; Parse then adds them one by one
// until end.
void TParser::ReadBand(const std::vector<TWord>& Words, TReportTemplate& Template) {
  static const std::map<std::string, TBandKind> Kinds = {{"title", TBandKind::Title},
                                                         {"pageheader", TBandKind::PageHeader},
                                                         {"groupheader", TBandKind::GroupHeader},
                                                         {"masterdata", TBandKind::MasterData},
                                                         {"groupfooter", TBandKind::GroupFooter},
                                                         {"summary", TBandKind::Summary},
                                                         {"pagefooter", TBandKind::PageFooter}};
  if (Words.size() < 2 || !Words[1].Key.empty() || Words[1].Quoted || !Kinds.count(Words[1].Value))
    Fail(
        "band needs a kind: title, pageheader, groupheader, masterdata, groupfooter, summary or "
        "pagefooter");
  TReportBand Band;
  Band.Kind = Kinds.at(Words[1].Value);
  // Each kind may occur once, which is why TReportTemplate::Band can look a band up by its kind
  // alone.
  if (Template.Band(Band.Kind) != nullptr) Fail("a second " + Words[1].Value + " band");
  // Tracked apart from the value because height=0 is accepted while a missing height is not.
  bool HasHeight = false;
  for (std::size_t I = 2; I < Words.size(); ++I) {
    const TWord& Word = Words[I];
    if (Word.Key == "height") {
      Band.Height = Number(Word);
      HasHeight = true;
    } else if (Word.Key == "field" && Band.Kind == TBandKind::GroupHeader) {
      Band.GroupField = Word.Value;
    } else if (Word.Key == "dataset" && Band.Kind == TBandKind::MasterData) {
      Band.DataSet = Word.Value;
    } else if (Word.Key.empty() && !Word.Quoted && Word.Value == "stretch" &&
               Band.Kind != TBandKind::Title && Band.Kind != TBandKind::PageHeader &&
               Band.Kind != TBandKind::PageFooter) {
      Band.Stretch = true;
    } else {
      Fail("'" + (Word.Key.empty() ? Word.Value : Word.Key) + "' does not belong to a band");
    }
  }
  if (!HasHeight) Fail("band needs a height");
  if (Band.Kind == TBandKind::GroupHeader && Band.GroupField.empty())
    Fail("a group header needs the field of its group");
  Template.Bands.push_back(std::move(Band));
}

// Whether Name names something the template can print.
void TParser::CheckName(const std::string& Name, const TReportTemplate& Template,
                        bool Picture) const {
  // A name with a dot is a field and needs exactly one, with something on both sides: a.b passes,
  // while .b, a. and a.b.c fail. A name without a dot must be built in, a declared variable or a
  // money value, and a picture cannot use it.
  const auto Dot = Name.find('.');
  if (Dot != std::string::npos) {
    if (Dot == 0 || Dot + 1 == Name.size() || Name.find('.', Dot + 1) != std::string::npos)
      throw EReportError(FName + " line " + std::to_string(FLine) + ": '" + Name +
                         "' is not a field");
    return;  // the data sets answer for their fields when the report is prepared
  }
  if (Picture)
    throw EReportError(FName + " line " + std::to_string(FLine) +
                       ": a picture reads a field, not '" + Name + "'");
  if (Name == "Page" || Name == "TotalPages" || Name == "Date") return;
  for (const auto& Variable : Template.Variables)
    if (Variable == Name) return;
  for (const auto& Money : Template.Money)
    if (Money.Name == Name) return;
  throw EReportError(FName + " line " + std::to_string(FLine) + ": unknown name '" + Name + "'");
}

// Checks what can be judged only on the whole template: which bands need each other, the room on
// the page and the names. It is not const because it moves FLine for the messages.
void TParser::CheckTemplate(const TReportTemplate& Template) {
  const bool HasGroup = Template.Band(TBandKind::GroupHeader) != nullptr;
  if (Template.Band(TBandKind::GroupFooter) != nullptr && !HasGroup)
    throw EReportError(FName + ": a group footer needs a group header");
  if (HasGroup && Template.Band(TBandKind::MasterData) == nullptr)
    throw EReportError(FName + ": a group needs a masterdata band");
  // On a page 297 high with top and bottom margins of 10, the body is 277. A page header of 20 and
  // a page footer of 15 make Fixed 35, so a masterdata band may be at most 242 high.
  const double BodyHeight = Template.PageHeight - Template.MarginTop - Template.MarginBottom;
  double Fixed = 0;
  for (const TReportBand& Band : Template.Bands)
    if (Band.Kind == TBandKind::PageHeader || Band.Kind == TBandKind::PageFooter)
      Fixed += Band.Height;
  // Room for a stretching band's lines on every page.
  if (BodyHeight - Fixed < 10)
    throw EReportError(FName + ": the page headers and footers leave no room on the page");
  for (const TReportBand& Band : Template.Bands)
    if (Band.Height + Fixed > BodyHeight)
      throw EReportError(FName + ": a band is higher than the page leaves room for");
  if (Template.PageWidth - Template.MarginLeft - Template.MarginRight <= 0 || BodyHeight <= 0)
    throw EReportError(FName + ": the margins leave no room on the page");
  for (const TReportBand& Band : Template.Bands) {
    for (const TReportObject& Object : Band.Objects) {
      // Must be set before CheckName, which puts FLine into its messages.
      FLine = Object.Line;
      if (Object.Kind == TObjectKind::Picture) CheckName(Object.Field, Template, true);
      if (!Object.If.empty()) CheckName(Object.If, Template, false);
      for (const TTextPiece& Piece : Object.Pieces) {
        if (!Piece.Value) continue;
        CheckName(Piece.Value->Name, Template, false);
        const bool PageBand =
            Band.Kind == TBandKind::PageHeader || Band.Kind == TBandKind::PageFooter;
        if (PageBand && (Piece.Value->Name.rfind(Band.DataSet + ".", 0) == 0 || Piece.Value->Sum))
          throw EReportError(FName + " line " + std::to_string(FLine) +
                             ": page headers and footers print no rows and no sums");
      }
    }
  }
}

// Outside a band a line is a statement of the template; inside one it is an object or end. Band
// tells the two states apart and is null outside.
TReportTemplate TParser::Parse(const std::string& Text) {
  TReportTemplate Template;
  TReportBand* Band = nullptr;
  int BandLine = 0;
  bool HasPage = false;
  std::size_t Start = 0;
  // For the last line End is the text's size, so Start lands one beyond it and the loop stops. A
  // newline at the very end only yields one more empty line, which is skipped.
  while (Start <= Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) End = Text.size();
    const std::string Line = Trim(Text.substr(Start, End - Start));
    Start = End + 1;
    // Counted before blank and # lines are skipped, so that the numbers match the lines of the
    // text.
    ++FLine;
    if (Line.empty() || Line[0] == '#') continue;
    // Line is trimmed and not empty here, so Split returns at least one word and Words[0] exists.
    const std::vector<TWord> Words = Split(Line);
    if (!Words[0].Key.empty() || Words[0].Quoted) Fail("a line starts with a statement");
    const std::string& Statement = Words[0].Value;
    // While a band is open, page, variable and the other outer statements are not recognised:
    // ReadObject refuses them as unknown, so a forgotten end shows at the next such line.
    if (Band != nullptr) {
      if (Statement == "end") {
        if (Words.size() > 1) Fail("end stands alone");
        Band = nullptr;
      } else {
        ReadObject(Statement, Words, *Band);
      }
      continue;
    }
    if (Statement == "band") {
      ReadBand(Words, Template);
      // The pointer into Bands stays good because no further band is appended until end has reset
      // it.
      Band = &Template.Bands.back();
      BandLine = FLine;
    } else if (Statement == "report") {
      if (Words.size() != 2 || !Words[1].Quoted || !Words[1].Key.empty())
        Fail("report takes one quoted title");
      Template.Title = Words[1].Value;
    } else if (Statement == "page") {
      if (HasPage) Fail("a second page statement");
      HasPage = true;
      // Attributes apply from left to right, so margin=10 left=20 gives a left margin of 20 and 10
      // elsewhere, while left=20 margin=10 gives 10 on all sides.
      for (std::size_t I = 1; I < Words.size(); ++I) {
        const TWord& Word = Words[I];
        if (Word.Key == "width")
          Template.PageWidth = Number(Word);
        else if (Word.Key == "height")
          Template.PageHeight = Number(Word);
        else if (Word.Key == "margin")
          Template.MarginLeft = Template.MarginTop = Template.MarginRight = Template.MarginBottom =
              Number(Word);
        else if (Word.Key == "left")
          Template.MarginLeft = Number(Word);
        else if (Word.Key == "top")
          Template.MarginTop = Number(Word);
        else if (Word.Key == "right")
          Template.MarginRight = Number(Word);
        else if (Word.Key == "bottom")
          Template.MarginBottom = Number(Word);
        else
          Fail("'" + (Word.Key.empty() ? Word.Value : Word.Key) + "' does not belong to page");
      }
      // Tested after the loop, on the final size, so width and height may come in either order.
      if (Template.PageWidth < 20 || Template.PageHeight < 20) Fail("the page is too small");
    } else if (Statement == "variable") {
      if (Words.size() != 2 || !Words[1].Key.empty() || Words[1].Quoted)
        Fail("variable takes one name");
      // A dot is refused because CheckName would take a dotted name for a field and not look among
      // the variables.
      for (char C : Words[1].Value)
        if (!IsNameChar(C) || C == '.') Fail("'" + Words[1].Value + "' is not a variable name");
      Template.Variables.push_back(Words[1].Value);
    } else if (Statement == "money") {
      if (Words.size() != 4 || !Words[1].Key.empty() || Words[1].Quoted)
        Fail("money takes a name, hours= and rate=");
      TMoneyDefinition Money;
      Money.Name = Words[1].Value;
      // There are exactly two words left, so an unknown or repeated key leaves Hours or Rate empty
      // and is caught by the test below. The order of the two is free.
      for (std::size_t I = 2; I < 4; ++I) {
        if (Words[I].Key == "hours")
          Money.Hours = Words[I].Value;
        else if (Words[I].Key == "rate")
          Money.Rate = Words[I].Value;
      }
      if (Money.Hours.empty() || Money.Rate.empty()) Fail("money takes a name, hours= and rate=");
      if (Money.Hours.find('.') == std::string::npos || Money.Rate.find('.') == std::string::npos)
        Fail("money reads two fields of a data set");
      Template.Money.push_back(std::move(Money));
    } else if (Statement == "end") {
      Fail("end without a band");
    } else {
      Fail("unknown statement '" + Statement + "'");
    }
  }
  if (Band != nullptr) {
    // At the end of the text FLine is the last line; the message points to the line that opened
    // the band instead.
    FLine = BandLine;
    Fail("the band has no end");
  }
  CheckTemplate(Template);
  return Template;
}

}  // namespace

// Returns null when the template has no such band. The result points into Bands, so it holds only
// while that list is unchanged.
const TReportBand* TReportTemplate::Band(TBandKind Kind) const {
  for (const TReportBand& Item : Bands)
    if (Item.Kind == Kind) return &Item;
  return nullptr;
}

// Makes a new parser for each call, so line numbers start afresh. An empty Name is replaced by a
// general one in the messages.
TReportTemplate ParseReportTemplate(const std::string& Text, const std::string& Name) {
  return TParser(Name).Parse(Text);
}

}  // namespace vorlex

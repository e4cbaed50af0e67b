/*
 * Lays a parsed template out over its data sets into pages of positioned draw commands.
 * LayoutReport disables the master's controls and runs a TLayout once. Run resolves the field
 * names first, then walks the master rows; for each band BuildBand evaluates the objects into
 * commands and Place puts them on the page, calling NewPage when the room runs out. Top, Bottom,
 * BodyTop, Page and Row carry the position between these calls. Page headers and footers only have
 * their space reserved on the way and are built by FinishPages, once the number of pages is known.
 */
#include "app/reports/layout/report_layout.h"

#include <QFontMetricsF>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "app/formatting/number_format.h"
#include "app/formatting/periods.h"
#include "app/reports/model/report_error.h"
#include "app/reports/model/report_font.h"
#include "engine/foundation/literals/date_time_formatting.h"
#include "engine/foundation/os/os_clock.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/data/field_classes.h"
#include "platform/dataqt/qt_text.h"

namespace vorlex {

namespace {

constexpr double PointsPerMm = 72.0 / 25.4;
constexpr std::int64_t Scale = 10000;  // of a fixed-point value

// A value as the report prints and sums it. Text is engine text.
struct TValue {
  // Kind tells which member holds the value. A Float also fills String, the text printed when
  // there is no format. Money is held in ten-thousandths: 12.50 is 125000.
  enum TKind { Empty, Text, Integer, Float, Money, Date, Boolean } Kind = Empty;
  std::string String;
  std::int64_t Int = 0;
  double Real = 0;
  TCurrency Fixed = 0;
  bool Truth = false;
};

// A null of whatever type gives Empty, which prints as nothing, counts as false and adds 0 to a
// sum. Types not listed become text, and summing text throws.
TValue FromField(const TField& Field) {
  TValue Value;
  if (Field.IsNull()) return Value;
  switch (Field.DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
      Value.Kind = TValue::Integer;
      Value.Int = Field.AsLargeInt();
      break;
    case ftFloat:
      Value.Kind = TValue::Float;
      Value.Real = Field.AsFloat();
      Value.String = Field.AsString();
      break;
    case ftCurrency:
    case ftBCD:
      Value.Kind = TValue::Money;
      Value.Fixed = Field.AsCurrency();
      break;
    case ftDate:
    case ftTime:
    case ftDateTime:
      Value.Kind = TValue::Date;
      Value.Real = Field.AsDateTime();
      break;
    case ftBoolean:
      Value.Kind = TValue::Boolean;
      Value.Truth = Field.AsBoolean();
      break;
    default:
      Value.Kind = TValue::Text;
      Value.String = Field.AsString();
      break;
  }
  return Value;
}

// Maps the application's answer to the same kinds as FromField, so both print and sum by the same
// rules. An empty or null answer gives Empty, not an error.
TValue FromVariant(const Variant& Item) {
  TValue Value;
  switch (Item.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull:
      break;
    case TVarType::varBoolean:
      Value.Kind = TValue::Boolean;
      Value.Truth = Item.AsBoolean();
      break;
    case TVarType::varInteger:
    case TVarType::varInt64:
      Value.Kind = TValue::Integer;
      Value.Int = Item.AsInt64();
      break;
    case TVarType::varDouble:
      Value.Kind = TValue::Float;
      Value.Real = Item.AsDouble();
      Value.String = Item.AsString();
      break;
    case TVarType::varCurrency:
      Value.Kind = TValue::Money;
      Value.Fixed = Item.AsCurrency();
      break;
    case TVarType::varDate:
      Value.Kind = TValue::Date;
      Value.Real = Item.AsDateTime();
      break;
    default:
      Value.Kind = TValue::Text;
      Value.String = Item.AsString();
      break;
  }
  return Value;
}

// A format that TryFormatDateTime refuses prints as an empty text.
std::string DateText(std::string_view Format, double Moment) {
  std::string Text;
  return TryFormatDateTime(Format, Moment, Text) ? Text : std::string();
}

// The text of a value with a format of the value's kind ("#,##0.00" for
// numbers, "yyyy-mm-dd" for dates, "Yes;No" for truths).
std::string Print(const TValue& Value, const std::string& Format) {
  switch (Value.Kind) {
    case TValue::Empty:
      return {};
    case TValue::Text:
      return Value.String;
    case TValue::Integer:
      return Format.empty() ? std::to_string(Value.Int)
                            : FormatFloat(Format, static_cast<double>(Value.Int));
    case TValue::Float:
      return Format.empty() ? Value.String : FormatFloat(Format, Value.Real);
    case TValue::Money:
      return FormatCurr(Format.empty() ? "#,##0.00" : Format, Value.Fixed);
    case TValue::Date:
      return DateText(Format.empty() ? "c" : Format, Value.Real);
    case TValue::Boolean: {
      if (Format.empty()) return Value.Truth ? "True" : "False";
      // "Yes;No" prints Yes or No, cut at the first semicolon; "Paid" without one prints Paid for
      // true and nothing for false.
      const auto Semi = Format.find(';');
      if (Semi == std::string::npos) return Value.Truth ? Format : std::string();
      return Value.Truth ? Format.substr(0, Semi) : Format.substr(Semi + 1);
    }
  }
  return {};
}

// Decides whether an object with a condition is printed. Text is compared exactly, so "FALSE",
// "0.0" and a single blank count as true.
bool IsTrue(const TValue& Value) {
  switch (Value.Kind) {
    case TValue::Boolean:
      return Value.Truth;
    case TValue::Integer:
      return Value.Int != 0;
    case TValue::Float:
    case TValue::Date:
      return Value.Real != 0;
    case TValue::Money:
      return Value.Fixed != 0;
    case TValue::Text:
      return !Value.String.empty() && Value.String != "0" && Value.String != "False" &&
             Value.String != "false";
    case TValue::Empty:
      return false;
  }
  return false;
}

// The part of a sum a value adds: its amount in 1/10,000.
TCurrency SumPart(const TValue& Value, const std::string& Name) {
  switch (Value.Kind) {
    case TValue::Empty:
      return 0;
    case TValue::Integer:
      return Value.Int * Scale;
    case TValue::Money:
      return Value.Fixed;
    case TValue::Float: {
      // Rounds to whole ten-thousandths: 1.23456 becomes 12345.6 and adds 12346.
      const double Units = std::nearbyint(Value.Real * Scale);
      // The comparison is negated so that NaN, which fails it, is refused along with amounts too
      // large for 64 bits; casting either would be undefined.
      if (!(std::fabs(Units) < 9.2e18)) throw EReportError("The sum of " + Name + " overflows");
      return static_cast<TCurrency>(Units);
    }
    default:
      throw EReportError("SUM(" + Name + "): " + Name + " is not a number");
  }
}

// A text object's lines at its box's width.
class TLineBreaker {
 public:
  // Fills each line with as many words as fit. An empty text still gives one empty line, so
  // callers can count on at least one.
  QStringList Break(const QString& Text, const TTextStyle& Style, double WidthMm,
                    double& LineHeightMm) {
    const QFontMetricsF& Metrics = MetricsOf(Style);
    // The metrics are read as tenths of a point: a line spacing of 120 is 12 points, about 4.23
    // mm, and a box 25.4 mm wide is 72 points, so 720 units. Both conversions must match the size
    // ReportFont gives its fonts.
    LineHeightMm = Metrics.lineSpacing() / 10 / PointsPerMm;
    const double Width = WidthMm * PointsPerMm * 10;
    QStringList Lines;
    QString Normal = Text;
    // The pair goes first; replacing the lone carriage return before it would turn one line end
    // into two.
    Normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Normal.replace(QChar('\r'), QChar('\n'));
    Normal.replace(QChar('\t'), QChar(' '));
    for (const QString& Paragraph : Normal.split(QChar('\n'))) {
      if (Metrics.horizontalAdvance(Paragraph) <= Width) {
        Lines << Paragraph;
        continue;
      }
      QString Line;
      for (const QString& Word : Paragraph.split(QChar(' '))) {
        const QString Tried = Line.isEmpty() ? Word : Line + ' ' + Word;
        if (Metrics.horizontalAdvance(Tried) <= Width) {
          Line = Tried;
          continue;
        }
        if (!Line.isEmpty()) Lines << Line;
        Line = Word;
        // A word wider than the box is cut where it no longer fits.
        while (Metrics.horizontalAdvance(Line) > Width && Line.size() > 1) {
          qsizetype Fit = 1;
          while (Fit < Line.size() && Metrics.horizontalAdvance(Line.left(Fit + 1)) <= Width) ++Fit;
          Lines << Line.left(Fit);
          Line = Line.mid(Fit);
        }
      }
      Lines << Line;
    }
    return Lines;
  }

 private:
  const QFontMetricsF& MetricsOf(const TTextStyle& Style) {
    // The key must hold every style attribute that changes the font in ReportFont, or two styles
    // would share one set of widths.
    const auto Key = std::make_tuple(Style.Size, Style.Bold, Style.Italic);
    auto Found = FMetrics.find(Key);
    if (Found == FMetrics.end())
      Found = FMetrics.emplace(Key, QFontMetricsF(ReportFont(Style))).first;
    return Found->second;
  }
  std::map<std::tuple<double, bool, bool>, QFontMetricsF> FMetrics;
};

// Serves one run, as Run moves the result out. It keeps references to the template and the sources
// and pointers to the template's money definitions and the data sets' fields, so all of these must
// outlive the run.
class TLayout {
 public:
  TLayout(const TReportTemplate& Template, const TReportSources& Sources)
      : T(Template), S(Sources) {}

  TPreparedReport Run();

 private:
  TDataSet* DataSetOf(const std::string& Name);
  void Resolve(const std::string& Name);
  TValue ValueOf(const std::string& Name);
  TValue Evaluate(const TTextValue& Value, TBandKind Band);
  std::vector<TDrawCommand> BuildBand(const TReportBand& Band, double& Height);
  void Place(const TReportBand& Band);
  void NewPage();
  void AddSums();
  void FinishPages();

  const TReportTemplate& T;
  const TReportSources& S;
  TPreparedReport R;
  TLineBreaker Breaker;
  std::map<std::string, TField*> Fields;
  std::map<std::string, const TMoneyDefinition*> Money;
  // Being a set, it has a name used in several sums added once per row.
  std::set<std::string> Summed;
  // GroupSums is cleared when a group begins; ReportSums runs through the whole report.
  std::map<std::string, TCurrency> GroupSums, ReportSums;
  // Where the body of the current page ends and the next band goes.
  double Top = 0, Bottom = 0, BodyTop = 0;
  // Per page: where its page header goes, and after which of the page's
  // commands it is drawn (after the title's, before the body's).
  std::vector<double> HeaderTops;
  std::vector<std::size_t> HeaderAt;
  // The number the next band's commands share, on further pages too; the exports build their rows
  // from it.
  int Row = 0;
  int Page = 0;
};

TDataSet* TLayout::DataSetOf(const std::string& Name) {
  TDataSet* DataSet = S.DataSet ? S.DataSet(Name) : nullptr;
  if (DataSet == nullptr) throw EReportError("The report's data set '" + Name + "' is not bound");
  if (!DataSet->Active()) throw EReportError("The report's data set '" + Name + "' is not open");
  return DataSet;
}

// Only dotted names are fields: "ReportData.Name" is field Name of data set ReportData, cut at the
// first dot. A name without a dot is left for ValueOf to find elsewhere. Must run before ValueOf,
// which does not look fields up itself.
void TLayout::Resolve(const std::string& Name) {
  const auto Dot = Name.find('.');
  if (Dot == std::string::npos || Fields.count(Name)) return;
  TDataSet* DataSet = DataSetOf(Name.substr(0, Dot));
  TField* Field = DataSet->FindField(Name.substr(Dot + 1));
  if (Field == nullptr) throw EReportError("The report reads an unknown field '" + Name + "'");
  Fields[Name] = Field;
}

// Looks through the resolved fields, the money definitions, the built-in names and at last the
// application. An earlier match hides a later one, so the application is not asked for Page,
// TotalPages or Date.
TValue TLayout::ValueOf(const std::string& Name) {
  if (const auto Found = Fields.find(Name); Found != Fields.end()) return FromField(*Found->second);
  if (const auto Found = Money.find(Name); Found != Money.end()) {
    const TField* Hours = Fields.at(Found->second->Hours);
    const TField* Rate = Fields.at(Found->second->Rate);
    TValue Value;
    Value.Kind = TValue::Money;
    // A null hours or rate field counts as 0, so the amount is still computed and printed.
    Value.Fixed = ActivityAmount(Hours->IsNull() ? 0 : Hours->AsFloat(),
                                 Rate->IsNull() ? 0 : Rate->AsCurrency());
    return Value;
  }
  TValue Value;
  if (Name == "Page") {
    Value.Kind = TValue::Integer;
    Value.Int = Page + 1;
  } else if (Name == "TotalPages") {
    Value.Kind = TValue::Integer;
    // Counts the pages begun so far. It is the final total only in page headers and footers, which
    // are built after the last page exists.
    Value.Int = static_cast<std::int64_t>(R.Pages.size());
  } else if (Name == "Date") {
    Value.Kind = TValue::Date;
    // Drops the time of day.
    Value.Real = std::floor(OSLocalDateTime());
  } else {
    Variant Answer;
    if (S.GetValue) S.GetValue(Name, Answer);
    Value = FromVariant(Answer);
  }
  return Value;
}

TValue TLayout::Evaluate(const TTextValue& Item, TBandKind Band) {
  if (!Item.Sum) return ValueOf(Item.Name);
  // Every band but the group footer reads the report sums. In a master row that is a running total
  // including the row itself.
  const auto& Sums = Band == TBandKind::GroupFooter ? GroupSums : ReportSums;
  TValue Value;
  Value.Kind = TValue::Money;
  // A sum over no rows is zero, not blank: 0.00 with the default money format.
  Value.Fixed = Sums.count(Item.Name) ? Sums.at(Item.Name) : 0;
  return Value;
}

// Evaluates the band on the data sets' current rows into commands whose boxes are still relative
// to the band's top left corner. Height returns the template's height, or more when a text
// stretches the band; objects below that text keep their place.
std::vector<TDrawCommand> TLayout::BuildBand(const TReportBand& Band, double& Height) {
  std::vector<TDrawCommand> Commands;
  Height = Band.Height;
  for (const TReportObject& Object : Band.Objects) {
    if (!Object.If.empty() && !IsTrue(ValueOf(Object.If))) continue;
    TDrawCommand Command;
    Command.Band = Band.Kind;
    Command.Row = Row;
    Command.Box = QRectF(Object.X, Object.Y, Object.W, Object.H);
    Command.LineWidth = Object.LineWidth;
    switch (Object.Kind) {
      case TObjectKind::Text: {
        Command.Kind = TDrawKind::Text;
        Command.Style = Object.Style;
        for (const TTextPiece& Piece : Object.Pieces) {
          if (Piece.Value)
            Command.Text +=
                ToQString(Print(Evaluate(*Piece.Value, Band.Kind), Piece.Value->Format));
          else
            Command.Text += QString::fromStdString(Piece.Literal);
        }
        double LineHeight = 0;
        Command.Lines = Breaker.Break(Command.Text, Object.Style, Object.W, LineHeight);
        const double Needed = LineHeight * Command.Lines.size();
        // Five lines of 4 mm need 20 mm: a box 6 mm high at Y 2 in a band of 10 mm grows to 20,
        // and the band to 22.
        if (Band.Stretch && Needed > Object.H) {
          Command.Box.setHeight(Needed);
          Height = std::max(Height, Object.Y + Needed);
        } else {
          // A fixed box keeps the lines it has room for, at least one.
          const auto Room =
              std::max<qsizetype>(1, static_cast<qsizetype>(Object.H / LineHeight + 1e-6));
          // A 10 mm box with 4.2 mm lines has room for two. The small addend keeps an exact fit
          // from losing a line to rounding. Only Lines is cut; Text stays whole.
          if (Command.Lines.size() > Room) Command.Lines = Command.Lines.mid(0, Room);
        }
        break;
      }
      case TObjectKind::Line:
        Command.Kind = TDrawKind::Line;
        break;
      case TObjectKind::Box:
        Command.Kind = TDrawKind::Box;
        break;
      case TObjectKind::Picture: {
        Command.Kind = TDrawKind::Picture;
        const TField* Field = Fields.at(Object.Field);
        // A null field, or one that is not a blob, still yields its command, with an empty
        // picture.
        if (Field->IsBlob() && !Field->IsNull()) {
          const std::vector<std::uint8_t> Bytes = static_cast<const TBlobField*>(Field)->Bytes();
          // Not an image: the place stays empty.
          Command.Picture.loadFromData(Bytes.data(), static_cast<int>(Bytes.size()));
        }
        break;
      }
    }
    Commands.push_back(std::move(Command));
  }
  return Commands;
}

// Starts a page and reserves the space of its header and footer. On a 297 mm page with 10 mm
// margins and an 8 mm footer Bottom is 279; on the first page a 20 mm title puts the header at 30,
// and a 12 mm header puts BodyTop at 42.
void TLayout::NewPage() {
  R.Pages.emplace_back();
  Page = static_cast<int>(R.Pages.size()) - 1;
  const TReportBand* Header = T.Band(TBandKind::PageHeader);
  const TReportBand* Footer = T.Band(TBandKind::PageFooter);
  Top = T.MarginTop;
  Bottom = T.PageHeight - T.MarginBottom - (Footer ? Footer->Height : 0);
  if (Page == 0) {
    if (const TReportBand* Title = T.Band(TBandKind::Title)) {
      HeaderTops.push_back(Top + Title->Height);
      Place(*Title);
      Top = HeaderTops.back();
    } else {
      HeaderTops.push_back(Top);
    }
  } else {
    HeaderTops.push_back(Top);
  }
  // Marks the place between the title's commands and the body's, where the header is inserted
  // later. FinishPages reads this and HeaderTops by page number, so each page needs its entry in
  // both.
  HeaderAt.push_back(R.Pages[Page].Commands.size());
  if (Header) Top += Header->Height;
  BodyTop = Top;
}

void TLayout::Place(const TReportBand& Band) {
  double Height = 0;
  std::vector<TDrawCommand> Commands = BuildBand(Band, Height);
  ++Row;
  // The band moves whole to the next page only if this page's body already holds something; on an
  // empty body a new page would give no more room. The tolerance keeps rounding from moving a band
  // that fits exactly.
  if (Height > Bottom - Top + 1e-9 && Top > BodyTop + 1e-9) NewPage();
  for (;;) {
    const double Room = Bottom - Top;
    std::vector<TDrawCommand> Rest;
    for (TDrawCommand& Command : Commands) {
      const double Y = Command.Box.top();
      if (Command.Kind == TDrawKind::Text && Command.Box.bottom() > Room + 1e-9 && Y < Room) {
        // A text taller than the page's room: its lines go on over the
        // next pages.
        const double LineHeight =
            Command.Box.height() / std::max<qsizetype>(1, Command.Lines.size());
        // With 100 mm of room, a text at Y 10 and 4 mm lines, 90 / 4 lets 22 lines stay. At least
        // one stays, so that a split text gets shorter on each page.
        const auto Fit =
            std::max<qsizetype>(1, static_cast<qsizetype>((Room - Y) / LineHeight + 1e-6));
        if (Fit < Command.Lines.size()) {
          TDrawCommand Tail = Command;
          // The tail's box starts at Room, so the shift by -Room further down puts it at the top
          // of the next page.
          Tail.Lines = Command.Lines.mid(Fit);
          Tail.Box =
              QRectF(Command.Box.left(), Room, Command.Box.width(), LineHeight * Tail.Lines.size());
          Command.Lines = Command.Lines.mid(0, Fit);
          Command.Box.setHeight(LineHeight * Fit);
          Rest.push_back(std::move(Tail));
        }
      } else if (Y >= Room - 1e-9 && Height > Room) {
        // Starts below the room left and waits for the next page. The test of Height spares an
        // object on the lower edge of a band that just fits, such as a closing line.
        Rest.push_back(std::move(Command));
        continue;
      }
      // Turns band coordinates into page coordinates, only for commands that stay here; the
      // waiting ones must remain relative to the band.
      Command.Box.translate(T.MarginLeft, Top);
      R.Pages[Page].Commands.push_back(std::move(Command));
    }
    if (Rest.empty()) {
      Top += std::min(Height, Room);
      return;
    }
    for (TDrawCommand& Command : Rest) Command.Box.translate(0, -Room);
    Height -= Room;
    Commands = std::move(Rest);
    NewPage();
  }
}

void TLayout::AddSums() {
  for (const std::string& Name : Summed) {
    const TCurrency Part = SumPart(ValueOf(Name), Name);
    TCurrency& Group = GroupSums[Name];
    TCurrency& Whole = ReportSums[Name];
    // The builtin detects a signed overflow, which plain addition would leave undefined.
    if (__builtin_add_overflow(Group, Part, &Group) || __builtin_add_overflow(Whole, Part, &Whole))
      throw EReportError("The sum of " + Name + " overflows");
  }
}

void TLayout::FinishPages() {
  const TReportBand* Header = T.Band(TBandKind::PageHeader);
  const TReportBand* Footer = T.Band(TBandKind::PageFooter);
  // Counts in the member Page, not a local variable, because ValueOf prints the page number from
  // it.
  for (Page = 0; Page < static_cast<int>(R.Pages.size()); ++Page) {
    for (const auto& [Band, Y] :
         {std::pair{Header, HeaderTops[Page]},
          std::pair{Footer, T.PageHeight - T.MarginBottom - (Footer ? Footer->Height : 0)}}) {
      if (Band == nullptr) continue;
      double Height = 0;
      std::vector<TDrawCommand> Commands = BuildBand(*Band, Height);
      ++Row;
      for (TDrawCommand& Command : Commands) Command.Box.translate(T.MarginLeft, Y);
      auto& List = R.Pages[Page].Commands;
      // HeaderAt still holds here: the body's commands were added after that index, and the footer
      // goes in after the header.
      const auto At =
          Band == Header ? List.begin() + static_cast<std::ptrdiff_t>(HeaderAt[Page]) : List.end();
      List.insert(At, std::make_move_iterator(Commands.begin()),
                  std::make_move_iterator(Commands.end()));
    }
  }
}

TPreparedReport TLayout::Run() {
  R.Title = QString::fromStdString(T.Title);
  R.PageWidth = T.PageWidth;
  R.PageHeight = T.PageHeight;
  for (const TMoneyDefinition& Item : T.Money) {
    Resolve(Item.Hours);
    Resolve(Item.Rate);
    Money[Item.Name] = &Item;
  }
  const TReportBand* Master = T.Band(TBandKind::MasterData);
  const TReportBand* GroupHeader = T.Band(TBandKind::GroupHeader);
  const TReportBand* GroupFooter = T.Band(TBandKind::GroupFooter);
  // Resolving all names before the first page stops the run on an unknown field or unbound data
  // set before anything is laid out, and lets later steps rely on Fields.at().
  for (const TReportBand& Band : T.Bands) {
    if (!Band.GroupField.empty()) Resolve(Band.GroupField);
    for (const TReportObject& Object : Band.Objects) {
      if (!Object.Field.empty()) Resolve(Object.Field);
      if (!Object.If.empty()) Resolve(Object.If);
      for (const TTextPiece& Piece : Object.Pieces) {
        if (!Piece.Value) continue;
        Resolve(Piece.Value->Name);
        if (Piece.Value->Sum) Summed.insert(Piece.Value->Name);
      }
    }
  }
  // The one-row data sets (all but the master's) print their first row.
  std::set<TDataSet*> OneRow;
  for (const auto& Item : Fields) OneRow.insert(Item.second->DataSet());
  if (Master != nullptr) OneRow.erase(DataSetOf(Master->DataSet));
  for (TDataSet* DataSet : OneRow) DataSet->First();
  // The title reads the first row.
  if (Master != nullptr) DataSetOf(Master->DataSet)->First();
  NewPage();
  if (Master != nullptr) {
    TDataSet* Data = DataSetOf(Master->DataSet);
    // Unset until the first row, so an empty key is not taken for "no group yet".
    std::optional<std::string> GroupKey;
    const double MinimumRow = Master->Height;
    for (Data->First(); !Data->Eof(); Data->Next()) {
      if (GroupHeader != nullptr) {
        const TField* KeyField = Fields.at(GroupHeader->GroupField);
        // A null key gets a text of its own, which keeps null rows apart from rows with an empty
        // key.
        const std::string Key = KeyField->IsNull() ? std::string("\x01null") : KeyField->AsString();
        // Only neighbouring rows are compared: keys A, A, B, A make three groups. The rows must
        // come sorted by the group field for one group per key.
        if (!GroupKey || *GroupKey != Key) {
          if (GroupKey) {
            if (GroupFooter) Place(*GroupFooter);
          }
          // Comes after the footer, which prints the finished group's sums.
          GroupSums.clear();
          GroupKey = Key;
          // The header stays with the group's first row.
          if (GroupHeader->Height + MinimumRow > Bottom - Top && Top > BodyTop) NewPage();
          const int HeaderPage = Page;
          const double HeaderTop = Top;
          // Marks where the header's commands begin. The outline title is the first text from
          // there on, in template order, and stays empty if the header has none.
          const std::size_t First = R.Pages[Page].Commands.size();
          Place(*GroupHeader);
          TOutlineEntry Entry;
          for (std::size_t I = First; I < R.Pages[HeaderPage].Commands.size(); ++I)
            if (R.Pages[HeaderPage].Commands[I].Kind == TDrawKind::Text) {
              Entry.Title = R.Pages[HeaderPage].Commands[I].Text;
              break;
            }
          Entry.Page = HeaderPage;
          Entry.Top = HeaderTop;
          R.Outline.push_back(std::move(Entry));
        }
      }
      // The sums take the row in before it is placed, so a sum printed in the row includes it.
      AddSums();
      Place(*Master);
    }
    // No later row closes the last group, so its footer is placed here. Without rows there was no
    // group and there is no footer.
    if (GroupKey && GroupFooter) Place(*GroupFooter);
  }
  // Printed even when the master has no rows.
  if (const TReportBand* Summary = T.Band(TBandKind::Summary)) Place(*Summary);
  FinishPages();
  // R is a member, so a plain return would copy all the pages.
  return std::move(R);
}

}  // namespace

// The run moves the master's cursor through its rows, so the controls are disabled meanwhile and
// enabled again on both ways out. A master that is unbound or closed is passed over here and
// raises its error in Run.
TPreparedReport LayoutReport(const TReportTemplate& Template, const TReportSources& Sources) {
  TDataSet* Master = nullptr;
  if (const TReportBand* Band = Template.Band(TBandKind::MasterData); Band && Sources.DataSet)
    Master = Sources.DataSet(Band->DataSet);
  if (Master != nullptr && Master->Active()) Master->DisableControls();
  try {
    TPreparedReport Report = TLayout(Template, Sources).Run();
    if (Master != nullptr && Master->Active()) Master->EnableControls();
    return Report;
  } catch (...) {
    if (Master != nullptr && Master->Active()) Master->EnableControls();
    throw;
  }
}

}  // namespace vorlex

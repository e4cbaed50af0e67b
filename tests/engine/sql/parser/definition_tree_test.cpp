// What CREATE TABLE, ALTER TABLE, CREATE INDEX and DROP INDEX leave in their
// query: column definitions, index definitions, the text index and the
// table options.
#include <bitset>
#include <string>
#include <vector>

#include "engine/foundation/types/field_types.h"
#include "tests/engine/sql/sql_fixture.h"

namespace vorlex::testing {
namespace {

// One column definition in one line: the name (and new name), then every
// item the statement gave.
std::string Describe(const TCreateField& Field) {
  // The items are appended in a fixed order, whatever the order in the statement, so an expected
  // text must follow this function: INTEGER AT 1 under ADD reads "x t6/0/0/0 add at=1".
  std::string Text = Field.FieldName;
  if (!Field.NewFieldName.empty()) Text += "->" + Field.NewFieldName;
  // Type 0 means the statement named no type, as in REDEFINE a b, so the whole type group is left
  // out. Otherwise it reads type/subtype/size/scale: VARCHAR(10) gives t1/0/10/0.
  if (Field.DataType != 0) {
    Text += " t" + std::to_string(Field.DataType) + "/" + std::to_string(Field.SubType) + "/" +
            std::to_string(Field.DataSize) + "/" + std::to_string(Field.Scale);
  }
  if (Field.Add) Text += " add";
  if (Field.Redefine) Text += " redefine";
  if (Field.Drop) Text += " drop";
  if (Field.IfExists) Text += " if-exists";
  if (Field.IfNotExists) Text += " if-not-exists";
  // A position has no flag of its own; 0 stands for no AT clause, and the first column is written
  // AT 1.
  if (Field.AtPosition != 0) Text += " at=" + std::to_string(Field.AtPosition);
  // From here on the Given flags decide, not the values, so an item set to its zero value still
  // shows: CHARCASE NOCHANGE gives "case=0", while a column without CHARCASE shows nothing.
  if (Field.DescriptionGiven) Text += " desc=" + Field.Description;
  // Three outcomes: "not-null", "nullable" when NULLABLE was written, and nothing when the column
  // did not say.
  if (Field.NullabilityGiven) Text += Field.Required ? " not-null" : " nullable";
  if (Field.DefaultGiven) Text += " default=" + Field.DefaultText;
  if (Field.MinimumGiven) Text += " min=" + Field.MinimumText;
  if (Field.MaximumGiven) Text += " max=" + Field.MaximumText;
  if (Field.CharCaseGiven) Text += " case=" + std::to_string(Field.CharCase);
  if (Field.CompressionGiven) Text += " compress=" + std::to_string(Field.CompressionLevel);
  return Text;
}

// One index definition in one line: name, flags, columns.
std::string Describe(const TCreateIndex& Index) {
  // A primary key has no index name, and the name after CONSTRAINT is not kept either: CONSTRAINT
  // pk ... PRIMARY KEY also reads "<primary>".
  std::string Text = Index.IndexName.empty() ? "<primary>" : Index.IndexName;
  if (Index.Unique) Text += " unique";
  if (Index.NoCase) Text += " nocase";
  // Compression has no flag either, so COMPRESS NONE and no COMPRESS clause give the same text.
  if (Index.Compression != 0) Text += " compress=" + std::to_string(Index.Compression);
  if (Index.Add) Text += " add";
  if (Index.Redefine) Text += " redefine";
  if (Index.Drop) Text += " drop";
  Text += " (";
  for (const auto& Field : Index.Fields) {
    // Recognises the first element by its address to place the commas. This needs the loop
    // variable to be a reference, since a copy would have another address. For an index without
    // fields the body is never entered, front() is not called, and the text ends in "()".
    if (&Field != &Index.Fields.front()) Text += ", ";
    Text += Field->FieldName + (Field->Descending ? " desc" : "");
  }
  return Text + ")";
}

// One text per column in the order of the query's list, so a single comparison also catches a
// missing, extra or misplaced definition.
std::vector<std::string> Columns(TDataQuery& Query) {
  std::vector<std::string> Texts;
  for (const auto& Field : Query.CreateFields()) Texts.push_back(Describe(*Field));
  return Texts;
}

std::vector<std::string> Indexes(TDataQuery& Query) {
  std::vector<std::string> Texts;
  for (const auto& Index : Query.CreateIndexes()) Texts.push_back(Describe(*Index));
  return Texts;
}

using Texts = std::vector<std::string>;

TEST_F(SqlTest, ColumnTypesGiveTypeSizeAndScale) {
  struct TTypeCase {
    const char* Type;
    std::uint8_t DataType;
    std::uint8_t SubType;
    std::uint16_t Size;
    std::uint8_t Scale;
  };
  // Size is the declared length where the type has one; GUID gets 38 without being given any.
  // DECIMAL(10, 2) keeps only the scale: the 10 shows in neither field. INTEGER IDENTITY and
  // AUTOINC must come out alike.
  const TTypeCase Cases[] = {
      {"INTEGER", VORLEX_TYPE_INT32, 0, 0, 0},
      {"INTEGER IDENTITY", VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC, 0, 0},
      {"AUTOINC", VORLEX_TYPE_INT32, VORLEX_SUBTYPE_AUTOINC, 0, 0},
      {"VARCHAR(20)", VORLEX_TYPE_ZSTRING, 0, 20, 0},
      {"CHAR(5)", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_FIXED, 5, 0},
      {"WIDECHAR(10)", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_UNICODE, 10, 0},
      {"GUID", VORLEX_TYPE_ZSTRING, VORLEX_SUBTYPE_GUID, 38, 0},
      {"DECIMAL(10, 2)", VORLEX_TYPE_BCD, 0, 0, 2},
      {"NUMERIC", VORLEX_TYPE_BCD, 0, 0, 0},
      {"BYTES(16)", VORLEX_TYPE_BYTES, 0, 16, 0},
      {"VARBYTES(8)", VORLEX_TYPE_VARBYTES, 0, 8, 0},
      {"MEMO", VORLEX_TYPE_BLOB, VORLEX_SUBTYPE_MEMO, 0, 0},
      {"TIMESTAMP", VORLEX_TYPE_TIMESTAMP, 0, 0, 0},
      {"MONEY", VORLEX_TYPE_FLOAT, VORLEX_SUBTYPE_MONEY, 0, 0},
  };
  for (const TTypeCase& Case : Cases) {
    SCOPED_TRACE(Case.Type);
    TDataQuery& Query = Parse(std::string("CREATE TABLE t (a ") + Case.Type + ")");
    ASSERT_EQ(Query.CreateFields().size(), 1u);
    const TCreateField& Field = *Query.CreateFields()[0];
    EXPECT_EQ(Field.FieldName, "a");
    EXPECT_EQ(Field.DataType, Case.DataType);
    EXPECT_EQ(Field.SubType, Case.SubType);
    EXPECT_EQ(Field.DataSize, Case.Size);
    EXPECT_EQ(Field.Scale, Case.Scale);
    // The text kept is the definition as written, name included, without the parenthesis that
    // closes the column list.
    EXPECT_EQ(Field.ExpressionText, std::string("a ") + Case.Type);
  }
}

TEST_F(SqlTest, CreateTableReadsEveryColumnAttributeInOrder) {
  TDataQuery& Query = Parse(
      "CREATE TABLE IF NOT EXISTS \"My Table\" (\n"
      "  a VARCHAR(10) DESCRIPTION 'first' NOT NULL UNIQUE DEFAULT 'it''s' MIN 'a' MAX 'z' "
      "CHARCASE UPPER COMPRESS 6,\n"
      "  b INTEGER NULLABLE PRIMARY KEY DEFAULT -5 MINIMUM +1 MAXIMUM 99 CHARCASE NOCHANGE,\n"
      "  [c d] TIMESTAMP DEFAULT CURRENT_TIMESTAMP CHARCASE LOWER,\n"
      "  e BOOLEAN DEFAULT FALSE, f FLOAT DEFAULT 1.5)");
  EXPECT_EQ(Query.GetKind(), skCreateTable);
  EXPECT_EQ(Query.Names().TargetTableName, "My Table");
  EXPECT_TRUE(Query.TableOptions().IfNotExists);
  EXPECT_TRUE(Query.GetRequestLive());
  // Literals are kept as text: 'it''s' loses its outer quotes and the doubled one, the signs of -5
  // and +1 stay, and CURRENT_TIMESTAMP is not evaluated.
  EXPECT_EQ(Columns(Query),
            (Texts{"a t1/0/10/0 desc=first not-null default=it's min=a max=z case=2 compress=6",
                   "b t6/0/0/0 nullable default=-5 min=+1 max=99 case=0",
                   "c d t11/0/0/0 default=CURRENT_TIMESTAMP case=1", "e t4/0/0/0 default=FALSE",
                   "f t7/0/0/0 default=1.5"}));
  // In the order written: the first index always becomes the primary one.
  EXPECT_EQ(Indexes(Query), (Texts{"a unique (a)", "<primary> (b)"}));
  // Lines and columns count from 1, and the column starts again on each line: b's definition is on
  // the third line of the statement, with PRIMARY at its 22nd character.
  EXPECT_EQ(Query.CreateIndexes()[1]->Line, 3);
  EXPECT_EQ(Query.CreateIndexes()[1]->Column, 22);
  // A null text index means that no TEXT INDEX clause was written; an empty list of columns gives
  // an object without fields.
  EXPECT_EQ(Query.TextIndex(), nullptr);
  EXPECT_FALSE(Query.TableOptions().DescriptionGiven);
}

TEST_F(SqlTest, CreateTableKeysAndOptionsInsideTheParentheses) {
  TDataQuery& Query = Parse(
      "CREATE TABLE t (a INTEGER, b VARCHAR(20) NOT NULL, PRIMARY KEY (a) DESCRIPTION 'x' "
      "INDEX PAGE SIZE 1024)");
  EXPECT_EQ(Columns(Query), (Texts{"a t6/0/0/0", "b t1/0/20/0 not-null"}));
  EXPECT_EQ(Indexes(Query), Texts{"<primary> (a)"});
  // The position of a key written as its own item is also that of the word PRIMARY, the 52nd
  // character here.
  EXPECT_EQ(Query.CreateIndexes()[0]->Column, 52);
  const TTableOptions& Options = Query.TableOptions();
  // The DESCRIPTION follows the key, not a column, so it goes to the table and neither column text
  // shows a "desc=".
  EXPECT_TRUE(Options.DescriptionGiven);
  EXPECT_EQ(Options.Description, "x");
  EXPECT_TRUE(Options.IndexPageSizeGiven);
  EXPECT_EQ(Options.IndexPageSize, 1024);
  // An option that was not written still holds a default, 512 here, so the flag has to be read to
  // tell it from a value the statement gave.
  EXPECT_FALSE(Options.BlobBlockSizeGiven);
  EXPECT_EQ(Options.BlobBlockSize, 512);

  TDataQuery& Keyed = Parse(
      "CREATE TABLE t (a INTEGER, b CHAR(3), CONSTRAINT pk UNIQUE NOCASE PRIMARY KEY "
      "(a DESC, b ASCENDING) COMPRESS FULL)");
  // FULL is level 3. ASCENDING leaves no mark, being the default direction.
  EXPECT_EQ(Indexes(Keyed), Texts{"<primary> unique nocase compress=3 (a desc, b)"});

  // A DESCRIPTION straight after a column is the column's, and the table
  // options may follow it without a ",".
  TDataQuery& Attributed = Parse("CREATE TABLE t (a INTEGER DESCRIPTION 'x' INDEX PAGE SIZE 1024)");
  EXPECT_EQ(Columns(Attributed), Texts{"a t6/0/0/0 desc=x"});
  EXPECT_FALSE(Attributed.TableOptions().DescriptionGiven);
  EXPECT_EQ(Attributed.TableOptions().IndexPageSize, 1024);

  // A DESCRIPTION after a "," is the table's.
  TDataQuery& Described = Parse("CREATE TABLE t (a INTEGER, DESCRIPTION 'table')");
  EXPECT_EQ(Columns(Described), Texts{"a t6/0/0/0"});
  EXPECT_EQ(Described.TableOptions().Description, "table");
}

std::string Chars(const std::bitset<256>& Set) {
  std::string Text;
  // Walks the codes upwards, so the text comes out in code order, not in the order the statement
  // listed them. The counter is an int because an unsigned char would wrap from 255 to 0 and the
  // loop would never end.
  for (int Code = 0; Code < 256; ++Code) {
    if (Set.test(static_cast<std::size_t>(Code))) Text += static_cast<char>(Code);
  }
  return Text;
}

TEST_F(SqlTest, CreateTableOptionsAndTextIndex) {
  TDataQuery& Query = Parse(
      "CREATE TABLE t (a MEMO, b VARCHAR(9) TEXT INDEX (a, b) STOP WORDS 'the  an a ' "
      "SPACE CHARS ' -' INCLUDE CHARS #65 DESCRIPTION 'T' INDEX PAGE SIZE 8192 "
      "BLOB BLOCK SIZE 1024 LOCALE CODE 0 ENCRYPTED WITH 'pw' USER MINOR VERSION 3 "
      "USER MAJOR VERSION 2 LAST AUTOINC 100)");
  EXPECT_EQ(Columns(Query), (Texts{"a t3/22/0/0", "b t1/0/9/0"}));
  ASSERT_NE(Query.TextIndex(), nullptr);
  // The text index is held apart from CreateIndexes and has no name, so Describe prints
  // "<primary>" for it although it is not a primary key.
  EXPECT_EQ(Describe(*Query.TextIndex()), "<primary> (a, b)");
  const TTextIndexOptions& Text = Query.TextIndexOptions();
  EXPECT_TRUE(Text.StopWordsGiven);
  // The two blanks after "the" and the one at the end must not produce empty stop words.
  EXPECT_EQ(Text.StopWords, (Texts{"the", "an", "a"}));
  EXPECT_TRUE(Text.SpaceCharsGiven);
  EXPECT_EQ(Chars(Text.SpaceChars), " -");
  EXPECT_TRUE(Text.IncludeCharsGiven);
  // A character may be given by its code: #65 is "A".
  EXPECT_EQ(Chars(Text.IncludeChars), "A");
  const TTableOptions& Options = Query.TableOptions();
  EXPECT_EQ(Options.Description, "T");
  EXPECT_EQ(Options.IndexPageSize, 8192);
  EXPECT_EQ(Options.BlobBlockSize, 1024);
  EXPECT_TRUE(Options.BlobBlockSizeGiven);
  // 0 is a value a statement can give for the locale, so only the flag shows that LOCALE CODE was
  // written.
  EXPECT_TRUE(Options.LocaleGiven);
  EXPECT_EQ(Options.LocaleID, 0);
  EXPECT_TRUE(Options.Encrypted);
  EXPECT_EQ(Options.Password, "pw");
  // The statement puts MINOR before MAJOR, so the two must be told apart by their words, not by
  // their order.
  EXPECT_EQ(Options.UserMajorVersion, 2);
  EXPECT_EQ(Options.UserMinorVersion, 3);
  EXPECT_TRUE(Options.UserMajorVersionGiven && Options.UserMinorVersionGiven);
  EXPECT_EQ(Options.LastAutoIncValue, 100);
  EXPECT_TRUE(Query.Flags().NeedsRestructure);

  // An empty TEXT INDEX list and no word options: the sets stay empty.
  TDataQuery& Empty = Parse("CREATE TABLE t (a INTEGER TEXT INDEX ())");
  ASSERT_NE(Empty.TextIndex(), nullptr);
  EXPECT_TRUE(Empty.TextIndex()->Fields.empty());
  EXPECT_FALSE(Empty.TextIndexOptions().StopWordsGiven);
  EXPECT_TRUE(Empty.TextIndexOptions().SpaceChars.none());
  // LastAutoIncValue uses -1 for "not given".
  EXPECT_EQ(Empty.TableOptions().LastAutoIncValue, -1);
  EXPECT_FALSE(Empty.Flags().NeedsRestructure);
}

TEST_F(SqlTest, CreateIndexForms) {
  // Describe prints unique before nocase, so both word orders in the statement expect the same
  // text. DUPBYTE is level 1 and TRAILBYTE 2; NONE is 0 and leaves no mark.
  const std::pair<const char*, const char*> Cases[] = {
      {"CREATE INDEX i ON t (a)", "i (a)"},
      {"CREATE UNIQUE INDEX i ON t (a)", "i unique (a)"},
      {"CREATE NOCASE INDEX i ON t (a)", "i nocase (a)"},
      {"CREATE NOCASE UNIQUE INDEX i ON t (a)", "i unique nocase (a)"},
      {"CREATE UNIQUE NOCASE INDEX i ON t (a)", "i unique nocase (a)"},
      {"CREATE INDEX [by name] ON t (a DESCENDING, b ASC, c DESC) COMPRESS DUPBYTE",
       "by name compress=1 (a desc, b, c desc)"},
      {"CREATE INDEX i ON t (a) COMPRESS TRAILBYTE", "i compress=2 (a)"},
      {"CREATE INDEX i ON t (a) COMPRESS NONE;", "i (a)"},
  };
  for (const auto& [Text, Index] : Cases) {
    SCOPED_TRACE(Text);
    TDataQuery& Query = Parse(Text);
    EXPECT_EQ(Query.GetKind(), skCreateIndex);
    EXPECT_EQ(Query.Names().TargetTableName, "t");
    EXPECT_EQ(Indexes(Query), Texts{Index});
    // The query's flags repeat what the index definition says, and the two must agree for each
    // form.
    EXPECT_EQ(Query.Flags().CreateIndexUnique, Query.CreateIndexes()[0]->Unique);
    EXPECT_EQ(Query.Flags().CreateIndexNoCase, Query.CreateIndexes()[0]->NoCase);
    EXPECT_FALSE(Query.TableOptions().IfNotExists);
  }
  TDataQuery& Query = Parse("CREATE INDEX IF NOT EXISTS i ON db\\t (a)");
  EXPECT_TRUE(Query.TableOptions().IfNotExists);
  // The database qualifier stays part of the target name as one string. For a named index the
  // position is that of its name: i is the 28th character.
  EXPECT_EQ(Query.Names().TargetTableName, "db\\t");
  EXPECT_EQ(Query.CreateIndexes()[0]->Column, 28);
}

// Columns and Indexes hold the texts Describe should give, in list order; an empty list demands
// that the statement left no such definition.
struct TAlterCase {
  const char* Text;
  Texts Columns;
  Texts Indexes;
};

TEST_F(SqlTest, AlterTableChanges) {
  // A new name may stand before or after the type: "a b INTEGER" and "a VARCHAR(5) b" both read
  // a->b. A dropped key has no fields, hence "()". ADD PRIMARY KEY marks the index as added, but a
  // PRIMARY KEY attribute on an added column marks only the column. ALTER TABLE t without any
  // change is accepted.
  const TAlterCase Cases[] = {
      {"ALTER TABLE t ADD x INTEGER AT 1", {"x t6/0/0/0 add at=1"}, {}},
      {"ALTER TABLE t ADD COLUMN IF NOT EXISTS x VARCHAR(4) AT 99 NOT NULL DEFAULT 'n'",
       {"x t1/0/4/0 add if-not-exists at=99 not-null default=n"},
       {}},
      {"ALTER TABLE t REDEFINE a b INTEGER", {"a->b t6/0/0/0 redefine"}, {}},
      {"ALTER TABLE t REDEFINE a b", {"a->b redefine"}, {}},
      {"ALTER TABLE t REDEFINE a VARCHAR(5) b", {"a->b t1/0/5/0 redefine"}, {}},
      {"ALTER TABLE t REDEFINE b AT 1", {"b redefine at=1"}, {}},
      {"ALTER TABLE t REDEFINE COLUMN IF EXISTS a NOT NULL DEFAULT 0",
       {"a redefine if-exists not-null default=0"},
       {}},
      {"ALTER TABLE t REDEFINE a, DROP b", {"a redefine", "b drop"}, {}},
      {"ALTER TABLE t DROP COLUMN IF EXISTS a", {"a drop if-exists"}, {}},
      {"ALTER TABLE t DROP a, ADD b MEMO, REDEFINE c DESCRIPTION 'x'",
       {"a drop", "b t3/22/0/0 add", "c redefine desc=x"},
       {}},
      {"ALTER TABLE t DROP PRIMARY KEY, ADD PRIMARY KEY (a)",
       {},
       {"<primary> drop ()", "<primary> add (a)"}},
      {"ALTER TABLE t DROP CONSTRAINT pk PRIMARY KEY", {}, {"<primary> drop ()"}},
      {"ALTER TABLE t REDEFINE CONSTRAINT pk NOCASE PRIMARY KEY (a DESC) COMPRESS FULL",
       {},
       {"<primary> nocase compress=3 redefine (a desc)"}},
      {"ALTER TABLE t ADD c INTEGER PRIMARY KEY", {"c t6/0/0/0 add"}, {"<primary> (c)"}},
      {"ALTER TABLE t", {}, {}},
  };
  for (const TAlterCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TDataQuery& Query = Parse(Case.Text);
    EXPECT_EQ(Query.GetKind(), skAlterTable);
    EXPECT_EQ(Query.Names().TargetTableName, "t");
    // Column and index changes go to separate lists, so these two comparisons fix the order within
    // each list but not between a column change and a key change.
    EXPECT_EQ(Columns(Query), Case.Columns);
    EXPECT_EQ(Indexes(Query), Case.Indexes);
  }
  // The new name keeps its own tree.
  TDataQuery& Renamed = Parse("ALTER TABLE t REDEFINE a [b c]");
  ASSERT_NE(Renamed.CreateFields()[0]->SecondNameExpression, nullptr);
  EXPECT_EQ(Renamed.CreateFields()[0]->SecondNameExpression->FieldName, "b c");
  // The clause's position is where ADD's key begins.
  TDataQuery& Keyed = Parse("ALTER TABLE t ADD PRIMARY KEY (a)");
  // 19 is where PRIMARY starts; ADD itself takes 15 to 17.
  EXPECT_EQ(Keyed.CreateIndexes()[0]->Column, 19);
}

TEST_F(SqlTest, AlterTableOptionsOnly) {
  TDataQuery& Query =
      Parse("ALTER TABLE IF EXISTS t DESCRIPTION 'new' USER MAJOR VERSION 7 NOBACKUP");
  EXPECT_TRUE(Query.CreateFields().empty());
  const TTableOptions& Options = Query.TableOptions();
  EXPECT_TRUE(Options.IfExists);
  EXPECT_TRUE(Options.DescriptionGiven);
  EXPECT_EQ(Options.Description, "new");
  EXPECT_EQ(Options.UserMajorVersion, 7);
  // Giving the major version must not mark the minor one as given; each option that was left out
  // keeps its own flag false.
  EXPECT_FALSE(Options.UserMinorVersionGiven);
  EXPECT_FALSE(Options.IndexPageSizeGiven);
  EXPECT_FALSE(Options.LocaleGiven);
  EXPECT_TRUE(Options.NoBackup);
  // A new description, a user version and NOBACKUP do not set the restructure flag by themselves.
  EXPECT_FALSE(Query.Flags().NeedsRestructure);
  EXPECT_TRUE(Parse("ALTER TABLE t ADD a INTEGER LAST AUTOINC 9").Flags().NeedsRestructure);
}

TEST_F(SqlTest, DropIndexNamesTheIndex) {
  TDataQuery& Query = Parse("DROP INDEX t.i");
  EXPECT_EQ(Query.GetKind(), skDropIndex);
  EXPECT_EQ(Query.Names().TargetTableName, "t");
  // The last part after the dot is the index and what precedes it is the table, brackets removed.
  EXPECT_EQ(Query.Names().IndexName, "i");
  EXPECT_FALSE(Query.TableOptions().IfExists);
  TDataQuery& Primary = Parse("DROP INDEX IF EXISTS [my table].PRIMARY;");
  EXPECT_EQ(Primary.Names().TargetTableName, "my table");
  // PRIMARY is kept here as an ordinary name, unlike in CreateIndexes, where a primary key has an
  // empty one.
  EXPECT_EQ(Primary.Names().IndexName, "PRIMARY");
  EXPECT_TRUE(Primary.TableOptions().IfExists);
}

}  // namespace
}  // namespace vorlex::testing

#!/usr/bin/env python3
"""Generates the engine's locale tables (engine/foundation/locale/locale_tables.cpp).

The engine keeps its own locale data so that every machine lists the same
locales, sorts strings in the same order (index files store keys in that
order) and formats values alike. This script derives that data once:

  * case maps and collation weights of the Windows-1252 characters from
    Python's own cp1252 codec and Unicode database (unicodedata), with the
    per-language alphabet rules written out below;
  * month and day names from the glibc locale sources in
    /usr/share/i18n/locales (Debian package "locales");
  * the remaining format items (currency, separators, date patterns) from
    the table below.

The output is committed. Changing any table here changes the order of keys
that existing index files hold: raise TABLES_VERSION and have such tables
reindexed.

Adding a locale: append its row to LOCALES (Windows locale ID, name,
abbreviation, collation index, glibc source for the month and day names,
format items), or first a new entry to COLLATIONS when its alphabet differs
from every existing one; run this script and commit its output. Adding a
locale changes no existing order; changing a collation does.

Usage: generate_locale_tables.py [output.cpp]
"""

import os
import re
import sys
import unicodedata

TABLES_VERSION = 2
GLIBC_LOCALES = "/usr/share/i18n/locales"

# ---------------------------------------------------------------------------
# Characters


def char_of(b):
    """The Unicode character of a cp1252 byte; undefined bytes are C1 controls."""
    try:
        return bytes([b]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(b)


def byte_of(ch):
    """The cp1252 byte of a single character, or None."""
    try:
        data = ch.encode("cp1252")
    except UnicodeEncodeError:
        return None
    return data[0] if len(data) == 1 else None


def case_maps():
    upper, lower = [], []
    for b in range(256):
        ch = char_of(b)
        u, l = byte_of(ch.upper()), byte_of(ch.lower())
        upper.append(b if u is None else u)
        lower.append(b if l is None else l)
    return upper, lower


# ---------------------------------------------------------------------------
# Collation
#
# Each character becomes one or two collation elements (primary, secondary,
# tertiary). Primary weights order: controls, spaces, punctuation, symbols,
# digits, letters. The secondary weight marks accents and other variants,
# the tertiary weight upper case (lower case sorts first).

# Pseudo marks for variants that carry no combining mark in Unicode.
MARK_STROKE = 0x0338
MARK_HOOK = 0x0309
MARK_Y_VARIANT = 0x1FFFD  # ü where it sorts as a variant of y
MARK_LIGATURE = 0x1FFFE
MARK_COMPAT = 0x1FFFF

# Letters whose Unicode decomposition does not give their sorting base.
LETTER_BASE = {
    "æ": ("ae", (MARK_LIGATURE,)),
    "œ": ("oe", (MARK_LIGATURE,)),
    "ß": ("ss", (MARK_LIGATURE,)),
    "ð": ("d", (MARK_STROKE,)),
    "ø": ("o", (MARK_STROKE,)),
    "ƒ": ("f", (MARK_HOOK,)),
    "µ": ("µ", ()),
}

# Collations: letters appended after "z" in order, and characters that sort
# as another letter of the alphabet (letter, variant marks).
DEFAULT_EXTRA = ["þ", "µ"]

COLLATIONS = [
    # name, extra letters after z, overrides
    ("Default", DEFAULT_EXTRA, {}),
    ("German phone book", DEFAULT_EXTRA, {
        "ä": ("ae", (0x0308,)), "ö": ("oe", (0x0308,)), "ü": ("ue", (0x0308,)),
    }),
    ("Swedish and Finnish", ["þ", "å", "ä", "ö", "µ"], {
        "å": ("å", ()), "ä": ("ä", ()), "ö": ("ö", ()),
        "æ": ("ä", (MARK_LIGATURE,)), "ø": ("ö", (MARK_STROKE,)),
        "ü": ("y", (MARK_Y_VARIANT,)),
    }),
    ("Danish and Norwegian", ["þ", "æ", "ø", "å", "µ"], {
        "æ": ("æ", ()), "ø": ("ø", ()), "å": ("å", ()),
        "ä": ("æ", (0x0308,)), "ö": ("ø", (0x0308,)),
        "ü": ("y", (MARK_Y_VARIANT,)),
    }),
    ("Icelandic", ["þ", "æ", "ö", "µ"], {
        "á": ("á", ()), "ð": ("ð", ()), "é": ("é", ()), "í": ("í", ()),
        "ó": ("ó", ()), "ú": ("ú", ()), "ý": ("ý", ()),
        "æ": ("æ", ()), "ö": ("ö", ()), "ø": ("ö", (MARK_STROKE,)),
    }),
    ("Spanish", DEFAULT_EXTRA, {"ñ": ("ñ", ())}),
]

# Letters that a collation inserts inside the alphabet: letter -> follows.
INSERTED_AFTER = {"á": "a", "ð": "d", "é": "e", "í": "i", "ó": "o", "ú": "u", "ý": "y",
                  "ñ": "n"}

# In word sort (comparisons without string sort) these only break ties.
WORD_SORT_SPECIAL = [0x27, 0x2D]


def classify(ch):
    cat = unicodedata.category(ch)
    if ch == "\0":
        return "nul"
    if cat == "Cc":
        return "control"
    if cat == "Zs":
        return "space"
    if cat.startswith("P") or cat == "Cf":
        return "punct"
    if cat.startswith("S") or cat == "Lm":
        return "symbol"
    if cat == "Nd":
        return "digit"
    if cat == "No":
        return "digit" if unicodedata.digit(ch, None) is not None else "fraction"
    if cat.startswith("L"):
        return "letter"
    raise ValueError("unclassified character %r" % ch)


def letter_base(ch, overrides):
    """(base letters, variant marks) of a lower-case letter."""
    if ch in overrides:
        return overrides[ch]
    if ch in LETTER_BASE:
        return LETTER_BASE[ch]
    decomposed = unicodedata.normalize("NFKD", ch)
    base = "".join(c for c in decomposed if not unicodedata.combining(c))
    marks = tuple(ord(c) for c in decomposed if unicodedata.combining(c))
    if unicodedata.normalize("NFD", ch) != decomposed:
        marks = marks + (MARK_COMPAT,)  # compatibility forms: ordinals, superscripts
    return base, marks


def build_collation(extra_letters, overrides):
    chars = {b: char_of(b) for b in range(256)}
    upper, _ = case_maps()
    groups = {}
    for b, ch in chars.items():
        groups.setdefault(classify(ch), []).append(b)

    # The alphabet: a-z with inserted letters, then the extra letters.
    alphabet = []
    for c in "abcdefghijklmnopqrstuvwxyz":
        alphabet.append(c)
        alphabet.extend(k for k, v in INSERTED_AFTER.items() if v == c and k in overrides)
    alphabet.extend(extra_letters)

    primary = 1
    weights = {}  # symbol -> primary weight
    for name in ("nul", "control", "space", "punct", "symbol"):
        for b in sorted(groups.get(name, []), key=lambda b: ord(chars[b])):
            weights[("char", b)] = primary
            primary += 1
    for d in range(10):
        weights[("digit", d)] = primary
        primary += 1
    for b in sorted(groups.get("fraction", []), key=lambda b: unicodedata.numeric(chars[b])):
        weights[("char", b)] = primary
        primary += 1
    for letter in alphabet:
        weights[("letter", letter)] = primary
        primary += 1

    # Variant marks in a fixed order: the mark tuples sorted by code point.
    elements = {}
    mark_sets = set()
    for b, ch in chars.items():
        kind = classify(ch)
        if kind == "digit":
            marks = (MARK_COMPAT,) if unicodedata.category(ch) == "No" else ()
            elements[b] = [(("digit", unicodedata.digit(ch)), marks, 0)]
        elif kind == "letter":
            lower = ch.lower() if len(ch.lower()) == 1 else ch
            # Case weight: upper case, and every letter that upper-casing
            # leaves as it is (sharp s, f with hook, the ordinal indicators,
            # micro). A case-insensitive index upper-cases its keys and then
            # compares them with case counting; such a letter stands among
            # capitals there, so it must weigh as one, or "ß" and "SS"
            # would be equal ignoring case but differ in the index.
            tertiary = 1 if ch != lower or upper[b] == b else 0
            base, marks = letter_base(lower, overrides)
            if len(base) == 1 and base not in alphabet:
                raise ValueError("letter %r has no place in the alphabet" % ch)
            if ("letter", base) in weights:
                elements[b] = [(("letter", base), marks, tertiary)]
            else:
                elements[b] = [(("letter", c), marks, tertiary) for c in base]
        else:
            elements[b] = [(("char", b), (), 0)]
        for _, marks, _ in elements[b]:
            mark_sets.add(marks)
    secondary = {m: i for i, m in enumerate(sorted(mark_sets))}
    assert secondary[()] == 0 and len(secondary) < 256

    table = []
    for b in range(256):
        table.append([(weights[key], secondary[marks], tert)
                      for key, marks, tert in elements[b]])
    # Every character must differ from every other in some level.
    keys = set()
    for b in range(256):
        key = tuple(table[b])
        assert key not in keys, "two characters collate identically: %d" % b
        keys.add(key)
    assert max(len(e) for e in table) <= 2
    return table


# ---------------------------------------------------------------------------
# Locales: ID, name, abbreviation, collation, glibc source, format items
# (currency symbol, positive and negative currency pattern, thousands and
# decimal separators, currency digits, date separator, short and long date
# patterns, time separator, AM and PM texts, hour leading zero, 24-hour clock).

NBSP = "\u00a0"
LONG_ES = "dddd, d' de 'MMMM' de 'yyyy"

LOCALES = [
    (0x0403, "Catalan (Catalan)", "CAT", 0, "ca_ES",
     ("€", 3, 8, ".", ",", 2, "/", "dd/MM/yyyy", "dddd, d' / 'MMMM' / 'yyyy", ":", "", "", 0, 1)),
    (0x0406, "Danish (Denmark)", "DAN", 3, "da_DK",
     ("kr.", 2, 12, ".", ",", 2, "-", "dd-MM-yyyy", "d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x0407, "German (Germany)", "DEU", 0, "de_DE",
     ("€", 3, 8, ".", ",", 2, ".", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x0409, "English (United States)", "ENU", 0, "en_US",
     ("$", 0, 0, ",", ".", 2, "/", "M/d/yyyy", "dddd, MMMM d, yyyy", ":", "AM", "PM", 0, 0)),
    (0x040A, "Spanish (Spain, Traditional Sort)", "ESP", 5, "es_ES",
     ("€", 3, 8, ".", ",", 2, "/", "dd/MM/yyyy", LONG_ES, ":", "", "", 0, 1)),
    (0x040B, "Finnish (Finland)", "FIN", 2, "fi_FI",
     ("€", 3, 8, NBSP, ",", 2, ".", "d.M.yyyy", "d. MMMM'ta 'yyyy", ":", "", "", 0, 1)),
    (0x040C, "French (France)", "FRA", 0, "fr_FR",
     ("€", 3, 8, NBSP, ",", 2, "/", "dd/MM/yyyy", "dddd d MMMM yyyy", ":", "", "", 1, 1)),
    (0x040F, "Icelandic (Iceland)", "ISL", 4, "is_IS",
     ("kr.", 3, 8, ".", ",", 0, ".", "d.M.yyyy", "d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x0410, "Italian (Italy)", "ITA", 0, "it_IT",
     ("€", 2, 9, ".", ",", 2, "/", "dd/MM/yyyy", "dddd d MMMM yyyy", ":", "", "", 1, 1)),
    (0x0413, "Dutch (Netherlands)", "NLD", 0, "nl_NL",
     ("€", 2, 12, ".", ",", 2, "-", "d-M-yyyy", "dddd d MMMM yyyy", ":", "", "", 0, 1)),
    (0x0414, "Norwegian, Bokmål (Norway)", "NOR", 3, "nb_NO",
     ("kr", 2, 12, NBSP, ",", 2, ".", "dd.MM.yyyy", "d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x0416, "Portuguese (Brazil)", "PTB", 0, "pt_BR",
     ("R$", 2, 9, ".", ",", 2, "/", "dd/MM/yyyy", LONG_ES, ":", "", "", 1, 1)),
    (0x041D, "Swedish (Sweden)", "SVE", 2, "sv_SE",
     ("kr", 3, 8, NBSP, ",", 2, "-", "yyyy-MM-dd", "'den 'd MMMM yyyy", ":", "", "", 1, 1)),
    (0x0421, "Indonesian (Indonesia)", "IND", 0, "id_ID",
     ("Rp", 0, 0, ".", ",", 0, "/", "dd/MM/yyyy", "dd MMMM yyyy", ":", "", "", 0, 1)),
    (0x042D, "Basque (Basque)", "EUQ", 0, "eu_ES",
     ("€", 3, 8, ".", ",", 2, "/", "yyyy/MM/dd", "dddd, yyyy'(e)ko 'MMMM'ren 'd'a'", ":", "", "",
      1, 1)),
    (0x0436, "Afrikaans (South Africa)", "AFK", 0, "af_ZA",
     ("R", 2, 2, ",", ".", 2, "/", "yyyy/MM/dd", "dd MMMM yyyy", ":", "vm.", "nm.", 1, 0)),
    (0x0438, "Faroese (Faroe Islands)", "FOS", 3, "fo_FO",
     ("kr.", 2, 12, ".", ",", 2, "-", "dd-MM-yyyy", "d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x043E, "Malay (Malaysia)", "MSL", 0, "ms_MY",
     ("RM", 0, 0, ",", ".", 2, "/", "dd/MM/yyyy", "dd MMMM yyyy", ":", "PG", "PTG", 0, 0)),
    (0x0441, "Kiswahili (Kenya)", "SWK", 0, "sw_KE",
     ("S", 0, 1, ",", ".", 2, "/", "M/d/yyyy", "dddd, MMMM dd, yyyy", ":", "AM", "PM", 0, 0)),
    (0x0456, "Galician (Galician)", "GLC", 0, "gl_ES",
     ("€", 3, 8, ".", ",", 2, "/", "dd/MM/yyyy", "dddd, dd' de 'MMMM' de 'yyyy", ":", "", "", 1, 1)),
    (0x0807, "German (Switzerland)", "DES", 0, "de_CH",
     ("CHF", 2, 2, "'", ".", 2, ".", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x0809, "English (United Kingdom)", "ENG", 0, "en_GB",
     ("£", 0, 1, ",", ".", 2, "/", "dd/MM/yyyy", "dd MMMM yyyy", ":", "AM", "PM", 1, 1)),
    (0x080A, "Spanish (Mexico)", "ESM", 5, "es_MX",
     ("$", 0, 1, ",", ".", 2, "/", "dd/MM/yyyy", LONG_ES, ":", "a.m.", "p.m.", 1, 0)),
    (0x080C, "French (Belgium)", "FRB", 0, "fr_BE",
     ("€", 3, 8, ".", ",", 2, "/", "dd/MM/yyyy", "dddd d MMMM yyyy", ":", "", "", 1, 1)),
    (0x0810, "Italian (Switzerland)", "ITS", 0, "it_CH",
     ("CHF", 2, 2, "'", ".", 2, ".", "dd.MM.yyyy", "dddd, d MMMM yyyy", ":", "", "", 1, 1)),
    (0x0813, "Dutch (Belgium)", "NLB", 0, "nl_BE",
     ("€", 2, 12, ".", ",", 2, "/", "d/MM/yyyy", "dddd d MMMM yyyy", ":", "", "", 0, 1)),
    (0x0814, "Norwegian, Nynorsk (Norway)", "NON", 3, "nn_NO",
     ("kr", 2, 12, NBSP, ",", 2, ".", "dd.MM.yyyy", "d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x0816, "Portuguese (Portugal)", "PTG", 0, "pt_PT",
     ("€", 3, 8, ".", ",", 2, "/", "dd/MM/yyyy", LONG_ES, ":", "", "", 1, 1)),
    (0x081D, "Swedish (Finland)", "SVF", 2, "sv_FI",
     ("€", 3, 8, NBSP, ",", 2, ".", "d.M.yyyy", "'den 'd MMMM yyyy", ":", "", "", 1, 1)),
    (0x0C07, "German (Austria)", "DEA", 0, "de_AT",
     ("€", 2, 9, ".", ",", 2, ".", "dd.MM.yyyy", "dddd, dd. MMMM yyyy", ":", "", "", 1, 1)),
    (0x0C09, "English (Australia)", "ENA", 0, "en_AU",
     ("$", 0, 1, ",", ".", 2, "/", "d/MM/yyyy", "dddd, d MMMM yyyy", ":", "AM", "PM", 0, 0)),
    (0x0C0A, "Spanish (Spain, International Sort)", "ESN", 5, "es_ES",
     ("€", 3, 8, ".", ",", 2, "/", "dd/MM/yyyy", LONG_ES, ":", "", "", 0, 1)),
    (0x0C0C, "French (Canada)", "FRC", 0, "fr_CA",
     ("$", 3, 15, NBSP, ",", 2, "-", "yyyy-MM-dd", "d MMMM yyyy", ":", "", "", 1, 1)),
    (0x1007, "German (Luxembourg)", "DEL", 0, "de_LU",
     ("€", 3, 8, ".", ",", 2, ".", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x1009, "English (Canada)", "ENC", 0, "en_CA",
     ("$", 0, 1, ",", ".", 2, "-", "yyyy-MM-dd", "MMMM d, yyyy", ":", "a.m.", "p.m.", 0, 0)),
    (0x100C, "French (Switzerland)", "FRS", 0, "fr_CH",
     ("CHF", 2, 2, "'", ".", 2, ".", "dd.MM.yyyy", "dddd, d MMMM yyyy", ":", "", "", 1, 1)),
    (0x1407, "German (Liechtenstein)", "DEC", 0, "de_LI",
     ("CHF", 2, 2, "'", ".", 2, ".", "dd.MM.yyyy", "dddd, d. MMMM yyyy", ":", "", "", 1, 1)),
    (0x1409, "English (New Zealand)", "ENZ", 0, "en_NZ",
     ("$", 0, 1, ",", ".", 2, "/", "d/MM/yyyy", "dddd, d MMMM yyyy", ":", "a.m.", "p.m.", 0, 0)),
    (0x140C, "French (Luxembourg)", "FRL", 0, "fr_LU",
     ("€", 3, 8, NBSP, ",", 2, "/", "dd/MM/yyyy", "dddd d MMMM yyyy", ":", "", "", 1, 1)),
    (0x1809, "English (Ireland)", "ENI", 0, "en_IE",
     ("€", 0, 1, ",", ".", 2, "/", "dd/MM/yyyy", "dd MMMM yyyy", ":", "a.m.", "p.m.", 1, 1)),
    (0x1C09, "English (South Africa)", "ENS", 0, "en_ZA",
     ("R", 2, 2, ",", ".", 2, "/", "yyyy/MM/dd", "dd MMMM yyyy", ":", "AM", "PM", 1, 1)),
    (0x2C0A, "Spanish (Argentina)", "ESS", 5, "es_AR",
     ("$", 2, 9, ".", ",", 2, "/", "dd/MM/yyyy", LONG_ES, ":", "a.m.", "p.m.", 0, 1)),
]

# ---------------------------------------------------------------------------
# glibc locale sources: month and day names


def read_glibc_time(name, seen=()):
    path = os.path.join(GLIBC_LOCALES, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    comment, escape = "%", "/"
    m = re.search(r"^comment_char\s+(\S)", text, re.M)
    if m:
        comment = m.group(1)
    m = re.search(r"^escape_char\s+(\S)", text, re.M)
    if m:
        escape = m.group(1)
    m = re.search(r"^LC_TIME\s*$(.*?)^END LC_TIME", text, re.M | re.S)
    if not m:
        raise ValueError("%s has no LC_TIME" % name)
    body = m.group(1)
    lines = []
    for line in body.split("\n"):
        if line.lstrip().startswith(comment):
            continue
        lines.append(line)
    joined = re.sub(re.escape(escape) + r"[ \t]*\n", "", "\n".join(lines))
    items = {}
    copied = None
    for line in joined.split("\n"):
        line = line.strip()
        if not line:
            continue
        parts = line.split(None, 1)
        key, value = parts[0], parts[1] if len(parts) > 1 else ""
        if key == "copy":
            copied = re.findall(r'"([^"]*)"', value)[0]
            continue
        items[key] = [decode_glibc(s) for s in re.findall(r'"([^"]*)"', value)]
    if copied and copied not in seen:
        base = read_glibc_time(copied, seen + (name,))
        base.update(items)
        items = base
    return items


def decode_glibc(s):
    return re.sub(r"<U([0-9A-Fa-f]{4,6})>", lambda m: chr(int(m.group(1), 16)), s).strip()


def glibc_names(name):
    items = read_glibc_time(name)
    result = {}
    for key, count in (("abmon", 12), ("mon", 12), ("abday", 7), ("day", 7)):
        values = items.get(key)
        if not values or len(values) != count:
            raise ValueError("%s: %s has %r" % (name, key, values))
        result[key] = values
    return result


# ---------------------------------------------------------------------------
# Output


def c_string(s):
    data = s.encode("cp1252", errors="replace")
    out = []
    for b in data:
        if b == 0x22 or b == 0x5C:
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "engine", "foundation", "locale",
        "locale_tables.cpp")
    upper, lower = case_maps()
    collations = [build_collation(extra, overrides) for _, extra, overrides in COLLATIONS]

    out = []
    w = out.append
    w("// Generated by tools/locale/generate_locale_tables.py; do not edit by hand.")
    w("// The engine's locale data: case maps, collation weights of the Windows-1252")
    w("// characters and the locales with their format items.")
    w("// clang-format off")
    w("")
    w('#include "engine/foundation/locale/collation_table.h"')
    w('#include "engine/foundation/locale/locale_info.h"')
    w("")
    w("namespace vorlex {")
    w("")
    w("const uint32_t kLocaleTablesVersion = %d;" % TABLES_VERSION)
    w("")
    for name, table in (("kUpperCaseMap", upper), ("kLowerCaseMap", lower)):
        w("const uint8_t %s[256] = {" % name)
        for row in range(0, 256, 16):
            w("    " + ", ".join("0x%02X" % v for v in table[row:row + 16]) + ",")
        w("};")
        w("")
    w("const TCollationTable kCollationTables[] = {")
    special = ", ".join(str(b) for b in WORD_SORT_SPECIAL)
    for (name, _, _), table in zip(COLLATIONS, collations):
        w("    {%s," % c_string(name))
        w("     {")
        for b in range(256):
            elems = table[b] + [(0, 0, 0)] * (2 - len(table[b]))
            w("         {%s},  // 0x%02X" % (", ".join("{%d, %d, %d}" % e for e in elems), b))
        w("     },")
        w("     {%s}}," % ", ".join("1" if b in WORD_SORT_SPECIAL else "0" for b in range(256)))
    w("};")
    w("const size_t kCollationTableCount = %d;" % len(collations))
    w("")
    w("namespace {")
    w("")
    for lcid, _, _, _, source, items in LOCALES:
        names = glibc_names(source)
        (cur, icur, ineg, thou, dec, digits, dsep, sdate, ldate, tsep, am, pm, tlzero,
         itime) = items
        w("const TLocaleFormatInfo kFormat%04X = {" % lcid)
        fields = [cur, str(icur), str(ineg), thou, dec, str(digits), dsep, sdate, ldate, tsep,
                  am, pm, str(tlzero), str(itime)]
        w("    " + ", ".join(c_string(f) for f in fields) + ",")
        # The locale items count the days from Monday.
        for key, order in (("abmon", range(12)), ("mon", range(12)),
                           ("abday", [1, 2, 3, 4, 5, 6, 0]), ("day", [1, 2, 3, 4, 5, 6, 0])):
            w("    {" + ", ".join(c_string(names[key][i]) for i in order) + "},")
        w("};")
    w("")
    w("// Ascending by ID. The German phone-book sort shares German (Germany)'s formats.")
    w("const TLocaleInfo kLocales[] = {")
    rows = [(lcid, name, abbr, coll, "kFormat%04X" % lcid)
            for lcid, name, abbr, coll, _, _ in LOCALES]
    rows.append((0x10407, "German (German Phone Book)", "DEP", 1, "kFormat0407"))
    for lcid, name, abbr, coll, fmt in sorted(rows):
        w("    {0x%05X, %s, %s, %d, &%s}," % (lcid, c_string(name), c_string(abbr), coll, fmt))
    w("};")
    w("")
    w("}  // namespace")
    w("")
    w("std::span<const TLocaleInfo> KnownLocales() { return kLocales; }")
    w("")
    w("}  // namespace vorlex")
    w("// clang-format on")
    with open(output, "w", encoding="ascii") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()

// Every symbol name the views use is in the symbol table, and every glyph the
// table falls back to draws in the application's fonts: a missing name or an
// undrawable glyph would show as its name or as a box.
#include "UI/Style/ViewStyle.hpp"

#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Terminal/ViewTestSupport.hpp"

namespace korvex {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The arguments of the call whose "(" is at `open`, split at its top-level commas.
std::vector<std::string> arguments(const std::string& text, std::size_t open) {
  std::vector<std::string> args(1);
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\')
        args.back() += text[i++];
      else if (c == '"')
        quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '{' || c == '[') {
      ++depth;
    } else if (c == ')' || c == '}' || c == ']') {
      if (depth-- == 0) return args;
    } else if (c == ',' && depth == 0) {
      args.emplace_back();
      continue;
    } else if (c == ';' && depth == 0) {
      return args;
    }
    args.back() += c;
  }
  return args;
}

// Symbol names in the views' sources: every dotted name written as a literal,
// and every literal handed to a parameter named `symbol` of a function or
// lambda declared there (the table's own entry points among them).
std::map<std::string, std::string> symbolNamesInViews() {
  const fs::path ui = fs::path(KORVEX_SOURCE_DIR) / "src" / "UI";
  std::map<std::string, std::string> names;  // name, a file that uses it
  std::map<QString, int> takers;             // function name, index of its symbol parameter
  std::vector<std::pair<fs::path, QString>> sources;
  for (const auto& entry : fs::recursive_directory_iterator(ui))
    if (entry.path().extension() == ".cpp" || entry.path().extension() == ".hpp")
      sources.emplace_back(entry.path(), QString::fromStdString(read(entry.path())));
  const QRegularExpression declaration(R"((\w+)\s*(?:=\s*\[[^\]]*\]\s*)?\(([^()]*\bsymbol\b[^()]*)\))");
  const QRegularExpression symbolParameter(R"(char\s*\*\s*symbol\b)");
  for (const auto& [path, text] : sources)
    for (const auto& m : declaration.globalMatch(text)) {
      const QStringList params = m.captured(2).split(',');
      for (int index = 0; index < params.size(); ++index)
        if (symbolParameter.match(params[index]).hasMatch()) takers[m.captured(1)] = index;
    }
  const QRegularExpression literal(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re");
  const QRegularExpression dotted(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)+)")re");
  const QRegularExpression notSymbol(R"(\.(com|org|io|json|md|svg|png)$)");  // addresses, files
  for (const auto& [path, text] : sources) {
    const std::string file = path.filename().string();
    for (const auto& m : dotted.globalMatch(text))
      if (!notSymbol.match(m.captured(1)).hasMatch()) names.emplace(m.captured(1).toStdString(), file);
    const std::string bytes = text.toStdString();
    for (const auto& [function, index] : takers) {
      const QRegularExpression call("\\b" + function + "\\s*\\(");
      for (const auto& m : call.globalMatch(text)) {
        // Sources are ASCII outside literals' escapes, so positions agree.
        const QString before = text.left(m.capturedEnd() - 1);
        const auto args = arguments(bytes, before.toStdString().size());
        if (static_cast<std::size_t>(index) >= args.size()) continue;
        const QString arg = QString::fromStdString(args[static_cast<std::size_t>(index)]);
        for (const auto& l : literal.globalMatch(arg)) names.emplace(l.captured(1).toStdString(), file);
      }
    }
  }
  return names;
}

TEST(SymbolTable, EverySymbolTheViewsUseIsInTheTable) {
  const auto names = symbolNamesInViews();
  // The walk finds the names given through the views' own helpers as well.
  for (const char* known : {"trash", "pencil", "play.fill", "minus.circle", "checkmark.shield"})
    EXPECT_TRUE(names.count(known)) << known;
  for (const auto& [name, file] : names) EXPECT_TRUE(ViewStyle::hasSymbol(name.c_str())) << name << " in " << file;
  // A name the table lacks draws nothing, never its name.
  testing::widgetApp();
  EXPECT_TRUE(ViewStyle::symbolGlyph("no.such.symbol").isEmpty());
}

// Whether `text` draws in `font` without a missing-glyph box.
bool draws(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 index : run.glyphIndexes())
      if (index == 0) return false;
  return true;
}

// The fallback glyphs draw in the fonts the views use: no missing-glyph box.
TEST(SymbolTable, EveryFallbackGlyphDraws) {
  testing::widgetApp();
  for (const QFont& font : {QFont(), ViewStyle::captionFont()}) {
    for (const auto& glyph : ViewStyle::symbolGlyphs())
      EXPECT_TRUE(draws(QString::fromStdString(glyph), font))
          << glyph << " U+" << std::hex << QString::fromStdString(glyph).toUcs4().value(0) << " in "
          << font.family().toStdString();
  }
}

// A pictograph a text carries (a notice's, a title's) is drawn as the table's
// glyph for it; text without one, and the table's own glyphs, stay as written.
TEST(SymbolTable, PictographsInTextsDrawAsTheTablesGlyphs) {
  testing::widgetApp();
  const auto glyph = [](const char* name) { return ViewStyle::symbolGlyph(name); };
  const struct {
    QString text, drawn;
  } cases[] = {
      {"\u26d4\ufe0f Blocked: rm -rf /", glyph("nosign") + " Blocked: rm -rf /"},
      {"\u26d4 Blocked", glyph("nosign") + " Blocked"},
      {"\U0001F50E Dry run \u2014 not executed: ls", glyph("magnifyingglass") + " Dry run \u2014 not executed: ls"},
      {"\U0001F9F5 fix: make \u00b7 turn 1 of 8",
       glyph("bubble.left.and.bubble.right") + " fix: make \u00b7 turn 1 of 8"},
      {"Fixed with Korvex \U0001F6E0\ufe0f", "Fixed with Korvex " + glyph("wrench.and.screwdriver")},
      {"\u26a0\ufe0e Can\u2019t preview the scope", "\u26a0\ufe0e Can\u2019t preview the scope"},
      {"Settings \u25b8 AI", "Settings \u25b8 AI"},
      {"plain \u201cquoted\u201d text", "plain \u201cquoted\u201d text"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const QString drawn = ViewStyle::withTableSymbols(c.text);
    EXPECT_EQ(drawn.toStdString(), c.drawn.toStdString());
    for (const QFont& font : {QFont(), ViewStyle::captionFont()})
      EXPECT_TRUE(draws(drawn, font)) << drawn.toStdString() << " in " << font.family().toStdString();
  }
}

// Every string literal of `source` as code points, escaped code points read, with the line it starts on.
std::vector<std::pair<int, std::u32string>> stringLiterals(const std::string& source) {
  const QList<uint> t = QString::fromStdString(source).toUcs4();
  std::vector<std::pair<int, std::u32string>> out;
  const auto at = [&](qsizetype i) -> char32_t { return i < t.size() ? static_cast<char32_t>(t[i]) : U'\0'; };
  const auto identifier = [](char32_t c) { return c == U'_' || (c < 128 && std::isalnum(static_cast<int>(c))); };
  int line = 1;
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char32_t c = at(i);
    if (c == U'\n') {
      ++line;
    } else if (c == U'/' && at(i + 1) == U'/') {
      while (i < t.size() && at(i) != U'\n') ++i;
      --i;
    } else if (c == U'/' && at(i + 1) == U'*') {
      for (i += 2; i < t.size() && !(at(i) == U'*' && at(i + 1) == U'/'); ++i)
        if (at(i) == U'\n') ++line;
      ++i;
    } else if (c == U'\'' && !(i > 0 && std::isdigit(static_cast<int>(at(i - 1) < 128 ? at(i - 1) : 0)))) {
      for (++i; i < t.size() && at(i) != U'\''; ++i)
        if (at(i) == U'\\') ++i;
    } else if (c == U'R' && at(i + 1) == U'"' &&
               !(i > 0 && identifier(at(i - 1)) && at(i - 1) != U'8' && at(i - 1) != U'u' && at(i - 1) != U'U' &&
                 at(i - 1) != U'L')) {
      std::u32string delimiter;
      qsizetype j = i + 2;
      while (j < t.size() && at(j) != U'(') delimiter += at(j++);
      const std::u32string close = U")" + delimiter + U"\"";
      std::u32string body;
      const int start = line;
      for (++j; j < t.size(); ++j) {
        bool closes = true;
        for (std::size_t k = 0; k < close.size() && closes; ++k) closes = at(j + static_cast<qsizetype>(k)) == close[k];
        if (closes) break;
        if (at(j) == U'\n') ++line;
        body += at(j);
      }
      out.emplace_back(start, body);
      i = j + static_cast<qsizetype>(close.size()) - 1;
    } else if (c == U'"') {
      std::u32string body;
      for (++i; i < t.size() && at(i) != U'"'; ++i) {
        if (at(i) != U'\\') {
          body += at(i);
          continue;
        }
        const char32_t kind = at(i + 1);
        const int digits = kind == U'u' ? 4 : kind == U'U' ? 8 : 0;
        if (!digits) {
          ++i;
          continue;
        }
        QString hex;
        for (int k = 0; k < digits; ++k) hex += QChar(static_cast<char16_t>(at(i + 2 + k)));
        body += static_cast<char32_t>(hex.toUInt(nullptr, 16));
        i += 1 + digits;
      }
      out.emplace_back(line, body);
    }
  }
  return out;
}

// A symbol written into any text of the program is one the table draws: a
// pictograph the fonts lack never reaches the screen as a box.
TEST(SymbolTable, EverySymbolWrittenInATextComesFromTheTable) {
  const fs::path src = fs::path(KORVEX_SOURCE_DIR) / "src";
  const fs::path table = src / "UI" / "Style" / "ViewStyle.cpp";
  std::vector<std::string> strays;
  std::size_t symbols = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const auto ext = entry.path().extension();
    if ((ext != ".cpp" && ext != ".hpp") || entry.path() == table) continue;
    for (const auto& [line, literal] : stringLiterals(read(entry.path())))
      for (const char32_t c : literal) {
        // The replacement characters stand for what could not be shown; they are no symbols.
        if (QChar::category(c) != QChar::Symbol_Other || c == U'\ufffd' || c == U'\ufffc') continue;
        ++symbols;
        if (!ViewStyle::isTableSymbolCharacter(c)) {
          std::ostringstream where;
          where << entry.path().lexically_relative(src).string() << ":" << line << " U+" << std::hex
                << static_cast<std::uint32_t>(c);
          strays.push_back(where.str());
        }
      }
  }
  EXPECT_GT(symbols, 10U) << "the walk reads the sources' literals";
  EXPECT_TRUE(strays.empty()) << ::testing::PrintToString(strays);
}

}  // namespace
}  // namespace korvex

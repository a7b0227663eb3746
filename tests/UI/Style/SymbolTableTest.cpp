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

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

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

// The fallback glyphs draw in the fonts the views use: no missing-glyph box.
TEST(SymbolTable, EveryFallbackGlyphDraws) {
  testing::widgetApp();
  for (const QFont& font : {QFont(), ViewStyle::captionFont()}) {
    for (const auto& glyph : ViewStyle::symbolGlyphs()) {
      QTextLayout layout(QString::fromStdString(glyph), font);
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      bool drawn = true;
      for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 index : run.glyphIndexes())
          if (index == 0) drawn = false;
      EXPECT_TRUE(drawn) << glyph << " U+" << std::hex << QString::fromStdString(glyph).toUcs4().value(0) << " in "
                         << font.family().toStdString();
    }
  }
}

}  // namespace
}  // namespace korvex

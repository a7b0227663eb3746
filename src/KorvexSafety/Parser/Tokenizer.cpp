/*
 * Turns a line into a flat list of words and operators in one pass, then cuts that list into
 * commands or pipeline stages. The scanner keeps a cursor and a growing word: quote readers and
 * plain characters append to the word, so pieces that touch are joined, while blanks and operators
 * finish it. Here-document bodies are read when the line that opened them ends, each body line by
 * a nested scanner that writes to the same list. The split functions work on the finished tokens
 * and know nothing of quotes.
 */
#include "KorvexSafety/Parser/Tokenizer.hpp"

#include "KorvexSafety/Parser/ShellQuoting.hpp"

namespace korvex::Tokenizer {

namespace {

namespace sq = shellquoting;

// Noted when "<<" is seen and used at the next line feed. An index is kept because the delimiter
// word has not been scanned yet.
struct PendingHereDoc {
  std::size_t delimiterToken;  // index of the token that names the delimiter
  bool stripTabs;
};

// Holds a view of the line and a reference to the caller's list, so both must outlive it. The
// cursor, the current word and the pending documents belong to one scanner, which is run once.
class Scanner {
 public:
  Scanner(std::string_view s, Tokens& out, bool hereDocs, Dialect dialect = Dialect::posix)
      : s_(s), out_(out), hereDocs_(hereDocs), fish_(dialect == Dialect::fish) {}

  void run() {
    while (i_ < s_.size()) step();
    // The last word has no blank or operator after it to finish it.
    flush();
  }

 private:
  void flush() {
    // Quotes around nothing leave the word empty and add no token, which keeps the rule that a
    // Word is never empty.
    if (!word_.empty()) {
      out_.push_back(Word{std::move(word_)});
      word_.clear();
    }
  }
  void op(const char* text) {
    // The word before the operator has to go out first, or "a;b" would come out in the wrong
    // order.
    flush();
    out_.push_back(Op{text});
  }
  // Answers NUL past the end, so lookahead of one or two characters needs no bounds check.
  char at(std::size_t k) const { return k < s_.size() ? s_[k] : '\0'; }
  void appendScalar() {
    const auto length = sq::scalarLength(s_, i_);
    word_.append(s_.substr(i_, length));
    i_ += length;
  }

  void step() {
    // Called with the cursor before the end of the line. Each case must advance the cursor, or run
    // would never finish.
    const char c = s_[i_];
    switch (c) {
      case '\'': {
        if (fish_) {
          readFishSingleQuoted(i_ + 1);
          return;
        }
        const auto close = s_.find('\'', i_ + 1);
        // An unclosed quote takes the rest of the line as its text.
        const auto end = close == std::string_view::npos ? s_.size() : close;
        word_.append(s_.substr(i_ + 1, end - i_ - 1));
        i_ = close == std::string_view::npos ? s_.size() : close + 1;
        return;
      }
      case '"': readDoubleQuoted(i_ + 1); return;
      case '$':
        if (fish_) {  // NOLINT(bugprone-branch-clone): fish's $ and a lone $ read alike; kept apart to show both
          word_.push_back('$');
          ++i_;
        } else if (at(i_ + 1) == '\'') {
          readAnsiC(i_ + 2);
        } else if (at(i_ + 1) == '"') {
          // In $"…" the dollar sign only marks a translatable string, so it is dropped and the
          // rest reads as ordinary double quotes.
          readDoubleQuoted(i_ + 2);
        } else {
          // The dollar sign stays in the word and what follows is read normally, so "$HOME"
          // remains as written.
          word_.push_back('$');
          ++i_;
        }
        return;
      case '\\':
        if (i_ + 1 >= s_.size()) {
          ++i_;  // a trailing backslash is dropped
        } else if (s_[i_ + 1] == '\n') {
          // The word is not finished here, so a name broken across two lines is still read as one.
          i_ += 2;  // line continuation
        } else if (fish_ && std::string_view("xXuUabefnrtv01234567").find(s_[i_ + 1]) != std::string_view::npos) {
          // fish decodes these escapes outside quotes: "\x72m" is "rm".
          readFishEscape();
        } else {
          // The escaped character goes straight into the word, so "\;" or an escaped blank does
          // not end it.
          ++i_;
          appendScalar();
        }
        return;
      case ' ':
      case '\t':
        flush();
        ++i_;
        return;
      case '\r':
        op(";");
        ++i_;
        return;
      case '\n':
        op(";");
        ++i_;
        // The call to op above has already finished the last word, so the delimiter is in the list
        // by the time the bodies are read.
        if (!pending_.empty()) readHereDocBodies();
        return;
      case ';':
        op(";");
        ++i_;
        return;
      case '|':
        // The longer operator is tested first; otherwise "||" would come out as two pipes.
        if (at(i_ + 1) == '|') {
          op("||");
          i_ += 2;
        } else {
          op("|");  // "|&" pipes standard error too: still a pipe
          i_ += at(i_ + 1) == '&' ? 2 : 1;
        }
        return;
      case '&':
        if (at(i_ + 1) == '&') {
          op("&&");
          i_ += 2;
        } else if (at(i_ + 1) == '>') {
          // "&>" and "&>>" send both streams to a file.
          const bool append = at(i_ + 2) == '>';
          op(append ? ">>" : ">");
          i_ += append ? 3 : 2;
          afterRedirect();
        } else {
          op("&");
          // zsh's "&|" and "&!" are a background job too.
          i_ += (at(i_ + 1) == '|' || at(i_ + 1) == '!') ? 2 : 1;
        }
        return;
      case '>':
        if (at(i_ + 1) == '>') {
          op(">>");
          i_ += 2;
        } else {
          op(">");
          ++i_;
        }
        afterRedirect();
        return;
      case '<': {
        std::size_t run = 0;
        while (at(i_ + run) == '<') ++run;
        // Each "<" becomes its own operator, so "<<" gives two tokens and "<<<" three. Only a run
        // of exactly two opens a here-document.
        for (std::size_t k = 0; k < run; ++k) op("<");
        i_ += run;
        if (run == 2 && hereDocs_) {
          // No word is in progress at this point, so the next token pushed gets this index. The
          // "-" of "<<-" is not consumed, so it begins the delimiter word and is removed later.
          pending_.push_back({out_.size(), at(i_) == '-'});
        } else if (run == 1 && at(i_) == '&') {
          word_.push_back('&');  // "<&3" duplicates a descriptor
          ++i_;
        }
        return;
      }
      default: appendScalar(); return;
    }
  }

  // ">|", ">!" (clobber anyway) write like ">"; in ">&" the "&" stays with
  // the following word, so "2>&1" is a descriptor copy, not a background job.
  void afterRedirect() {
    // Runs right after the operator was pushed, when the word is empty, so the "&" begins the next
    // word: "2>&1" gives "2", ">" and "&1".
    if (at(i_) == '|' || at(i_) == '!') {
      ++i_;
    } else if (at(i_) == '&') {
      word_.push_back('&');
      ++i_;
    }
  }

  void readDoubleQuoted(std::size_t from) {
    i_ = from;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '"') {
        ++i_;
        return;
      }
      if (c == '\\' && i_ + 1 < s_.size()) {
        const char next = s_[i_ + 1];
        if (next == '\n') {
          i_ += 2;
        } else if (sq::escapableInDoubleQuotes(next)) {
          word_.push_back(next);
          i_ += 2;
        } else {
          // Only the backslash is taken; the character after it is handled by the next turn of the
          // loop.
          word_.push_back('\\');
          ++i_;
        }
        continue;
      }
      // 0 stands for "no substitution here". The skip functions answer an index beyond the opening
      // mark, so a real end is never 0.
      std::size_t end = 0;
      if (c == '$' && at(i_ + 1) == '(') {
        end = sq::skipParenthesised(s_, i_ + 2);
      } else if (c == '$' && at(i_ + 1) == '{') {
        end = sq::skipBraced(s_, i_ + 2);
      } else if (c == '`') {
        end = sq::skipBackquoted(s_, i_ + 1);
      }
      if (end != 0) {
        // A substitution is read as a whole: its quotes do not close ours.
        word_.append(s_.substr(i_, end - i_));
        i_ = end;
      } else {
        word_.push_back(c);
        ++i_;
      }
    }
  }

  // fish's escapes outside quotes, as $'…' reads them (\x, \X, \u, \U, octal
  // and the letters), with "\e" as escape.
  void readFishEscape() {
    if (s_[i_ + 1] == 'e') {
      word_.push_back('\x1b');
      i_ += 2;
      return;
    }
    std::size_t k = i_ + 1;
    std::string decoded;
    if (std::string_view("01234567").find(s_[k]) != std::string_view::npos) {
      // fish's octal is "\NNN" without a leading zero's "\0" form of $'…'.
      unsigned value = 0;
      std::size_t n = 0;
      while (n < 3 && k < s_.size() && s_[k] >= '0' && s_[k] <= '7') {
        value = value * 8 + static_cast<unsigned>(s_[k] - '0');
        ++k;
        ++n;
      }
      // A NUL adds nothing, and the rest of the word is still read.
      if (value != 0) word_.push_back(static_cast<char>(value & 0xFF));
      i_ = k;
      return;
    }
    // The index `k` is past the escape whatever the answer, so scanning goes on after it. When it
    // decodes to NUL, nothing is added.
    if (sq::decodeAnsiCEscape(s_, k, decoded)) word_ += decoded;
    i_ = k;
  }

  void readFishSingleQuoted(std::size_t from) {
    i_ = from;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\'') {
        ++i_;
        return;
      }
      // These two are the only escapes here; before another character the backslash is kept as
      // text.
      if (c == '\\' && (at(i_ + 1) == '\'' || at(i_ + 1) == '\\')) {
        word_.push_back(s_[i_ + 1]);
        i_ += 2;
        continue;
      }
      word_.push_back(c);
      ++i_;
    }
  }

  void readAnsiC(std::size_t from) {
    i_ = from;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\'') {
        ++i_;
        return;
      }
      if (c == '\\') {
        ++i_;
        if (!sq::decodeAnsiCEscape(s_, i_, word_)) {
          // After a NUL the text decoded so far is kept, and the rest is skipped up to the closing
          // quote, so that quote is not taken for a new opening one.
          i_ = sq::skipAnsiC(s_, i_);
          return;
        }
        continue;
      }
      word_.push_back(c);
      ++i_;
    }
  }

  // The lines after a "<<WORD" line up to the WORD line are the document.
  // They stay visible to the rules, but each line is read on its own, so a
  // stray quote in a document cannot swallow the commands after it.
  void readHereDocBodies() {
    auto pending = std::move(pending_);
    pending_.clear();
    // Several documents opened on one line follow one another in the order they were opened, so
    // each body starts where the previous one ended.
    for (const auto& doc : pending) {
      // After "<<" there may be an operator or nothing at all instead of a word; such an entry has
      // no delimiter and no body is read for it.
      if (doc.delimiterToken >= out_.size() || !isWord(out_[doc.delimiterToken])) continue;
      // Must be a copy: the list grows below, and a reference into it could dangle once it
      // reallocates.
      std::string delimiter = textOf(out_[doc.delimiterToken]);
      if (doc.stripTabs && !delimiter.empty() && delimiter.front() == '-') delimiter.erase(0, 1);
      while (i_ < s_.size()) {
        const auto eol = s_.find('\n', i_);
        const auto end = eol == std::string_view::npos ? s_.size() : eol;
        std::string_view line = s_.substr(i_, end - i_);
        i_ = eol == std::string_view::npos ? s_.size() : eol + 1;
        std::string_view compared = line;
        // Tabs are removed for the comparison alone; the line itself is scanned with them, where
        // they act as blanks.
        if (doc.stripTabs) {
          while (!compared.empty() && compared.front() == '\t') compared.remove_prefix(1);
        }
        // The delimiter line gives a separator but no word. If it never comes, the document runs
        // to the end of the input.
        if (compared == delimiter) {
          out_.push_back(Op{";"});
          break;
        }
        // Here-documents are off in the nested scanner, so a "<<" inside a body does not wait for
        // a document of its own.
        Scanner(line, out_, false).run();
        out_.push_back(Op{";"});
      }
    }
  }

  std::string_view s_;
  Tokens& out_;
  bool hereDocs_;
  bool fish_;
  std::size_t i_ = 0;
  std::string word_;
  std::vector<PendingHereDoc> pending_;
};

}  // namespace

Tokens tokenize(std::string_view line, Dialect dialect) {
  Tokens out;
  // Here-documents are looked for in the posix dialect alone; fish has none.
  Scanner(line, out, dialect == Dialect::posix, dialect).run();
  return out;
}

// Tokens keep their order, and operators outside the set stay in their group: with splitCommands,
// "a > f; b | c" gives "a > f" and "b | c". An empty list gives no groups.
std::vector<Tokens> split(const Tokens& tokens, const std::set<std::string, std::less<>>& separators) {
  std::vector<Tokens> groups;
  Tokens current;
  for (const auto& token : tokens) {
    const auto* op = std::get_if<Op>(&token);
    if (op != nullptr && separators.contains(op->text)) {
      if (!current.empty()) groups.push_back(std::move(current));
      // A moved-from vector has no guaranteed content, so it is cleared before it is filled again.
      current.clear();
    } else {
      current.push_back(token);
    }
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

std::vector<Tokens> splitCommands(const Tokens& tokens) {
  // "|" is left out on purpose of this set, so a pipeline stays in one group that splitPipeline
  // can cut into stages.
  static const std::set<std::string, std::less<>> separators{";", "&&", "||", "&"};
  return split(tokens, separators);
}

std::vector<Tokens> splitPipeline(const Tokens& tokens) {
  static const std::set<std::string, std::less<>> separators{"|"};
  return split(tokens, separators);
}

}  // namespace korvex::Tokenizer

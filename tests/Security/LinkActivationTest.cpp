/*
 * Follows a clicked terminal link from its verdict to what the user sees and what is logged.
 * LinkPolicy::classify turns the address into a verdict, effects() turns that into plain data (a
 * confirmation, a notice, a log entry, a path to reveal), and LinkActivation::activate carries it
 * out against an opener and an optional log. Web addresses take a second step: activate only hands
 * back a pending plan, and nothing opens until confirm is called with it. The plan tests compare
 * data alone, while the last test uses a fake opener and a real SecurityLog.
 */
#include <gtest/gtest.h>

#include "KorvexSafety/Audit/SecurityLog.hpp"
#include "Platform/Text.hpp"
#include "Security/LinkActivation.hpp"
#include "Security/LinkActivationPlan.hpp"
#include "Security/LinkConfirmPlan.hpp"

namespace korvex {
namespace {

using namespace LinkActivationPlan;
using LinkPolicy::Block;
using LinkPolicy::Verdict;

// Builds a verdict straight from a block reason, so the wording can be tested without an address
// that classify would block for that reason.
Verdict blocked(Block b) { return {Verdict::Blocked{std::move(b)}}; }

TEST(LinkActivationPlan, WebAddressesOnlyWaitForConfirmation) {
  const Verdict v = LinkPolicy::classify("https://example.com/");
  const Effects e = effects("https://example.com/", v);
  ASSERT_TRUE(e.confirm);
  EXPECT_EQ(e.confirm->host, "example.com");
  EXPECT_FALSE(e.notice);
  EXPECT_FALSE(e.log);
  EXPECT_FALSE(e.revealPath);
  // The entry for an opened link is built apart from effects(), which leaves its log empty because
  // the user has not agreed yet.
  const LogEntry opened = log(*e.confirm);
  EXPECT_EQ(opened, (LogEntry{"link: opened https://example.com/", SecurityLog::Decision::confirmed,
                              RiskAssessment::Tier::safe}));
}

TEST(LinkActivationPlan, BlockTextsAndLengths) {
  // The notice and the log entry word the same block differently: the notice explains it to the
  // user, the log keeps a short code in brackets. Both end with the raw address.
  const Effects mail = effects("mailto:x", blocked({Block::Scheme{"mailto"}}));
  EXPECT_EQ(mail.notice, (Notice{NoticeKind::warning,
                                 "Blocked a link \u2014 mailto: links are never opened from the terminal. mailto:x"}));
  EXPECT_EQ(mail.log, (LogEntry{"link: blocked (scheme mailto) mailto:x", SecurityLog::Decision::blocked,
                                RiskAssessment::Tier::caution}));
  const std::vector<std::tuple<Block, std::string, std::string>> texts = {
      {{Block::NoHost{"https"}}, "the https address has no destination", "no host"},
      {{Block::NumericHost{"127.1"}},
       "a browser would read \u201c127.1\u201d as a numeric address, not the name it looks like",
       "numeric host"},
      {{Block::RemoteFile{"nas"}}, "it points at another machine (nas)", "remote file"},
      {{Block::EmptyOrMalformed{}}, "it is not a valid address", "malformed"},
      {{Block::TooLong{}}, "it is far too long to be genuine", "too long"},
      {{Block::InvisibleCharacters{}}, "it contains spaces or hidden characters", "hidden characters"},
      {{Block::NoScheme{}}, "it is not a web address", "no scheme"},
  };
  // reason() is the text a notice puts after its dash, as the NoScheme check further down shows in
  // full.
  for (const auto& [b, r, c] : texts) {
    EXPECT_EQ(reason(b), r);
    EXPECT_EQ(code(b), c);
  }

  // Two characters plus 79 make 81, one over what a notice shows, so it is cut to 80 and an
  // ellipsis. The log allows 200 and still holds the whole address.
  const std::string raw81 = "x:" + std::string(79, 'a');
  const Effects e81 = effects(raw81, blocked({Block::Scheme{"x"}}));
  EXPECT_EQ(e81.notice->text,
            "Blocked a link \u2014 x: links are never opened from the terminal. " + raw81.substr(0, 80) + "\u2026");
  EXPECT_EQ(e81.log->text, "link: blocked (scheme x) " + raw81);
  // Likewise 2 + 199 = 201, one over the log's limit.
  const std::string raw201 = "x:" + std::string(199, 'b');
  EXPECT_EQ(effects(raw201, blocked({Block::Scheme{"x"}})).log->text,
            "link: blocked (scheme x) " + raw201.substr(0, 200) + "\u2026");
  // Characters, not bytes: 81 accented letters keep 80 whole ones.
  std::string accents;
  // Each letter is e plus a combining accent, one byte and two, so 80 whole characters take 240
  // bytes. Cutting by bytes would keep fewer, and could split one.
  for (int i = 0; i < 81; ++i) accents += "e\u0301";
  const Effects ea = effects(accents, blocked({Block::NoScheme{}}));
  EXPECT_EQ(ea.notice->text,
            "Blocked a link \u2014 it is not a web address. " + accents.substr(0, std::size_t{80} * 3) + "\u2026");
}

TEST(LinkActivationPlan, RevealsAndMissingFiles) {
  const std::string path = "/" + std::string(80, 'p');  // 81 characters
  const Effects e = effects("file://" + path, {Verdict::RevealInFileManager{path}});
  EXPECT_EQ(e.revealPath, path);
  // Paths are shortened at the front, which keeps the file name visible: of 81 characters the
  // leading slash goes and the last 80 stay. The log entry has the full path.
  EXPECT_EQ(e.notice, (Notice{NoticeKind::info, "Revealed in file manager: \u2026" + path.substr(1)}));
  EXPECT_EQ(e.log, (LogEntry{"link: revealed in file manager \u2014 " + path, SecurityLog::Decision::ran,
                             RiskAssessment::Tier::safe}));
  // Only the warning is set: no confirmation, no log entry and no path to reveal.
  const Effects gone = missingFile("/tmp/x");
  EXPECT_EQ(gone, (Effects{std::nullopt, std::nullopt,
                           Notice{NoticeKind::warning, "Nothing to show \u2014 that file is not there: /tmp/x"},
                           std::nullopt}));
}

TEST(LinkConfirmPlan, MessageLinesAndButtons) {
  // Works only for addresses that classify sends to confirmation. For any other verdict std::get
  // throws and the test fails.
  const auto plan = [](const std::string& raw) {
    return std::get<Verdict::ConfirmOpen>(LinkPolicy::classify(raw).value).plan;
  };
  // The first line shows the host in lower case, while the address below it stays exactly as
  // written.
  EXPECT_EQ(
      LinkConfirmPlan::message(plan("https://Example.com/a")),
      "example.com\nhttps://Example.com/a\n\nA program in the terminal chose both the link text and this address.");
  // Each oddity adds its own line after the standard sentence: first the punycode host, then the
  // text before the @, which could pass for the destination.
  EXPECT_EQ(LinkConfirmPlan::message(plan("https://U@xn--80ak6aa92e.com/")),
            "xn--80ak6aa92e.com\nhttps://U@xn--80ak6aa92e.com/\n\n"
            "A program in the terminal chose both the link text and this address.\n"
            "This address uses a punycode host (xn--\u2026), which can look like a familiar name it is not.\n"
            "\u201cU@\u201d is not where this goes \u2014 it opens xn--80ak6aa92e.com.");
  const std::string a300 = "https://h.io/" + std::string(300 - 13, 'a');
  EXPECT_EQ(text::split(LinkConfirmPlan::message(plan(a300)), '\n')[1], a300);
  // One character more, and the address is cut back to 300 with an ellipsis.
  const std::string a301 = a300 + "b";
  EXPECT_EQ(text::split(LinkConfirmPlan::message(plan(a301)), '\n')[1], a300 + "\u2026");

  EXPECT_STREQ(LinkConfirmPlan::title, "Open this link?");
  // ASSERT, because the checks below index both buttons.
  ASSERT_EQ(LinkConfirmPlan::buttons.size(), 2u);
  EXPECT_EQ(LinkConfirmPlan::buttons[0], (LinkConfirmPlan::ButtonPlan{"Cancel", LinkConfirmPlan::Role::cancel, true,
                                                                      LinkConfirmPlan::Action::cancel}));
  EXPECT_EQ(LinkConfirmPlan::buttons[1],
            (LinkConfirmPlan::ButtonPlan{"Open in browser", LinkConfirmPlan::Role::standard, false,
                                         LinkConfirmPlan::Action::open}));
}

// Records what a pane asks of the system, and answers reveals as told.
struct FakeOpener : LinkOpening {
  void open(const std::string& url) override { opened.push_back(url); }
  bool revealInFileManager(const std::string& path) override {
    // Recorded before answering, so a test can see the path even when the reveal is refused.
    revealed.push_back(path);
    return fileThere;
  }
  bool fileThere = true;
  std::vector<std::string> opened, revealed;
};

TEST(LinkActivation, APaneCarriesOutTheEffectsInOrder) {
  FakeOpener opener;
  SecurityLog log;
  const Uuid session = Uuid::random();

  auto web = LinkActivation::activate("https://example.com/", LinkPolicy::classify("https://example.com/"), opener,
                                      &log, session);
  // ASSERT, as this pending plan is confirmed at the end of the test.
  ASSERT_TRUE(web.pendingLinkOpen);
  EXPECT_FALSE(web.notice);
  EXPECT_TRUE(log.entries().empty());  // nothing is logged before the user confirms

  // A blocked click withdraws the confirmation still waiting, and is logged.
  auto mail = LinkActivation::activate("mailto:x", LinkPolicy::classify("mailto:x"), opener, &log, session);
  EXPECT_FALSE(mail.pendingLinkOpen);
  ASSERT_TRUE(mail.notice);
  EXPECT_EQ(mail.notice->kind, NoticeKind::warning);
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].command, "link: blocked (scheme mailto) mailto:x");
  EXPECT_EQ(log.entries()[0].decision, SecurityLog::Decision::blocked);
  EXPECT_EQ(log.entries()[0].tier, RiskAssessment::Tier::caution);
  EXPECT_EQ(log.entries()[0].sessionID, session);
  EXPECT_FALSE(log.entries()[0].aiAuthored);

  // A file deleted after the click was classified: only the warning remains.
  opener.fileThere = false;
  auto gone = LinkActivation::activate("file:///tmp/gone", LinkPolicy::classify("file:///tmp/gone"), opener, &log,
                                       session);
  EXPECT_EQ(opener.revealed, std::vector<std::string>{"/tmp/gone"});
  EXPECT_EQ(gone.notice->text, "Nothing to show — that file is not there: /tmp/gone");
  // Still only the mail entry: a reveal that fails leaves no record of having run, although
  // classification had already allowed it.
  EXPECT_EQ(log.entries().size(), 1u);
  opener.fileThere = true;
  // The log is passed as a pointer and may be null.
  auto shown = LinkActivation::activate("file:///tmp/x", LinkPolicy::classify("file:///tmp/x"), opener, nullptr,
                                        session);
  EXPECT_EQ(shown.notice->kind, NoticeKind::info);  // no security log: nothing recorded, nothing fails

  // Confirming logs the opening, then opens; a second confirm does nothing.
  std::optional<LinkPolicy::OpenPlan> pending = web.pendingLinkOpen;
  // confirm empties the optional it is given, and that is what makes the second call below
  // harmless: it finds no plan, so it neither opens nor logs again.
  LinkActivation::confirm(pending, opener, &log, session);
  EXPECT_FALSE(pending);
  EXPECT_EQ(opener.opened, std::vector<std::string>{"https://example.com/"});
  ASSERT_EQ(log.entries().size(), 2u);
  // Index 1 follows the blocked mail link, since neither file link added an entry to this log.
  EXPECT_EQ(log.entries()[1].command, "link: opened https://example.com/");
  EXPECT_EQ(log.entries()[1].decision, SecurityLog::Decision::confirmed);
  LinkActivation::confirm(pending, opener, &log, session);
  EXPECT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(log.entries().size(), 2u);
}

}  // namespace
}  // namespace korvex

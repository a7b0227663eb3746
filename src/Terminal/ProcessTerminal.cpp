#include "Terminal/ProcessTerminal.hpp"

#include <chrono>

#include "Terminal/EngineGate.hpp"

namespace korvex {

namespace {
// During a flood the main thread hears of new output this often at most (it
// paints at a pace of its own); at once when the parser runs dry or waits.
constexpr std::chrono::milliseconds kPostInterval{4};
// Between two looks at the other panes' parsers.
constexpr std::size_t kTurnBytes = 64u << 10;
// Handler calls waiting for the main thread, beyond which the parser waits
// too (a stream of titles and bells in turn).
constexpr std::size_t kMaxEvents = 1024;
}  // namespace

void ProcessTerminal::Wake::signal() {
  {
    std::lock_guard lock(mutex);
    signalled = true;
  }
  ready.notify_one();
}

ProcessTerminal::ProcessTerminal(MainQueue& main, int rows, int cols)
    : main_(main),
      terminal_(rows, cols),
      process_(main),
      self_(std::make_shared<ProcessTerminal*>(this)),
      wake_(std::make_shared<Wake>()) {
  EngineGate::instance();  // first asked for here, on the main thread, which holds it
  terminal_.onOutput = [this](std::string_view bytes) { process_.write(bytes); };
  // Only for what is left when the child ends: the parser takes the rest.
  process_.onData = [this] { drainBacklog(); };
  process_.onExit = [this](std::optional<int> status) {
    const std::weak_ptr<ProcessTerminal*> self = self_;
    drainBacklog();
    if (auto s = self.lock(); !s || !*s) return;  // a handler ended the pane
    if (onExit) onExit(status);
  };
  wake_->owner = this;
  process_.setReaderWake([wake = wake_](std::size_t read) { readerRead(wake, read); });
}

void ProcessTerminal::readerRead(const std::shared_ptr<Wake>& wake, std::size_t read) {
  if (wake->gone) return;
  Slice slice = Slice::more;
  EngineGate& gate = EngineGate::instance();
  if (read <= kSliceBytes && gate.tryEnter()) {
    // Only what the parser has not begun on: else it goes on in order.
    if (ProcessTerminal* owner = wake->owner; owner && owner->pendingAt_ >= owner->pending_.size())
      slice = owner->parseSlice(kSliceBytes);
    gate.leave();
  }
  if (slice == Slice::more) wake->signal();
}

ProcessTerminal::~ProcessTerminal() {
  *self_ = nullptr;
  wake_->gone = true;
  wake_->owner = nullptr;  // under the gate, which the main thread holds
  if (parser_.joinable()) {
    parser_.request_stop();
    parser_.join();
  }
}

bool ProcessTerminal::start(PtyProcess::Options options) {
  options.rows = terminal_.rows();
  options.cols = terminal_.cols();
  if (!process_.start(options)) return false;
  if (!parser_.joinable()) parser_ = std::jthread([this](const std::stop_token& stop) { parseLoop(stop); });
  return true;
}

void ProcessTerminal::parseLoop(const std::stop_token& stop) {
  EngineGate& gate = EngineGate::instance();
  for (;;) {
    {
      std::unique_lock lock(wake_->mutex);
      if (!wake_->ready.wait(lock, stop, [&] { return wake_->signalled; })) return;
      wake_->signalled = false;
    }
    for (Slice slice = Slice::more; slice == Slice::more;) {
      if (!gate.enter(stop)) return;
      slice = parseSlice(kTurnBytes);
      gate.leave();
    }
  }
}

// Under the gate, on the parser or the reader thread: more than
// `turnBytes`, or a main thread waiting for the gate, ends the turn.
ProcessTerminal::Slice ProcessTerminal::parseSlice(std::size_t turnBytes) {
  const EngineGate& gate = EngineGate::instance();
  std::size_t fed = 0;
  for (;;) {
    // Woken again by the main thread's notice.
    if (holding_ || (posted_ && (sincePost_ >= kFarAheadBytes || events_.size() >= kMaxEvents))) {
      stalled_ = true;
      return Slice::held;
    }
    if (pendingAt_ >= pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
      auto chunks = process_.takeChunks(PtyProcess::kChunkBytes);
      if (chunks.empty()) {
        if (sincePost_ > 0 || !events_.empty()) post(true);
        return Slice::idle;
      }
      pending_ = std::move(chunks.front());
      for (std::size_t i = 1; i < chunks.size(); ++i) pending_ += chunks[i];
    }
    const std::string_view rest = std::string_view(pending_).substr(pendingAt_, kSliceBytes);
    const std::size_t n = terminal_.feedRelayed(rest, *this);
    pendingAt_ += n;
    parsedBytes_ += n;
    sincePost_ += n;
    fed += n;
    if (holding_) {
      held_.assign(rest.substr(0, n));
      post(true);
      stalled_ = true;
      return Slice::held;
    }
    keepTail(rest.substr(0, n));
    if (gate.mainWaiting() || fed >= turnBytes) {
      post(false);
      return Slice::more;
    }
  }
}

void ProcessTerminal::post(bool now) {
  if (posted_) return;
  const auto at = std::chrono::steady_clock::now();
  if (!now && at - lastPost_ < kPostInterval) return;
  posted_ = true;
  lastPost_ = at;
  main_.post([self = std::weak_ptr<ProcessTerminal*>(self_)] {
    if (auto s = self.lock(); s && *s) (*s)->deliver();
  });
}

void ProcessTerminal::deliver() {
  posted_ = false;
  sincePost_ = 0;
  const std::weak_ptr<ProcessTerminal*> self = self_;
  runEvents();
  if (auto s = self.lock(); !s || !*s) return;
  if (onParsed) onParsed();
  if (auto s = self.lock(); !s || !*s) return;
  resumeParser();
}

void ProcessTerminal::resumeParser() {
  if (!stalled_) return;
  stalled_ = false;
  wake_->signal();
}

void ProcessTerminal::runEvents() {
  const std::weak_ptr<ProcessTerminal*> self = self_;
  while (!events_.empty()) {
    Event event = std::move(events_.front());
    events_.pop_front();
    switch (event.kind) {
      case Event::Kind::title:
        if (terminal_.onTitleChanged) terminal_.onTitleChanged(event.payload);
        break;
      case Event::Kind::bell:
        if (terminal_.onBell) terminal_.onBell();
        break;
      case Event::Kind::osc: {
        // The last one, the string the parser waits after: while its handler
        // runs it is neither waiting nor in the tail, as in a feed.
        std::string held;
        const bool releases = events_.empty() && holding_;
        if (releases) {
          held.swap(held_);
          holding_ = false;
        }
        terminal_.runOscHandler(event.code, event.payload);
        if (auto s = self.lock(); !s || !*s) return;
        keepTail(held);
        // The rest of the read is parsed here, its handlers called as they
        // come: what the shell printed at once (a finish, the next prompt,
        // its report of the line) is all handled in one turn.
        if (releases) feedPendingHere();
        break;
      }
    }
    if (auto s = self.lock(); !s || !*s) return;
  }
}

void ProcessTerminal::titleChanged(const std::string& title) {
  if (!events_.empty() && events_.back().kind == Event::Kind::title)
    events_.back().payload = title;  // only the last of a run is ever seen
  else
    events_.push_back({Event::Kind::title, 0, title});
}

void ProcessTerminal::bell() {
  if (events_.empty() || events_.back().kind != Event::Kind::bell) events_.push_back({Event::Kind::bell, 0, {}});
}

void ProcessTerminal::oscString(int code, std::string_view payload) {
  events_.push_back({Event::Kind::osc, code, std::string(payload)});
  holding_ = true;
}

void ProcessTerminal::reply(std::string_view bytes) { process_.write(bytes); }

void ProcessTerminal::keepTail(std::string_view bytes) {
  if (bytes.size() >= kParsedTailBytes) {
    parsedTail_.assign(bytes.substr(bytes.size() - kParsedTailBytes));
    return;
  }
  parsedTail_.append(bytes);
  if (parsedTail_.size() > kParsedTailBytes) parsedTail_.erase(0, parsedTail_.size() - kParsedTailBytes);
}

void ProcessTerminal::feedHere(std::string_view bytes) {
  terminal_.feed(bytes);
  keepTail(bytes);
  parsedBytes_ += bytes.size();
}

bool ProcessTerminal::feedPendingHere() {
  if (pendingAt_ >= pending_.size()) return false;
  const std::string rest = pending_.substr(pendingAt_);
  pending_.clear();
  pendingAt_ = 0;
  feedHere(rest);
  return true;
}

std::vector<std::string> ProcessTerminal::unparsedChunks() const {
  std::vector<std::string> out;
  std::string first = held_;
  if (pendingAt_ < pending_.size()) first.append(pending_, pendingAt_);
  if (!first.empty()) out.push_back(std::move(first));
  for (auto& chunk : process_.unparsedChunks()) out.push_back(std::move(chunk));
  return out;
}

void ProcessTerminal::drainBacklog() {
  const std::weak_ptr<ProcessTerminal*> self = self_;
  runEvents();
  if (auto s = self.lock(); !s || !*s) return;
  bool any = feedPendingHere();
  for (auto chunks = process_.takeChunks(); !chunks.empty(); chunks = process_.takeChunks()) {
    for (const auto& chunk : chunks) feedHere(chunk);
    any = true;
  }
  resumeParser();
  if (any && onParsed) onParsed();
}

void ProcessTerminal::feed(std::string_view text) {
  runEvents();
  resumeParser();
  feedHere(text);
  if (onParsed) onParsed();
}

void ProcessTerminal::resize(int rows, int cols, int pixelWidth, int pixelHeight) {
  terminal_.resize(rows, cols);
  process_.resize(terminal_.rows(), terminal_.cols(), pixelWidth, pixelHeight);
}

}  // namespace korvex

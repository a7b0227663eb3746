/*
 * Keeps the history's vectors in memory and mirrors them to a file. Construction loads the file or
 * moves it aside; from then on `backfill` takes the current map and generation together, embeds
 * without the lock, and publishes its new map only if the generation still stands. `persist`
 * carries that generation to the queue and checks it again before writing. The lock guards the map
 * pointer and the generation, and is never held during a request or file work.
 */
#include "Command/History/SemanticVectorStore.hpp"

#include <cerrno>

#include <sys/stat.h>

#include <unordered_map>

#include "Platform/FileSystem.hpp"
#include "Platform/Log.hpp"
#include "Platform/Text.hpp"

namespace korvex {

namespace {

const Log& log() {
  static const Log instance("semantic");
  return instance;
}

// Uses lstat, since stat would follow the link and describe its target.
bool isSymbolicLink(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

SemanticVectorStore::SemanticVectorStore(std::shared_ptr<HistoryVectorizer> vectorizer,
                                         std::optional<std::filesystem::path> fileURL)
    : vectorizer_(std::move(vectorizer)),
      dim_(vectorizer_->dim()),
      fileURL_(std::move(fileURL)),
      map_(std::make_shared<const SemanticVectorMap>()),
      ioQueue_(std::make_unique<SerialQueue>("com.holbrin.korvex.semantic-vectors")) {
  load();
}

// Queued writes use `this`, the lock and the generation, so the queue has to go before them.
SemanticVectorStore::~SemanticVectorStore() { ioQueue_.reset(); }

void SemanticVectorStore::load() {
  if (!fileURL_) return;
  const auto& path = *fileURL_;
  // Runs before the existence test, so leftovers are cleared even when there is no index file.
  fs::removeStaleTemporaries(path);
  if (!fs::exists(path)) return;
  // Whatever cannot be used is moved aside before the next write could
  // replace it; the next backfill rebuilds the index from the history.
  std::string why;
  if (isSymbolicLink(path)) {
    why = "is a symbolic link";
  } else {
    // Only a file of ours: a second name could hold another file's bytes.
    const auto read = fs::readStoreFile(path, maximumFileBytes);
    // The file can vanish between the existence test and the read; that counts as no index, with
    // nothing to set aside.
    if (read.status == fs::ReadResult::Status::missing) return;
    if (read.ok()) {
      auto decoded = SemanticVectorCodec::decodeChecked(read.data, static_cast<std::uint32_t>(dim_));
      if (!decoded.flaw) {
        // Needs no lock: only the constructor calls this, before another thread can hold the
        // store.
        map_ = std::make_shared<const SemanticVectorMap>(std::move(decoded.map));
        return;
      }
      why = decoded.flaw == SemanticVectorCodec::Flaw::trailingBytes ? "has bytes after its last entry"
                                                                     : "does not hold a vector index of this version";
    } else if (read.status == fs::ReadResult::Status::tooLarge) {
      why = "is too large";
    } else if (read.status == fs::ReadResult::Status::foreign) {
      why = read.error.code == EMLINK ? "has a second name (a hard link)" : "belongs to another user";
    } else if (read.status == fs::ReadResult::Status::notRegular) {
      why = "is not a regular file";
    } else {
      why = "cannot be read";
    }
  }
  setAsideTo_ = fs::setAside(path);
  log().warning("semantic-vectors.bin " + why + (setAsideTo_ ? "; set aside as " + setAsideTo_->string() : "") +
                "; the index is rebuilt from the history.");
}

std::size_t SemanticVectorStore::count() const {
  std::lock_guard guard(lock_);
  return map_->size();
}

std::uint64_t SemanticVectorStore::generation() const {
  std::lock_guard guard(lock_);
  return generation_;
}

SemanticVectorStore::Snapshot SemanticVectorStore::snapshot() const {
  std::lock_guard guard(lock_);
  return map_;
}

std::optional<EmbeddingVector> SemanticVectorStore::vector(const HistoryEntry& entry) const {
  const auto text = SemanticVectorCodec::embedText(entry);
  if (!text) return std::nullopt;
  // Hashed before the lock is taken, which then covers just the lookup and the copy of the vector.
  const std::string key = SemanticVectorCodec::key(*text);
  std::lock_guard guard(lock_);
  const auto it = map_->find(key);
  if (it == map_->end()) return std::nullopt;
  return it->second;
}

std::optional<EmbeddingVector> SemanticVectorStore::queryVector(const std::string& query) const {
  const std::string trimmed(text::trimWhitespaceAndNewlines(query));
  if (trimmed.empty() || !vectorizer_->isAvailable()) return std::nullopt;
  return vectorizer_->vector(trimmed);
}

int SemanticVectorStore::backfill(const std::vector<HistoryEntry>& entries) {
  // Leaves before the map is touched, so vectors already held survive while the model is
  // unavailable.
  if (!vectorizer_->isAvailable()) return 0;
  // Keyed by hash, so a command that occurs fifty times is embedded once.
  std::unordered_map<std::string, std::string> wanted;  // key -> text
  for (const auto& entry : entries)
    if (auto text = SemanticVectorCodec::embedText(entry)) {
      std::string key = SemanticVectorCodec::key(*text);
      wanted.try_emplace(std::move(key), std::move(*text));
    }

  std::uint64_t epoch;
  Snapshot current;
  {
    // Both are read under one lock; a clear between two separate reads could pair the old map with
    // the new generation.
    std::lock_guard guard(lock_);
    epoch = generation_;
    current = map_;
  }
  auto copy = std::make_shared<SemanticVectorMap>();
  copy->reserve(wanted.size());
  std::vector<std::string> missingKeys, missingTexts;
  // The new map starts from the wanted texts, so vectors whose text has left the history are
  // dropped here.
  for (const auto& [key, text] : wanted) {
    if (auto it = current->find(key); it != current->end()) {
      copy->emplace(key, it->second);
    } else {
      missingKeys.push_back(key);
      missingTexts.push_back(text);
    }
  }
  // Lets go of the old map before the request, which may take long.
  current.reset();

  int added = 0;
  if (!missingTexts.empty()) {
    auto vectors = vectorizer_->vectors(missingTexts);
    // Vectors are matched to keys by index, so a list of another length is ignored whole. A
    // missing or wrongly sized vector is skipped alone, and its text is asked for again at the
    // next backfill.
    if (vectors.size() == missingTexts.size())
      for (std::size_t i = 0; i < vectors.size(); ++i)
        if (vectors[i] && vectors[i]->size() == static_cast<std::size_t>(dim_)) {
          copy->insert_or_assign(missingKeys[i], std::move(*vectors[i]));
          ++added;
        }
  }

  Snapshot committed = std::move(copy);
  {
    std::lock_guard guard(lock_);
    // A clear came while embedding: the result is discarded, and 0 is answered although vectors
    // were made.
    if (generation_ != epoch) return 0;
    map_ = committed;
  }
  persist(std::move(committed), epoch);
  return added;
}

void SemanticVectorStore::persist(Snapshot map, std::uint64_t epoch) {
  if (!fileURL_) return;
  ioQueue_->async([this, map = std::move(map), epoch, path = *fileURL_] {
    {
      // The lock is released before the write. A clear that comes after this check queues its
      // removal behind this write, so the file still goes.
      std::lock_guard guard(lock_);
      if (generation_ != epoch) return;
    }
    // A failed write is dropped; the map in memory stands and the next
    // backfill writes it again.
    if (auto error = fs::writeStoreFile(path, SemanticVectorCodec::encode(*map, static_cast<std::uint32_t>(dim_)),
                                        0600))
      log().warning("semantic-vectors.bin could not be written: " + error->message);
  });
}

void SemanticVectorStore::clear() {
  {
    std::lock_guard guard(lock_);
    // Raised under the same lock that empties the map, so a backfill sees either both changes or
    // neither.
    ++generation_;
    map_ = std::make_shared<const SemanticVectorMap>();
  }
  if (!fileURL_) return;
  ioQueue_->async([path = *fileURL_] {
    // The error-code overload does not throw, and a file that is already gone is no error.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  });
}

void SemanticVectorStore::flush() { ioQueue_->flush(); }

}  // namespace korvex

// A stand-in for the local model server's binary, packed into the tests'
// release archives as "bin/ollama": "serve" listens on the port of
// OLLAMA_HOST (on 127.0.0.1) and speaks the server's API, filing each pulled
// model's manifest under OLLAMA_MODELS as the real server does. Runs until
// SIGTERM.
//
//   FAKE_OLLAMA_VERSION        the version reported (default 0.30.10)
//   FAKE_OLLAMA_DIGEST         the model layer digest written (default: one per name)
//   FAKE_OLLAMA_PULL_STEP_MS   the pause between a pull's progress lines
//   FAKE_OLLAMA_PID_FILE       gets the process id once the server listens
//   FAKE_OLLAMA_LOG            gets one line per request: method and path
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace {

namespace stdfs = std::filesystem;

// The signal handler must be a lambda without captures to convert to a plain function pointer, so
// it reaches main's server through this global.
httplib::Server* server = nullptr;

// A variable set to the empty string counts as unset and gives the fallback.
std::string env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// "name[:tag]" of the default registry only; anything else is refused.
bool manifestPath(const stdfs::path& models, std::string name, stdfs::path& out) {
  std::string tag = "latest";
  // Splits at the first colon: "m:7b" gives name "m" and tag "7b", while a plain "m" keeps the tag
  // "latest".
  if (auto colon = name.find(':'); colon != std::string::npos) {
    tag = name.substr(colon + 1);
    name = name.substr(0, colon);
  }
  // Both pieces become path components, so a slash, "." or ".." in either could lead outside the
  // library folder. "m:" fails too, for its empty tag, and out is left untouched on refusal.
  for (const auto& piece : {name, tag})
    if (piece.empty() || piece.find('/') != std::string::npos || piece == "." || piece == "..") return false;
  out = models / "manifests" / "registry.ollama.ai" / "library" / name / tag;
  return true;
}

// Takes "model" first and falls back to "name" when "model" is missing or not a string. Parsing
// runs without exceptions, so a malformed body is simply no object and gives an empty name, which
// manifestPath refuses.
std::string requestedModel(const httplib::Request& req) {
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (!body.is_object()) return {};
  if (body.contains("model") && body["model"].is_string()) return body["model"];
  if (body.contains("name") && body["name"].is_string()) return body["name"];
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "serve") {
    std::cerr << "usage: ollama serve\n";
    return 2;
  }
  std::string host = env("OLLAMA_HOST", "http://127.0.0.1:11434");
  const auto colon = host.rfind(':');
  const int port = colon == std::string::npos ? 11434 : std::atoi(host.c_str() + colon + 1);
  const stdfs::path models = env("OLLAMA_MODELS", "/nonexistent");
  const std::string version = env("FAKE_OLLAMA_VERSION", "0.30.10");
  const int step = std::atoi(env("FAKE_OLLAMA_PULL_STEP_MS", "0").c_str());

  httplib::Server s;
  server = &s;
  std::signal(SIGTERM, [](int) {
    if (server) server->stop();
  });
  s.Get("/api/version", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(nlohmann::json{{"version", version}}.dump(), "application/json");
  });
  s.Get("/api/tags", [&](const httplib::Request&, httplib::Response& res) {
    nlohmann::json list = nlohmann::json::array();
    // With an error code, a models folder that doesn't exist yet ends the loop before it starts
    // and the list comes out empty, instead of an exception being thrown.
    std::error_code error;
    const auto library = models / "manifests" / "registry.ollama.ai" / "library";
    for (auto it = stdfs::recursive_directory_iterator(library, error);
         !error && it != stdfs::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file()) {
        // Reverses manifestPath: the file "m/7b" below the library folder is listed as "m:7b".
        const auto relative = it->path().lexically_relative(library);
        const std::string name = relative.parent_path().string() + ":" + relative.filename().string();
        list.push_back({{"name", name}, {"model", name}});
      }
    res.set_content(nlohmann::json{{"models", list}}.dump(), "application/json");
  });
  s.Post("/api/pull", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string name = requestedModel(req);
    stdfs::path manifest;
    if (!manifestPath(models, name, manifest)) {
      res.status = 400;
      res.set_content(R"({"error":"invalid model name"})", "application/json");
      return;
    }
    // The default digest is hashed from the name as requested, so repeated pulls of one name in a
    // run agree. Setting the variable gives every model the same digest. The temporary string
    // lives until env has copied it.
    const std::string digest = env("FAKE_OLLAMA_DIGEST",
                                   ("sha256:" + std::to_string(std::hash<std::string>{}(name))).c_str());
    // The provider runs after this handler has returned, so it captures by copy; references to
    // name, digest or manifest would dangle. One call writes the whole stream and ends it with
    // done().
    res.set_chunked_content_provider("application/x-ndjson", [=](std::size_t, httplib::DataSink& sink) {
      // Sends one JSON object per line, then pauses, so a step above 0 stretches the pull enough
      // to watch its progress.
      auto line = [&](const nlohmann::json& j) {
        const auto text = j.dump() + "\n";
        sink.write(text.data(), text.size());
        if (step > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step));
      };
      line({{"status", "pulling manifest"}});
      for (int done = 0; done <= 100; done += 25)
        line({{"status", "downloading"}, {"digest", digest}, {"total", 100}, {"completed", done}});
      // The manifest is filed after the last progress line and before "success", so a client that
      // reads "success" already finds the model listed. The temporary stream closes, and so
      // flushes, at the end of its statement. The folders come first because opening a file
      // doesn't create them.
      stdfs::create_directories(manifest.parent_path());
      nlohmann::json document = {
          {"schemaVersion", 2},
          {"layers", {{{"mediaType", "application/vnd.ollama.image.model"}, {"digest", digest}, {"size", 100}}}}};
      std::ofstream(manifest) << document.dump();
      line({{"status", "success"}});
      sink.done();
      return true;
    });
  });
  s.Delete("/api/delete", [&](const httplib::Request& req, httplib::Response& res) {
    stdfs::path manifest;
    std::error_code error;
    // A refused name short-circuits before remove is reached. Removing a file that isn't there
    // returns false, so a second delete of the same model also answers 404. Success keeps the
    // default status and an empty body.
    if (!manifestPath(models, requestedModel(req), manifest) || !stdfs::remove(manifest, error)) {
      res.status = 404;
      res.set_content(R"({"error":"model not found"})", "application/json");
    }
  });
  s.Post("/api/chat", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"message":{"role":"assistant","content":"ok"},"done":true})"
                    "\n",
                    "application/x-ndjson");
  });
  // The logger is installed only when the variable is set. It reopens the file in append mode for
  // each request, so every line is on disk as soon as it is written and earlier runs' lines stay.
  if (const char* log = std::getenv("FAKE_OLLAMA_LOG"))
    s.set_logger([path = std::string(log)](const httplib::Request& req, const httplib::Response&) {
      std::ofstream(path, std::ios::app) << req.method << ' ' << req.path << std::endl;
    });
  if (!s.bind_to_port("127.0.0.1", port)) {
    std::cerr << "ollama: port " << port << " is taken\n";
    return 1;
  }
  // Written only after the bind succeeded, so whoever waits for this file knows the port is held.
  // A failed bind exits with 1 and leaves no file.
  if (const char* pidFile = std::getenv("FAKE_OLLAMA_PID_FILE")) std::ofstream(pidFile) << ::getpid() << "\n";
  // Blocks until the SIGTERM handler calls stop(); the routes capture main's locals by reference,
  // which stay alive for just that long.
  s.listen_after_bind();
  return 0;
}

// propwin serve: the HTTP side (cpp-httplib) and the library thread. The server's worker threads
// never touch the library or the stand-in: each request becomes a task on the queue of the
// thread that loaded them (the main thread), and the worker waits for its answer.
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/serve/serve.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "page.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/serve/page_model.h"

namespace propwin {
namespace {

using nlohmann::json;

volatile std::sig_atomic_t gStopRequested = 0;
void OnStopSignal(int) { gStopRequested = 1; }

// The queue of work for the library thread.
class LibraryThread {
 public:
  // [a server thread] Runs `work` on the library thread and waits for its answer.
  PageAnswer Run(std::function<PageAnswer()> work) {
    std::promise<PageAnswer> promise;
    std::future<PageAnswer> future = promise.get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tasks_.push_back([&] {
        try {
          promise.set_value(work());
        } catch (const std::exception& e) {
          promise.set_value({500, {{"error", std::string("internal error: ") + e.what()}}, {}});
        }
      });
    }
    ready_.notify_one();
    return future.get();
  }

  // [the library thread] Runs the tasks as they come until `finished` answers true with none
  // waiting; `finished` is asked at least every 100 ms.
  void Serve(const std::function<bool()>& finished) {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait_for(lock, std::chrono::milliseconds(100), [&] { return !tasks_.empty(); });
        if (!tasks_.empty()) {
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
      }
      if (task) task();
      else if (finished()) return;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

std::string NewToken() {
  std::random_device device;
  std::string token;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token += kHex[device() % 16];
  return token;
}

void Answer(httplib::Response& res, const PageAnswer& answer) {
  res.status = answer.http;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  if (!answer.png.empty() && answer.http == 200) res.set_content(answer.png, "image/png");
  else res.set_content(answer.body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

int ToInt(const std::string& text) {
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  return *end || n < 0 || n > 1000000 ? -1 : int(n);
}

}  // namespace

void AddServeOptions(CLI::App* command, ServeOptions* o) {
  command->add_option("MOVIE", o->movieFile, "the movie file to show and save (default: the embedded sample)");
  command->add_option("--port", o->port, "the port (default 8421; 0 for any free one, which is printed)")
      ->check(CLI::Range(0, 65535));
  command->add_option("--library", o->library,
                      "the plug-in library: a path, or a name beside propwin (default Pelloquin.kpa)")
      ->type_name("PATH");
  command->add_option("--listen", o->listen,
                      "the address to listen on (default 127.0.0.1; another is reachable from other machines)")
      ->type_name("ADDRESS");
}

CLI::App* AddServeCommand(CLI::App* app, ServeOptions* options) {
  CLI::App* command = app->add_subcommand(
      "serve", "the properties window as a local web page: every panel of the movie, edited through the\n"
               "components, and saved with the page's Save");
  AddServeOptions(command, options);
  command->footer(kExitCodesHelp);
  return command;
}

int RunServe(const ServeOptions& o) {
  HostSession window;
  std::string message;
  if (!window.Load(hostutil::ExecutableFolder(), o.library, &message)) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    return kExitLoad;
  }
  PageModel model(window);
  if (!model.Open(o.movieFile, &message)) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    return kExitFile;
  }

  httplib::Server server;
  server.set_payload_max_length(64 * 1024);
  // A worker that keeps a browser's idle connection open holds up the end of the server until
  // the connection times out: one second, not cpp-httplib's five.
  server.set_keep_alive_timeout(1);
  // SO_REUSEADDR alone (a restart need not wait out TIME_WAIT): cpp-httplib's default adds
  // SO_REUSEPORT, under which a second server, or another program, could listen on the same
  // port beside this one and take some of its requests.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
  });
  errno = 0;
  int port = o.port;
  bool bound = port == 0 ? (port = server.bind_to_any_port(o.listen)) > 0 : server.bind_to_port(o.listen, port);
  if (!bound) {
    int error = errno;
    std::cerr << "propwin serve: cannot listen on " << o.listen << ":" << o.port << ": "
              << (error == EADDRINUSE ? "the port is in use" : error ? std::strerror(error) : "no such address")
              << "\n";
    return kExitServe;
  }
  if (o.listen != "127.0.0.1")
    std::cerr << "propwin serve: warning: listening on " << o.listen
              << ", not on 127.0.0.1 alone: other machines may reach the page and edit the movie\n";

  // The server's own names: a request for any other (a page of another site that had a name of
  // its own resolve here) and one sent from another site's page are refused.
  std::set<std::string> hosts = {o.listen + ":" + std::to_string(port)};
  if (o.listen == "127.0.0.1") hosts.insert("localhost:" + std::to_string(port));
  std::set<std::string> origins;
  for (const auto& host : hosts) origins.insert("http://" + host);
  const std::string token = NewToken();

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    std::string host = req.get_header_value("Host");
    if (!hosts.count(host)) {
      Answer(res, {403, {{"error", "refused: the request is for host \"" + host + "\", not this server"}}, {}});
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && !origins.count(req.get_header_value("Origin"))) {
      Answer(res, {403, {{"error", "refused: a request from the page of " + req.get_header_value("Origin")}}, {}});
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST" && req.get_header_value("X-Propwin-Token") != token) {
      Answer(res, {403, {{"error", "refused: an edit without this page's token"}}, {}});
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  LibraryThread library;
  std::string page = kPageHtml;
  for (size_t at; (at = page.find("@@TOKEN@@")) != std::string::npos;) page.replace(at, 9, token);

  server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src 'self'; "
                   "connect-src 'self'; frame-ancestors 'none'");
    res.set_content(page, "text/html; charset=utf-8");
  });
  server.Get("/api/state", [&](const httplib::Request&, httplib::Response& res) {
    Answer(res, library.Run([&] { return PageAnswer{200, model.State(), {}}; }));
  });
  server.Get(R"(/api/panel/([^/]+)/([^/]+))", [&](const httplib::Request& req, httplib::Response& res) {
    int target = ToInt(req.matches[1]);
    std::string subtype = req.matches[2];
    Answer(res, library.Run([&] { return model.Panel(target, subtype); }));
  });
  server.Get(R"(/picture/([^/]+)/([^/]+)/([^/]+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    int target = ToInt(req.matches[1]);
    std::string subtype = req.matches[2], id = req.matches[3];
    int scale = req.has_param("scale") ? ToInt(req.get_param_value("scale")) : 1;
    Answer(res, library.Run([&] { return model.Picture(target, subtype, id, scale); }));
  });
  auto post = [&](const char* path, std::function<PageAnswer(const json&)> handle) {
    server.Post(path, [&, handle](const httplib::Request& req, httplib::Response& res) {
      json request = json::parse(req.body, nullptr, false);
      if (request.is_discarded()) return Answer(res, {400, {{"error", "the request is not one JSON document"}}, {}});
      Answer(res, library.Run([&] { return handle(request); }));
    });
  };
  post("/api/set", [&](const json& request) { return model.Set(request); });
  // The panels' own edits: an annotation, a track audio channel's role.
  post("/api/annotation", [&](const json& request) { return model.PanelEdit("anno", request); });
  post("/api/channel", [&](const json& request) { return model.PanelEdit("taud", request); });
  post("/api/save", [&](const json& request) { return model.Save(request); });
  post("/api/reload", [&](const json&) { return model.LoadAgain(); });
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.status == 404 && res.body.empty())
      Answer(res, {404, {{"error", "no such page or request: " + req.method + " " + req.path}}, {}});
  });

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
  std::printf("propwin serve: %s on http://%s:%d/ (Ctrl-C ends it)\n",
              o.movieFile.empty() ? "the embedded sample" : o.movieFile.c_str(), o.listen.c_str(), port);
  std::fflush(stdout);

  std::atomic<bool> listening{true};
  std::thread listener([&] {
    server.listen_after_bind();
    listening = false;
  });
  bool stopping = false;
  library.Serve([&] {
    model.Idle();
    if (gStopRequested && !stopping) {
      stopping = true;
      server.stop();
    }
    return !listening;
  });
  listener.join();
  model.Close();
  std::printf("propwin serve: stopped\n");
  return kExitOk;
}

}  // namespace propwin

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
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "page.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/serve/page_model.h"

namespace propwin {
namespace {

using nlohmann::json;

// The server's worker threads: each connection holds one while it is open.
constexpr size_t kWorkers = 64;

// SIGTERM ends the server; SIGINT (Ctrl-C) does too, unless edits are unsaved: then the first
// one says what is unsaved and a second one ends it.
volatile std::sig_atomic_t gTerminate = 0;
volatile std::sig_atomic_t gInterrupts = 0;
void OnTerminate(int) { gTerminate = 1; }
void OnInterrupt(int) { gInterrupts = gInterrupts + 1; }

// Equal in time that depends on the lengths alone, not on where the texts first differ.
bool SameSecret(const std::string& given, const std::string& secret) {
  unsigned char differ = given.size() == secret.size() ? 0 : 1;
  const std::string& other = given.size() == secret.size() ? given : secret;
  for (size_t i = 0; i < secret.size(); ++i) differ |= static_cast<unsigned char>(other[i] ^ secret[i]);
  return differ == 0;
}

// The value of the cookie `name` in a Cookie header ("a=1; b=2"); empty when absent.
std::string CookieValue(const std::string& header, const std::string& name) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    size_t start = pair.find_first_not_of(' ');
    if (start != std::string::npos) pair.erase(0, start);
    if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return {};
}

// Whether an address reaches this machine alone.
bool IsLoopback(const std::string& address) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return address == "localhost";
}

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

// A number of a URL: decimal digits alone, up to 1000000; -1 for anything else (a sign,
// spaces, junk, or more).
int ToInt(const std::string& text) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  long n = std::strtol(text.c_str(), nullptr, 10);
  return n > 1000000 ? -1 : int(n);
}

}  // namespace

void AddServeOptions(CLI::App* command, ServeOptions* o) {
  command->add_option("--movie", o->movieFile, "the movie file to show and save (default: the embedded sample)")
      ->type_name("FILE");
  // The older spelling: serve FILE.
  command->add_option("FILE", o->movieFile, "the same as --movie FILE");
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
  server.set_keep_alive_max_count(100);
  // A client that stops sending or reading loses its connection after a few seconds; one that
  // trickles its request holds one worker of a pool larger than a page ever needs, so that a few
  // dozen such clients still leave workers for the page.
  server.set_read_timeout(3, 0);
  server.set_write_timeout(3, 0);
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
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
  if (!IsLoopback(o.listen))
    std::cerr << "propwin serve: warning: listening on " << o.listen
              << ", not on 127.0.0.1 alone: other machines may reach the page and edit the movie\n";

  // The server's own names: a request for any other (a page of another site that had a name of
  // its own resolve here) and one sent from another site's page are refused.
  // An IPv6 address is written in brackets in a URL and in the Host a browser sends.
  const std::string address = o.listen.find(':') != std::string::npos ? "[" + o.listen + "]" : o.listen;
  std::set<std::string> hosts = {address + ":" + std::to_string(port)};
  if (o.listen == "127.0.0.1") hosts.insert("localhost:" + std::to_string(port));
  std::set<std::string> origins;
  for (const auto& host : hosts) origins.insert("http://" + host);
  const std::string token = NewToken();
  // Cookies are kept by host, not by port: one name per port keeps two servers apart.
  const std::string cookie = "propwin-" + std::to_string(port);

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
    // cpp-httplib holds a body with a Content-Length to the payload limit, not a chunked one.
    if (req.has_header("Transfer-Encoding")) {
      Answer(res, {411, {{"error", "refused: a body is sent with its Content-Length"}}, {}});
      res.set_header("Connection", "close");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The URL printed on the terminal carries the token once: it is exchanged for a cookie of
    // this server's port, and the browser is sent on to the bare URL.
    if (req.method == "GET" && req.path == "/" && req.has_param("token")) {
      if (!SameSecret(req.get_param_value("token"), token)) {
        Answer(res, {403, {{"error", "refused: not this run's token (open the URL propwin serve printed)"}}, {}});
        return httplib::Server::HandlerResponse::Handled;
      }
      res.status = 303;
      res.set_header("Location", "/");
      res.set_header("Cache-Control", "no-store");
      res.set_header("Set-Cookie", cookie + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
      return httplib::Server::HandlerResponse::Handled;
    }
    // Every request, reads included, carries the token: in the cookie or in the header.
    bool inHeader = req.has_header("X-Propwin-Token") && SameSecret(req.get_header_value("X-Propwin-Token"), token);
    bool inCookie = SameSecret(CookieValue(req.get_header_value("Cookie"), cookie), token);
    if (!inHeader && !inCookie) {
      Answer(res, {403, {{"error", "refused: a request without this run's token (open the URL propwin serve printed)"}}, {}});
      return httplib::Server::HandlerResponse::Handled;
    }
    // An edit also names the token in its header, which another site's page cannot set.
    if (req.method != "GET" && !inHeader) {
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
    if (target < 0) return Answer(res, {400, {{"error", "a target is a number from 0"}}, {}});
    Answer(res, library.Run([&] { return model.Panel(target, subtype); }));
  });
  server.Get(R"(/picture/([^/]+)/([^/]+)/([^/]+)\.png)", [&](const httplib::Request& req, httplib::Response& res) {
    int target = ToInt(req.matches[1]);
    std::string subtype = req.matches[2], id = req.matches[3];
    int scale = req.has_param("scale") ? ToInt(req.get_param_value("scale")) : 1;
    if (target < 0) return Answer(res, {400, {{"error", "a target is a number from 0"}}, {}});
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
  // A mask from an image file chosen on the page: its bytes are the body, its target and name
  // in the query (the body is held to the same limit as any other).
  server.Post("/api/mask", [&](const httplib::Request& req, httplib::Response& res) {
    int target = req.has_param("target") ? ToInt(req.get_param_value("target")) : -1;
    if (target < 0) return Answer(res, {400, {{"error", "a mask names its target, a number from 0"}}, {}});
    std::string name = req.has_param("name") ? req.get_param_value("name") : std::string();
    Answer(res, library.Run([&] { return model.MaskFromImage(target, name, req.body); }));
  });
  post("/api/save", [&](const json& request) { return model.Save(request); });
  post("/api/reload", [&](const json&) { return model.LoadAgain(); });
  server.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.status == 404 && res.body.empty())
      Answer(res, {404, {{"error", "no such page or request: " + req.method + " " + req.path}}, {}});
  });

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnTerminate);
  // The one place the token is shown: whoever can read this terminal may open the page.
  std::printf("propwin serve: %s on http://%s:%d/?token=%s (Ctrl-C ends it)\n",
              o.movieFile.empty() ? "the embedded sample" : o.movieFile.c_str(), address.c_str(), port, token.c_str());
  std::fflush(stdout);

  std::atomic<bool> listening{true};
  std::thread listener([&] {
    server.listen_after_bind();
    listening = false;
  });
  bool stopping = false;
  std::sig_atomic_t interruptsSeen = 0;
  bool warned = false;
  library.Serve([&] {
    model.Idle();
    bool stop = gTerminate != 0;
    if (gInterrupts != interruptsSeen) {
      interruptsSeen = gInterrupts;
      std::vector<std::string> unsaved = model.Unsaved();
      if (unsaved.empty() || warned) {
        stop = true;
      } else {
        warned = true;
        std::string text = "propwin serve: " + o.movieFile + " has unsaved edits:\n";
        for (const std::string& line : unsaved) text += "  " + line + "\n";
        text += "propwin serve: Save them on the page, or press Ctrl-C again to end without saving\n";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
      }
    }
    if (stop && !stopping) {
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

// propwin serve: the properties window as a local web page.
//
//   propwin serve [MOVIE] [--port N] [--library PATH] [--listen ADDRESS]
//
// opens the movie (the embedded sample without MOVIE) as propwin does and serves one page on
// 127.0.0.1: every target (the movie, each track) with the panels the window shows for it, each
// panel's rows with their values, the settable ones as fields and buttons. An edit is a set
// through the component's entry point; the page then shows what the component answers and the
// notices it posted, applied as the window applies them. Save writes MOVIE whole or not at all.
// Nothing the page sends names a file here: a mask from an image file comes as the image's bytes,
// which the server copies into a file of its own for the one set and removes after it.
//
// Every call into the library and the stand-in is made on one thread, the one that started the
// server (server.cpp); the server's threads hand it their requests and wait for the answer.
// The server refuses a request whose Host or Origin is not its own address, and any request
// without this run's token, new on every run: the URL printed on the terminal carries it once, the
// first visit exchanges it for a cookie, and an edit also sends it in a header. SIGINT with unsaved
// edits names them and ends at the second SIGINT; SIGTERM ends at once.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace propwin {

struct ServeOptions {
  std::string movieFile;  // empty: the embedded sample, which cannot be saved
  int port = 8421;        // 0: any free port (the address is printed)
  std::string library = "Pelloquin.kpa";
  std::string listen = "127.0.0.1";
};

void AddServeOptions(CLI::App* command, ServeOptions* options);
// The command serve, its options and its help.
CLI::App* AddServeCommand(CLI::App* app, ServeOptions* options);
// Serves until SIGINT or SIGTERM; answers the exit code (exit_codes.h).
int RunServe(const ServeOptions& options);

}  // namespace propwin

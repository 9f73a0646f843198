// The operating-system side of the validator: starting a check process with a time limit and
// collecting its output, finding the own executable, counting the process's threads, and readying
// a check process to crash quietly. POSIX and Win32 each in one block.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "tools/propwin/validate/validate.h"

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
extern char** environ;
#endif

namespace propwin::validate {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Describes an exception that nobody caught, then lets the process end as it would have.
void DescribeUncaughtException() {
  static bool once = false;
  if (!once) {
    once = true;
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "unhandled exception: %s\n", e.what());
      } catch (...) {
        std::fprintf(stderr, "unhandled exception of an unknown type\n");
      }
    } else {
      std::fprintf(stderr, "std::terminate called\n");
    }
    std::fflush(stderr);
  }
  std::abort();
}

}  // namespace

void SleepMilliseconds(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string DescribeEnd(const ChildOutcome& outcome, double timeoutSeconds) {
  char text[128];
  if (!outcome.started) return "could not be started: " + outcome.error;
  if (outcome.timedOut) {
    std::snprintf(text, sizeof text, "did not finish within %g s and was ended", timeoutSeconds);
  } else if (outcome.signal) {
#if defined(_WIN32)
    std::snprintf(text, sizeof text, "signal %d", outcome.signal);
#else
    std::snprintf(text, sizeof text, "signal %d (%s)", outcome.signal, strsignal(outcome.signal));
#endif
  } else if (uint32_t(outcome.exitCode) >= 0xC0000000u) {
    std::snprintf(text, sizeof text, "exception 0x%08X", unsigned(outcome.exitCode));
  } else {
    std::snprintf(text, sizeof text, "exit status %d", outcome.exitCode);
  }
  return text;
}

#if defined(_WIN32)

namespace {

// One argument quoted for CommandLineToArgvW's rules: backslashes double only before a quote.
std::string QuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') quoted.append(backslashes * 2 + 1, '\\');
    else quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* info) {
  DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
  std::fprintf(stderr, "unhandled exception 0x%08lX\n", static_cast<unsigned long>(code));
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), code ? UINT(code) : 0xC0000001u);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      double timeoutSeconds) {
  ChildOutcome outcome;
  auto start = Clock::now();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    outcome.error = "CreatePipe failed, error " + std::to_string(GetLastError());
    return outcome;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::string commandLine = QuoteArgument(program);
  for (const auto& a : arguments) commandLine += " " + QuoteArgument(a);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  BOOL created = CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, 0,
                                nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);  // the child holds its own copy; ours would keep the pipe from ending
  if (!created) {
    outcome.error = "CreateProcess failed, error " + std::to_string(GetLastError());
    CloseHandle(readEnd);
    return outcome;
  }
  outcome.started = true;
  char buffer[4096];
  bool ended = false;
  for (;;) {
    DWORD available = 0;
    if (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      DWORD got = 0;
      if (ReadFile(readEnd, buffer, DWORD(std::min<size_t>(available, sizeof buffer)), &got, nullptr) && got)
        outcome.output.append(buffer, got);
      continue;
    }
    if (ended) break;  // ended and drained
    if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
      ended = true;  // one more round reads what it wrote last
      continue;
    }
    if (SecondsSince(start) > timeoutSeconds) {
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, INFINITE);
      outcome.timedOut = true;
      break;
    }
  }
  if (!outcome.timedOut) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.exited = true;
    outcome.exitCode = int(code);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(readEnd);
  outcome.seconds = SecondsSince(start);
  return outcome;
}

std::string OwnExecutable() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::string(path, n);
}

void PrepareCheckProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(&ReportUnhandledException);
  std::set_terminate(&DescribeUncaughtException);
}

int ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    count += entry.th32OwnerProcessID == self;
  CloseHandle(snapshot);
  return count;
}

#else  // POSIX

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      double timeoutSeconds) {
  ChildOutcome outcome;
  auto start = Clock::now();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    outcome.error = std::string("pipe failed: ") + std::strerror(errno);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int failure = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);  // the child holds its own copy; ours would keep the pipe from ending
  if (failure != 0) {
    outcome.error = program + ": " + std::strerror(failure);
    close(pipeEnds[0]);
    return outcome;
  }
  outcome.started = true;
  char buffer[4096];
  bool open = true;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    double left = timeoutSeconds - SecondsSince(start);
    if (left <= 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      outcome.timedOut = true;
      break;
    }
    if (open) {
      pollfd p{pipeEnds[0], POLLIN, 0};
      int ready = poll(&p, 1, int(std::min(left * 1000.0, 100.0)) + 1);
      if (ready > 0) {
        ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) outcome.output.append(buffer, size_t(got));
        else if (got == 0 || errno != EINTR) open = false;  // end of the output
        continue;
      }
    } else {
      SleepMilliseconds(5);
    }
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) reaped = true;
  }
  // What it wrote just before it ended.
  for (ssize_t got; open && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    outcome.output.append(buffer, size_t(got));
  close(pipeEnds[0]);
  if (!outcome.timedOut) {
    if (WIFSIGNALED(status)) {
      outcome.signal = WTERMSIG(status);
    } else {
      outcome.exited = true;
      outcome.exitCode = WEXITSTATUS(status);
    }
  }
  outcome.seconds = SecondsSince(start);
  return outcome;
}

std::string OwnExecutable() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return std::string(path, n > 0 ? size_t(n) : 0);
}

void PrepareCheckProcess() {
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  std::set_terminate(&DescribeUncaughtException);
}

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

#endif

}  // namespace propwin::validate

namespace propwin::validate {

bool StandardOutputIsTerminal() {
#if defined(_WIN32)
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
  return isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace propwin::validate

// The operating-system side of the validator: starting a check process with a time limit and
// collecting its output, finding the own executable, counting the process's threads, and readying
// a check process to crash quietly. POSIX and Win32 each in one block.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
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
#include <sys/mman.h>
#include <sys/prctl.h>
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
                      double timeoutSeconds, const ChildLimits& limits) {
  ChildOutcome outcome;
  auto start = Clock::now();
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr, channelRead = nullptr, channelWrite = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0) ||
      (limits.resultChannel && !CreatePipe(&channelRead, &channelWrite, &inherit, 0))) {
    outcome.error = "CreatePipe failed, error " + std::to_string(GetLastError());
    return outcome;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  if (channelRead) SetHandleInformation(channelRead, HANDLE_FLAG_INHERIT, 0);
  std::string commandLine = QuoteArgument(program);
  for (const auto& a : arguments) {
    // An inherited handle keeps its value in the child.
    std::string word = limits.resultChannel && a == "@CHANNEL"
                           ? std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(channelWrite)))
                           : a;
    commandLine += " " + QuoteArgument(word);
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back('\0');
  // A job holds the child and what it starts, so that they are ended together.
  HANDLE job = limits.endDescendants ? CreateJobObjectA(nullptr, nullptr) : nullptr;
  if (job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info);
  }
  BOOL created = CreateProcessA(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE,
                                job ? CREATE_SUSPENDED : 0, nullptr, nullptr, &startup, &process);
  CloseHandle(writeEnd);  // the child holds its own copy; ours would keep the pipe from ending
  if (channelWrite) CloseHandle(channelWrite);
  if (!created) {
    outcome.error = "CreateProcess failed, error " + std::to_string(GetLastError());
    CloseHandle(readEnd);
    if (channelRead) CloseHandle(channelRead);
    if (job) CloseHandle(job);
    return outcome;
  }
  if (job) {
    AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
  }
  outcome.started = true;
  char buffer[4096];
  // Reads what is waiting in a pipe; false when nothing is.
  auto readSome = [&](HANDLE pipe, bool channel) {
    DWORD available = 0;
    if (!pipe || !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return false;
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, DWORD(std::min<size_t>(available, sizeof buffer)), &got, nullptr) || !got)
      return false;
    if (!channel) {
      outcome.output.append(buffer, got);
      if (limits.outputBytes && outcome.output.size() > 2 * limits.outputBytes) {
        outcome.outputCut += outcome.output.size() - limits.outputBytes;
        outcome.output.erase(0, outcome.output.size() - limits.outputBytes);
      }
    } else if (outcome.channel.size() + got <= limits.channelBytes) {
      outcome.channel.append(buffer, got);
    } else {
      outcome.channelCut = true;
    }
    return true;
  };
  bool ended = false;
  Clock::time_point endedAt{};
  for (;;) {
    bool got = readSome(readEnd, false);
    got = readSome(channelRead, true) || got;
    // The time is looked at each round: a process that writes without end keeps the pipe busy.
    if (!ended && SecondsSince(start) > timeoutSeconds) {
      if (job) TerminateJobObject(job, 0xDEAD);
      TerminateProcess(process.hProcess, 0xDEAD);
      WaitForSingleObject(process.hProcess, INFINITE);
      outcome.timedOut = true;
      break;
    }
    if (got) {
      if (ended && SecondsSince(endedAt) > 1) break;  // a deadline on the last read
      continue;
    }
    if (ended) break;  // ended and drained
    if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
      ended = true;  // one more round reads what it wrote last; what it started ends with it
      endedAt = Clock::now();
      if (job) TerminateJobObject(job, 0xDEAD);
    }
  }
  if (limits.outputBytes && outcome.output.size() > limits.outputBytes) {
    outcome.outputCut += outcome.output.size() - limits.outputBytes;
    outcome.output.erase(0, outcome.output.size() - limits.outputBytes);
  }
  if (!outcome.timedOut) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.exited = true;
    outcome.exitCode = int(code);
  }
  if (job) {
    TerminateJobObject(job, 0xDEAD);
    CloseHandle(job);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(readEnd);
  if (channelRead) CloseHandle(channelRead);
  outcome.seconds = SecondsSince(start);
  return outcome;
}

void LimitMemory(uint32_t) {}

void WriteResultChannel(long long channel, const std::string& bytes) {
  HANDLE pipe = reinterpret_cast<HANDLE>(static_cast<intptr_t>(channel));
  for (size_t at = 0; at < bytes.size();) {
    DWORD wrote = 0;
    if (!WriteFile(pipe, bytes.data() + at, DWORD(bytes.size() - at), &wrote, nullptr) || !wrote) return;
    at += wrote;
  }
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

namespace {

// A process below this one, as /proc tells it.
struct ProcessEntry {
  pid_t pid, parent;
  char state;
};

std::vector<ProcessEntry> AllProcesses() {
  std::vector<ProcessEntry> all;
  DIR* proc = opendir("/proc");
  if (!proc) return all;
  while (dirent* entry = readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char path[300], text[512];
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) continue;
    text[n] = '\0';
    // "pid (name) state ppid ...": the name may hold anything, so read after its last ')'.
    const char* after = std::strrchr(text, ')');
    char state = 0;
    int parent = 0;
    if (!after || std::sscanf(after + 1, " %c %d", &state, &parent) != 2) continue;
    all.push_back({pid_t(std::atoi(entry->d_name)), pid_t(parent), state});
  }
  closedir(proc);
  return all;
}

// The processes below this one that still run; the finished ones (zombies) that are this
// process's children are reaped on the way.
std::vector<pid_t> LiveDescendants() {
  std::vector<ProcessEntry> all = AllProcesses();
  std::vector<pid_t> below{getpid()}, live;
  for (size_t i = 0; i < below.size(); ++i)
    for (const ProcessEntry& p : all)
      if (p.parent == below[i] && std::find(below.begin(), below.end(), p.pid) == below.end()) {
        below.push_back(p.pid);
        if (p.state == 'Z' || p.state == 'X') {
          if (p.parent == getpid()) waitpid(p.pid, nullptr, WNOHANG);
        } else {
          live.push_back(p.pid);
        }
      }
  return live;
}

// Ends every process below this one, and the group `group`; answers how many distinct processes
// were still running. A process that forks as it is ended leaves its child to this one (the
// subreaper), so this looks again until none is left, for two seconds at most.
int EndDescendants(pid_t group) {
  std::vector<pid_t> seen;
  for (int round = 0; round < 200; ++round) {
    std::vector<pid_t> live = LiveDescendants();  // counted before the group is ended
    kill(-group, SIGKILL);
    if (live.empty()) break;
    for (pid_t pid : live) {
      if (std::find(seen.begin(), seen.end(), pid) == seen.end()) seen.push_back(pid);
      kill(pid, SIGKILL);
    }
    SleepMilliseconds(10);
  }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  return int(seen.size());
}

// Keeps the last `limit` bytes (all with 0), counting what it drops.
void AppendTail(std::string& kept, const char* bytes, size_t n, size_t limit, size_t& cut) {
  kept.append(bytes, n);
  if (limit && kept.size() > 2 * limit) {
    cut += kept.size() - limit;
    kept.erase(0, kept.size() - limit);
  }
}

// A descriptor at 10 or above, closed on exec; the low numbers are the child's to receive.
int MoveHigh(int fd) {
  int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  close(fd);
  return high;
}

}  // namespace

ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      double timeoutSeconds, const ChildLimits& limits) {
  ChildOutcome outcome;
  auto start = Clock::now();
  if (limits.endDescendants) {
    // What the child's children leave when their parents end comes to this process rather
    // than to init, so that even a process that left the child's group (setsid) is found.
    static bool subreaper = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)subreaper;
  }
  int outputEnds[2], channelEnds[2] = {-1, -1};
  if (pipe2(outputEnds, O_CLOEXEC) != 0 || (limits.resultChannel && pipe2(channelEnds, O_CLOEXEC) != 0)) {
    outcome.error = std::string("pipe failed: ") + std::strerror(errno);
    return outcome;
  }
  outputEnds[1] = MoveHigh(outputEnds[1]);
  constexpr int kChannelNumber = 3;  // the result channel's number in the child
  if (limits.resultChannel) channelEnds[1] = MoveHigh(channelEnds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outputEnds[1], STDERR_FILENO);
  if (limits.resultChannel) posix_spawn_file_actions_adddup2(&actions, channelEnds[1], kChannelNumber);
  // A group of its own: the child and what it starts are ended together.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<std::string> words = arguments;
  for (std::string& word : words)
    if (limits.resultChannel && word == "@CHANNEL") word = std::to_string(kChannelNumber);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (auto& a : words) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int failure = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(outputEnds[1]);  // the child holds its own copies; ours would keep the pipes from ending
  if (limits.resultChannel) close(channelEnds[1]);
  if (failure != 0) {
    outcome.error = program + ": " + std::strerror(failure);
    close(outputEnds[0]);
    if (limits.resultChannel) close(channelEnds[0]);
    return outcome;
  }
  outcome.started = true;
  char buffer[65536];
  bool outputOpen = true, channelOpen = limits.resultChannel;
  // Reads what is ready on the open pipes, waiting at most `milliseconds`; false when neither
  // had anything.
  auto readReady = [&](int milliseconds) {
    pollfd p[2] = {{outputOpen ? outputEnds[0] : -1, POLLIN, 0}, {channelOpen ? channelEnds[0] : -1, POLLIN, 0}};
    if (!outputOpen && !channelOpen) {
      SleepMilliseconds(milliseconds);
      return false;
    }
    if (poll(p, 2, milliseconds) <= 0) return false;
    if (p[0].revents) {
      ssize_t got = read(outputEnds[0], buffer, sizeof buffer);
      if (got > 0) AppendTail(outcome.output, buffer, size_t(got), limits.outputBytes, outcome.outputCut);
      else if (got == 0 || errno != EINTR) outputOpen = false;  // end of the output
    }
    if (p[1].revents) {
      ssize_t got = read(channelEnds[0], buffer, sizeof buffer);
      if (got > 0) {
        if (outcome.channel.size() + size_t(got) <= limits.channelBytes) outcome.channel.append(buffer, size_t(got));
        else outcome.channelCut = true;
      } else if (got == 0 || errno != EINTR) {
        channelOpen = false;
      }
    }
    return true;
  };
  int status = 0;
  rusage usage{};
  for (;;) {
    double left = timeoutSeconds - SecondsSince(start);
    if (left <= 0) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      outcome.timedOut = true;
      break;
    }
    // Whether it ended is asked each round: a process it started may keep the pipes busy.
    readReady(int(std::min(left * 1000.0, 100.0)) + 1);
    if (wait4(pid, &status, WNOHANG, &usage) == pid) break;
  }
  outcome.maxResidentKb = usage.ru_maxrss;
  // What it started ends with it; then what is left in the pipes is read, for a second at most
  // (a process that holds them and could not be ended would otherwise keep this waiting).
  if (limits.endDescendants) outcome.leftBehind = EndDescendants(pid);
  else kill(-pid, SIGKILL);
  auto drainStart = Clock::now();
  while ((outputOpen || channelOpen) && SecondsSince(drainStart) < 1.0) readReady(50);
  if (limits.outputBytes && outcome.output.size() > limits.outputBytes) {
    outcome.outputCut += outcome.output.size() - limits.outputBytes;
    outcome.output.erase(0, outcome.output.size() - limits.outputBytes);
  }
  close(outputEnds[0]);
  if (limits.resultChannel) close(channelEnds[0]);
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

namespace {

bool AtMemoryLimit() {
  // Whether a mapping of a few megabytes more is refused: the limit is what ran out.
  void* more = mmap(nullptr, 16u << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (more == MAP_FAILED) return true;
  munmap(more, 16u << 20);
  return false;
}

void EndOutOfMemory() {
  std::fprintf(stderr, "out of memory\n");
  std::fflush(stderr);
  std::_Exit(kOutOfMemoryExit);
}

// A failed allocation at the limit ends the check; one that asked for more than is left (a
// size that is wrong, say) is the caller's bad_alloc as anywhere else.
void OnNewFailure() {
  if (AtMemoryLimit()) EndOutOfMemory();
  std::set_new_handler(nullptr);
  struct Restore {
    ~Restore() { std::set_new_handler(&OnNewFailure); }
  } restore;
  throw std::bad_alloc();
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator reports a refused mapping and dies without a new handler.
void OnSanitizerDeath() {
  if (AtMemoryLimit()) EndOutOfMemory();
}
#endif

}  // namespace

}  // namespace propwin::validate

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_set_death_callback(void (*callback)(void));
#endif

namespace propwin::validate {

void LimitMemory(uint32_t megabytes) {
  if (!megabytes) return;
  // The limit is on address space, counted from what the process has now: its libraries (and,
  // under the address sanitizer, its shadow reservations) are not the check's to pay for.
  unsigned long long sizeKb = 0;
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "VmSize: %llu kB", &sizeKb) == 1) break;
    std::fclose(status);
  }
  rlim_t limit = rlim_t(sizeKb) * 1024 + rlim_t(megabytes) * (1u << 20);
  rlimit memory{limit, limit};
  setrlimit(RLIMIT_AS, &memory);
  std::set_new_handler(&OnNewFailure);
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_set_death_callback(&OnSanitizerDeath);
#endif
}

void WriteResultChannel(long long channel, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    ssize_t wrote = write(int(channel), bytes.data() + at, bytes.size() - at);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    at += size_t(wrote);
  }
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

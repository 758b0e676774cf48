#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/support/child_process.hpp"

namespace test_support {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " failed, error " + std::to_string(GetLastError()));
}

SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

void close(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

struct stream_ends {
  HANDLE child = nullptr;   // inherited by the child; null for closed
  HANDLE parent = nullptr;  // read by the parent; null when nothing is captured
};

// A pipe whose read end stays with the parent.
stream_ends open_pipe() {
  stream_ends ends;
  if (!CreatePipe(&ends.parent, &ends.child, &inheritable, 0)) fail("CreatePipe");
  SetHandleInformation(ends.parent, HANDLE_FLAG_INHERIT, 0);
  return ends;
}

// The host's /dev/full, which Wine opens through its path under the unix
// root; Windows itself has no such device.
HANDLE open_full_device() {
  return CreateFileW(L"\\\\?\\unix\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inheritable, OPEN_EXISTING, 0, nullptr);
}

stream_ends open_sink(sink kind, HANDLE shared_file) {
  switch (kind) {
    case sink::pipe:
      return open_pipe();
    case sink::shared_file: {
      HANDLE copy = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), shared_file, GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS)) {
        fail("DuplicateHandle");
      }
      return {copy, nullptr};
    }
    case sink::full_device: {
      HANDLE full = open_full_device();
      if (full == INVALID_HANDLE_VALUE) fail("CreateFile of /dev/full");
      return {full, nullptr};
    }
    case sink::closed:
      return {};
    case sink::broken_pipe: {
      stream_ends ends = open_pipe();
      close(ends.parent);
      return ends;
    }
    case sink::packets:
      break;
  }
  throw std::runtime_error("no such sink on Windows");
}

// A file that goes away with its last handle, inherited by the child.
HANDLE temporary_file() {
  wchar_t directory[MAX_PATH];
  wchar_t name[MAX_PATH];
  if (GetTempPathW(MAX_PATH, directory) == 0 || GetTempFileNameW(directory, L"chs", 0, name) == 0) {
    fail("GetTempFileName");
  }
  HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                            CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) fail("CreateFile of a temporary file");
  return file;
}

// The child's standard input, written in full before the child starts, so
// that a child that ends without reading it cannot make the write fail.
HANDLE input_file(const std::string& input) {
  HANDLE file = temporary_file();
  DWORD written = 0;
  if (!input.empty() &&
      (!WriteFile(file, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
       written != input.size())) {
    fail("WriteFile of the input");
  }
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  return file;
}

std::string read_all(HANDLE handle) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0)
    text.append(buffer, got);
  return text;
}

// One argument as the C library's start-up code splits the command line:
// in quotes, with the backslashes before a quote, and the quote, escaped.
void append_argument(std::wstring& line, const std::string& argument) {
  line += L" \"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

// The program's path as CMake names it, with the separators of Windows. An
// absolute path of the build machine lies on the current drive under Wine,
// whose drive Z: is the root that the tests run from.
std::wstring windows_path(const std::string& program) {
  std::wstring path;
  for (const char c : program)
    path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
  return path;
}

// An exit code of error severity is the status of an exception that ended
// the process.
bool is_exception_status(DWORD code) { return (code & 0xC0000000u) == 0xC0000000u; }

}  // namespace

bool linux_controls_available() noexcept { return false; }

bool sink_available(sink kind) noexcept {
  switch (kind) {
    case sink::packets:
      return false;
    case sink::full_device: {
      HANDLE full = open_full_device();
      const bool available = full != INVALID_HANDLE_VALUE;
      close(full);
      return available;
    }
    default:
      return true;
  }
}

child_result run_child(const std::string& program, const child_options& options) {
  if (options.unlimited_stack || options.fixed_initial_stack || !options.limits.empty() ||
      !options.ignored_signals.empty() || !options.blocked_signals.empty() ||
      !options.pending_signals.empty() || options.cpu_limit_reached_before_exec ||
      !options.environment.empty() || options.stall_err_after != 0 ||
      options.drain_err_after_ms != 0 || options.signal_when_ready != 0 ||
      !options.refused_system_calls.empty() || !options.trapped_system_calls.empty() ||
      options.err_write_number != 0 || options.one_byte_err_writes_trapped) {
    throw std::runtime_error("resource limits, signals and the stalled pipe are Linux only");
  }
  HANDLE shared_file = nullptr;
  if (options.out == sink::shared_file || options.err == sink::shared_file) {
    // The child gets duplicates; this handle stays the parent's.
    shared_file = temporary_file();
    SetHandleInformation(shared_file, HANDLE_FLAG_INHERIT, 0);
  }
  stream_ends out = open_sink(options.out, shared_file);
  stream_ends err = open_sink(options.err, shared_file);
  stream_ends input{input_file(options.input), nullptr};

  const std::wstring path = windows_path(program);
  std::wstring command_line = L"\"" + path + L"\"";
  for (const std::string& argument : options.arguments) append_argument(command_line, argument);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.child;
  startup.hStdOutput = out.child;
  startup.hStdError = err.child;
  PROCESS_INFORMATION process{};
  // Under load Wine now and then fails to start a valid program, with
  // ERROR_INTERNAL_ERROR, which Windows gives for no such program: it is
  // tried a few more times.
  BOOL started = FALSE;
  DWORD start_error = ERROR_SUCCESS;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    started = CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &process);
    start_error = GetLastError();
    if (started || start_error != ERROR_INTERNAL_ERROR) break;
    Sleep(static_cast<DWORD>(50 * attempt));
  }
  for (HANDLE* handle : {&out.child, &err.child, &input.child}) close(*handle);
  if (!started) {
    for (HANDLE* handle : {&out.parent, &err.parent, &input.parent, &shared_file}) close(*handle);
    SetLastError(start_error);
    fail("CreateProcess");
  }
  CloseHandle(process.hThread);

  // Each pipe is read by a thread of its own, so that neither can fill up.
  child_result result;
  std::thread out_reader;
  std::thread err_reader;
  if (out.parent != nullptr) out_reader = std::thread([&] { result.out = read_all(out.parent); });
  if (err.parent != nullptr) err_reader = std::thread([&] { result.err = read_all(err.parent); });
  // Ends the child at the deadline; its pipes then end too.
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_seconds) * 1000) !=
      WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  for (std::thread* reader : {&out_reader, &err_reader}) {
    if (reader->joinable()) reader->join();
  }
  close(out.parent);
  close(err.parent);

  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  result.exited = !result.timed_out && !is_exception_status(code);
  result.exit_code = result.exited ? static_cast<int>(code) : -1;
  result.signal = is_exception_status(code) ? static_cast<int>(code) : 0;
  if (shared_file != nullptr) {
    SetFilePointer(shared_file, 0, nullptr, FILE_BEGIN);
    result.out = read_all(shared_file);
    close(shared_file);
  }
  return result;
}

}  // namespace test_support

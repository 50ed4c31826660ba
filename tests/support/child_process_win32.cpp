// The child-process helper over CreateProcessW. The child gets a console
// process group of its own, so a Ctrl+Break reaches it alone.
#include <signal.h>
#include <windows.h>

#include "tests/support/child_process.h"

namespace {
std::wstring wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), nullptr, 0);
  std::wstring out((size_t)n, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), out.data(), n);
  return out;
}

// One argument as the C runtime's parser reads it back: quoted when needed,
// backslashes doubled only before a quote.
void append_quoted(std::wstring* line, const std::wstring& arg) {
  if (!line->empty()) line->push_back(L' ');
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line->append(arg);
    return;
  }
  line->push_back(L'"');
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line->append(backslashes * 2 + 1, L'\\');
    else line->append(backslashes, L'\\');
    backslashes = 0;
    line->push_back(c);
  }
  line->append(backslashes * 2, L'\\');
  line->push_back(L'"');
}

HANDLE open_inheritable(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool same_name(const wchar_t* entry, const std::wstring& name) {
  return _wcsnicmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == L'=';
}
}  // namespace

ChildProcess::~ChildProcess() {
  if (process_) {
    TerminateProcess((HANDLE)process_, 1);
    WaitForSingleObject((HANDLE)process_, 10000);
    CloseHandle((HANDLE)process_);
  }
  remove_files();
}

bool ChildProcess::start(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options) {
  if (process_ || !prepare_files()) return false;
  std::wstring line;
  append_quoted(&line, wide(exe));
  for (const std::string& a : args) append_quoted(&line, wide(a));

  // The parent's environment less the names the options set, then those
  // (names compare without case on Windows).
  std::wstring block;
  wchar_t* env = GetEnvironmentStringsW();
  for (const wchar_t* e = env; e && *e; e += wcslen(e) + 1) {
    bool replaced = false;
    for (const auto& kv : options.env) replaced = replaced || same_name(e, wide(kv.first));
    if (!replaced) block.append(e).push_back(L'\0');
  }
  if (env) FreeEnvironmentStringsW(env);
  for (const auto& kv : options.env)
    if (!kv.second.empty()) block.append(wide(kv.first + "=" + kv.second)).push_back(L'\0');
  block.push_back(L'\0');

  HANDLE in = open_inheritable(in_path_, false);
  HANDLE out = open_inheritable(out_path_, true);
  HANDLE err = open_inheritable(err_path_, true);
  bool ok = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE;
  PROCESS_INFORMATION pi = {};
  if (ok) {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring cwd = wide(options.cwd);
    ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, block.data(),
                        cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
  }
  DWORD code = ok ? 0 : GetLastError();
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (!ok) {
    start_error_ = "CreateProcessW " + exe + ": win32 error " + std::to_string(code);
    return false;
  }
  CloseHandle(pi.hThread);
  process_ = (intptr_t)pi.hProcess;
  pid_ = pi.dwProcessId;
  return true;
}

std::string ChildProcess::text_of(std::string raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i)
    if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) text.push_back(raw[i]);
  return text;
}

bool ChildProcess::send(int sig) const {
  if (!process_ || (sig != SIGINT && sig != SIGTERM && sig != SIGBREAK)) return false;
  return GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, (DWORD)pid_) != 0;
}

void ChildProcess::kill() const {
  if (process_) TerminateProcess((HANDLE)process_, kKilledExitCode);
}

ChildExit ChildProcess::wait(double seconds) {
  ChildExit result;
  if (!process_) return result;
  DWORD ms = seconds <= 0 ? 0 : seconds > 4e6 ? INFINITE : (DWORD)(seconds * 1000.0);
  if (WaitForSingleObject((HANDLE)process_, ms) != WAIT_OBJECT_0) return result;
  DWORD code = 0;
  if (GetExitCodeProcess((HANDLE)process_, &code)) {
    result.exited = true;
    result.code = (int)code;
    result.killed = code == kKilledExitCode;
  }
  CloseHandle((HANDLE)process_);
  process_ = 0;
  pid_ = 0;
  return result;
}

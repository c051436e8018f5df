// dravo-invoke.exe under Wine: the command registry joined with the Windows file and search
// commands, arguments taken from the wide command line (names no code page spells), and stdin
// and stdout carrying bytes untranslated.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/json.hpp"
#include "commands/fs_files.hpp"
#include "platform/win/paths.hpp"
#include "windows/win_test_support.hpp"

namespace dravo {
namespace {

using test::WinTempDir;

struct Invoked {
  DWORD code = 0xFFFFFFFF;
  std::string out;
};

std::wstring invoke_path() {
  wchar_t self[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"dravo-invoke.exe";
}

// One argument quoted as CommandLineToArgvW reads it back: backslashes are literal except
// before a quote, where they are doubled.
std::wstring quote_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

Invoked invoke(const std::vector<std::string>& args, const std::string& input = "") {
  std::wstring line = quote_argument(invoke_path());
  for (const std::string& a : args) line += L" " + quote_argument(*win::widen(a));
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  ::CreatePipe(&in_read, &in_write, &inherit, 0);
  ::CreatePipe(&out_read, &out_write, &inherit, 0);
  ::SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi{};
  Invoked run;
  const BOOL started =
      ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi);
  ::CloseHandle(in_read);
  ::CloseHandle(out_write);
  if (started) {
    DWORD written = 0;
    if (!input.empty()) ::WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    ::CloseHandle(in_write);
    char buf[4096];
    DWORD got = 0;
    while (::ReadFile(out_read, buf, sizeof buf, &got, nullptr) && got > 0) run.out.append(buf, got);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    ::GetExitCodeProcess(pi.hProcess, &run.code);
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
  } else {
    ADD_FAILURE() << "cannot start dravo-invoke.exe: " << win::error_text(::GetLastError());
    ::CloseHandle(in_write);
  }
  ::CloseHandle(out_read);
  return run;
}

std::string path_arg(const std::string& key, const std::string& path) {
  return "{\"" + key + "\":" + json::quote(path) + "}";
}

TEST(WinInvoke, NamesOutsideTheCodePageAndBytesAsWritten) {
  WinTempDir v;
  const std::string note = v / "\xE6\x97\xA5\xE6\x9C\xAC \xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1.md";
  const std::string text = "# T\xC3\xADtulo\r\nline \x1A two\r\n";  // CRLF and a Ctrl-Z stay as they are
  Invoked write = invoke({"write_file", "-"}, "{\"path\":" + json::quote(note) + ",\"content\":" + json::quote(text) + "}");
  EXPECT_EQ(write.code, 0u) << write.out;
  EXPECT_EQ(write.out, "null\n");
  EXPECT_EQ(test::read_raw(note), text);

  Invoked read = invoke({"read_file", path_arg("path", note)});
  EXPECT_EQ(read.code, 0u) << read.out;
  EXPECT_EQ(read.out, json::quote(text) + "\n");

  Invoked search = invoke({"search_vault", "{\"vaultPath\":" + json::quote(v.path()) +
                                           ",\"query\":\"T\xC3\x8DTULO\",\"caseSensitive\":false}"});
  EXPECT_EQ(search.code, 0u) << search.out;
  EXPECT_NE(search.out.find(json::quote(note)), std::string::npos) << search.out;
}

TEST(WinInvoke, EveryCommandIsRegisteredAndFailuresKeepTheirExitCodes) {
  WinTempDir v;
  ASSERT_TRUE(fs::write_file(v / "refs\\a.bib", "@misc{a,}"));
  ASSERT_TRUE(fs::write_file(v / "n.md", "x"));
  struct Case {
    std::vector<std::string> args;
    DWORD code;
    std::string out;  // the whole answer, or "" to check only the code
  };
  const Case cases[] = {
      {{"find_bib_files", path_arg("vaultPath", v.path())}, 0, "[" + json::quote(v / "refs\\a.bib") + "]\n"},
      {{"list_subdirs", path_arg("path", v.path())}, 0,
       "[[\"refs\"," + json::quote(v / "refs") + "]]\n"},
      {{"read_file", path_arg("path", v / "missing.md")}, 1, ""},
      {{"create_file", path_arg("path", v / "CON.md")}, 1, ""},
      {{"no_such_command"}, 2, ""},
      {{"read_file", "{\"path\":"}, 2, ""},
      {{}, 2, ""},
  };
  for (const Case& c : cases) {
    Invoked run = invoke(c.args);
    const std::string what = c.args.empty() ? "(no arguments)" : c.args.front();
    EXPECT_EQ(run.code, c.code) << what << ": " << run.out;
    if (!c.out.empty()) {
      EXPECT_EQ(run.out, c.out) << what;
    }
    EXPECT_FALSE(run.out.empty()) << what;
  }
  EXPECT_EQ(test::names_in(v.path()).size(), 2u);  // refs and n.md: nothing was made
}

}  // namespace
}  // namespace dravo

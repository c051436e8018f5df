#include "platform/win/paths.hpp"

#include <algorithm>
#include <array>

namespace dravo::win {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_device_name(std::string_view name) {
  // The device is named by the part before the first dot, trailing spaces ignored: "CON.md"
  // and "nul .txt" open the device, not a file.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string up;
  for (char c : base) up.push_back(upper_ascii(c));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::ranges::find(kPlain, up) != kPlain.end()) return true;
  if (up.size() < 4 || (!up.starts_with("COM") && !up.starts_with("LPT"))) return false;
  std::string_view digit = std::string_view(up).substr(3);
  // The superscript digits count as digits here too.
  return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xC2\xB9" ||
         digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

std::optional<std::wstring> widen(std::string_view text) {
  if (text.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> system_path(std::string_view utf8_path) {
  auto wide = widen(utf8_path);
  if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
  std::ranges::replace(*wide, L'/', L'\\');
  if (wide->starts_with(kLongPrefix)) return wide;
  DWORD need = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
  if (need == 0) return std::nullopt;
  std::wstring full(need, L'\0');
  DWORD got = ::GetFullPathNameW(wide->c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return std::nullopt;
  full.resize(got);
  // A device name anywhere in the last component makes the path the device itself
  // ("C:\v\CON.md" is "\\.\CON"): never a file the commands may open.
  if (full.starts_with(kDevicePrefix)) return std::nullopt;
  if (full.starts_with(L"\\\\")) return std::wstring(kUncPrefix) + full.substr(2);
  return std::wstring(kLongPrefix) + full;
}

std::string_view last_name(std::string_view path) {
  auto sep = path.find_last_of("/\\");
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::optional<std::string> reserved_name_reason(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::string quoted = "'" + std::string(name) + "'";
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) {
      return quoted + " holds a character that Windows does not allow in a file name (< > : \" | ? * or a control character)";
    }
  }
  if (name.back() == '.' || name.back() == ' ') {
    return quoted + " ends in a dot or a space, which Windows drops from file names";
  }
  if (is_device_name(name)) {
    return quoted + " is a device name that Windows reserves (CON, PRN, AUX, NUL, COM0-9, LPT0-9), also with an extension";
  }
  return std::nullopt;
}

bool is_within(std::wstring_view folder, std::wstring_view path) {
  while (folder.size() > 1 && folder.back() == L'\\') folder.remove_suffix(1);
  if (folder.empty() || path.size() < folder.size()) return false;
  if (::CompareStringOrdinal(folder.data(), static_cast<int>(folder.size()), path.data(),
                             static_cast<int>(folder.size()), TRUE) != CSTR_EQUAL) {
    return false;
  }
  return path.size() == folder.size() || path[folder.size()] == L'\\';
}

DWORD reparse_tag_of(const std::wstring& system_path) {
  WIN32_FIND_DATAW found{};
  HANDLE find = ::FindFirstFileExW(system_path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return 0;
  ::FindClose(find);
  // dwReserved0 holds the reparse tag when the entry is a reparse point.
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = narrow(std::wstring_view(buffer, n));
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "Windows error " + std::to_string(code);
  return text;
}

}  // namespace dravo::win

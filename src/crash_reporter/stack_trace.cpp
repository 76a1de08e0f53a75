#include "crash_reporter/stack_trace.h"

#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace scrivane::crash {
namespace {

constexpr int kMaxFrames = 64;

struct DwflDeleter {
  void operator()(Dwfl* dwfl) const { dwfl_end(dwfl); }
};
using DwflHandle = std::unique_ptr<Dwfl, DwflDeleter>;

struct MallocDeleter {
  void operator()(char* text) const { std::free(text); }
};

// Symbol and line lookup for this process's own modules, from their symbol
// tables (which name file-local functions too) and DWARF line tables.
DwflHandle open_own_process() {
  static const Dwfl_Callbacks callbacks = {
      .find_elf = dwfl_linux_proc_find_elf,
      .find_debuginfo = dwfl_standard_find_debuginfo,
      .section_address = nullptr,
      .debuginfo_path = nullptr,
  };
  DwflHandle dwfl(dwfl_begin(&callbacks));
  if (!dwfl) return nullptr;
  if (dwfl_linux_proc_report(dwfl.get(), getpid()) != 0) return nullptr;
  if (dwfl_report_end(dwfl.get(), nullptr, nullptr) != 0) return nullptr;
  return dwfl;
}

std::string demangle(const char* symbol) {
  int status = 0;
  std::unique_ptr<char, MallocDeleter> plain(abi::__cxa_demangle(symbol, nullptr, nullptr, &status));
  return status == 0 && plain ? std::string(plain.get()) : std::string(symbol);
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Length of an operator name starting at `at` ("operator()", "operator<<",
// "operator->"), whose brackets are not groups; 0 when none starts there.
size_t operator_name_length(std::string_view text, size_t at) {
  constexpr std::string_view kKeyword = "operator";
  if (text.substr(at, kKeyword.size()) != kKeyword) return 0;
  if (at > 0 && is_identifier_char(text[at - 1])) return 0;
  size_t end = at + kKeyword.size();
  if (text.substr(end, 2) == "()") return end + 2 - at;
  while (end < text.size() && std::strchr("<>=!-+*/%^&|~,[]", text[end]) != nullptr && text[end] != '\0') ++end;
  return end - at;
}

// Index just past the group opened at `at`, or npos when it never closes.
size_t group_end(std::string_view text, size_t at) {
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (size_t skip = operator_name_length(text, i)) {
      i += skip - 1;
      continue;
    }
    const char c = text[i];
    if (c == '(' || c == '<') ++depth;
    if (c == ')' || c == '>') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// Drops what follows the parameter list: cv and reference qualifiers, and
// the " [clone .cold]" marks of functions the optimizer split or specialised.
void drop_trailing_qualifiers(std::string& name) {
  for (bool dropped = true; dropped;) {
    dropped = false;
    if (name.ends_with(']')) {
      if (const size_t clone = name.rfind(" [clone "); clone != std::string::npos) {
        name.resize(clone);
        dropped = true;
      }
    }
    for (std::string_view suffix : {" const", " volatile", " &&", " &", " noexcept"}) {
      if (name.ends_with(suffix)) {
        name.resize(name.size() - suffix.size());
        dropped = true;
      }
    }
  }
}

std::string module_base_name(Dwfl_Module* module) {
  const char* name = dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (name == nullptr) return {};
  const char* slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

struct Frame {
  std::string function;  // shortened name, or empty
  std::string module;
  uintptr_t address = 0;
  SourcePosition position;
};

Frame describe(Dwfl* dwfl, uintptr_t address, bool is_return_address) {
  Frame frame;
  frame.address = address;
  if (dwfl == nullptr) return frame;
  // A return address points after the call; look up the call itself.
  const Dwarf_Addr lookup = is_return_address && address > 0 ? address - 1 : address;
  Dwfl_Module* module = dwfl_addrmodule(dwfl, lookup);
  if (module == nullptr) return frame;
  frame.module = module_base_name(module);
  if (const char* symbol = dwfl_module_addrname(module, lookup))
    frame.function = shorten_function_name(demangle(symbol));
  if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
    int line_number = 0, column = 0;
    if (const char* file = dwfl_lineinfo(line, nullptr, &line_number, &column, nullptr, nullptr)) {
      frame.position = {file, line_number, column};
    }
  }
  return frame;
}

// The C library's signal return trampoline, which the kernel makes a signal
// handler return into. Its symbol is often stripped, so it is known by its
// two instructions (rt_sigreturn).
bool is_signal_trampoline(uintptr_t address) {
#if defined(__x86_64__)
  static constexpr unsigned char kCode[] = {0x48, 0xc7, 0xc0, 0x0f, 0x00, 0x00, 0x00, 0x0f, 0x05};
#elif defined(__aarch64__)
  static constexpr unsigned char kCode[] = {0x68, 0x11, 0x80, 0xd2, 0x01, 0x00, 0x00, 0xd4};
#else
  static constexpr unsigned char kCode[] = {0x00};
  return false;
#endif
  return address != 0 && std::memcmp(reinterpret_cast<const void*>(address), kCode, sizeof kCode) == 0;
}

bool belongs_to_crash_capture(const Frame& frame) {
  return frame.function.starts_with("scrivane::crash::");
}

bool is_signal_return(const Frame& frame) {
  return frame.function == "__restore_rt" || (frame.function.empty() && is_signal_trampoline(frame.address));
}

// The number of frames at the top that show the capture rather than the
// failure: the unwinder (or a sanitizer's wrapper of it), the capture's own
// functions, then either the signal return trampoline (the frames below it
// are the failure's, whoever's they are) or, when asked, the library code
// that called into the capture (a std::function of the boundary).
size_t capture_frame_count(const std::vector<Frame>& frames, bool skip_library_callers) {
  constexpr size_t kUnwinderFrames = 3;
  size_t i = 0;
  while (i < frames.size() && i < kUnwinderFrames && !belongs_to_crash_capture(frames[i])) ++i;
  if (i == frames.size() || !belongs_to_crash_capture(frames[i])) return 0;
  while (i < frames.size() && belongs_to_crash_capture(frames[i])) ++i;
  if (i < frames.size() && is_signal_return(frames[i])) return i + 1;
  if (skip_library_callers) {
    while (i < frames.size() && frames[i].function.find("std::") != std::string::npos &&
           !frames[i].function.starts_with("scrivane::"))
      ++i;
  }
  return i;
}

// The frames at the top that show the throw hook rather than the throw: the
// unwinder (or a sanitizer's wrapper of it) and the hook itself.
size_t throw_hook_frame_count(const std::vector<Frame>& frames) {
  constexpr size_t kHookFrames = 6;
  for (size_t i = 0; i < frames.size() && i < kHookFrames; ++i)
    if (frames[i].function == "__cxa_throw") return i + 1;
  return 0;
}

bool is_system_header(const std::string& file) {
  return file.starts_with("/usr/");
}

std::string render(const std::vector<Frame>& frames) {
  std::string text;
  std::array<char, 64> number{};
  for (size_t i = 0; i < frames.size(); ++i) {
    const Frame& frame = frames[i];
    std::snprintf(number.data(), number.size(), "%4zu: ", i);
    text += number.data();
    if (!frame.function.empty()) {
      text += frame.function;
    } else {
      std::snprintf(number.data(), number.size(), "0x%016zx", static_cast<size_t>(frame.address));
      text += number.data();
      if (!frame.module.empty()) text += " in " + frame.module;
    }
    text += '\n';
    if (!frame.position.file.empty()) {
      text += "             at ";
      text += frame.position.file;
      text += ':';
      text += std::to_string(frame.position.line);
      if (frame.position.column > 0) {
        text += ':';
        text += std::to_string(frame.position.column);
      }
      text += '\n';
    }
  }
  return text;
}

StackTrace stack_trace_of(const std::vector<Frame>& frames) {
  StackTrace trace;
  trace.text = render(frames);
  for (const Frame& frame : frames) {
    if (frame.position.file.empty()) continue;
    if (trace.first_known_position.file.empty()) trace.first_known_position = frame.position;
    if (!is_system_header(frame.position.file)) {
      trace.first_own_position = frame.position;
      break;
    }
  }
  if (trace.first_own_position.file.empty()) trace.first_own_position = trace.first_known_position;
  return trace;
}

}  // namespace

std::string shorten_function_name(std::string_view demangled) {
  std::string out;
  for (size_t i = 0; i < demangled.size();) {
    if (size_t skip = operator_name_length(demangled, i)) {
      out.append(demangled.substr(i, skip));
      i += skip;
      continue;
    }
    const char c = demangled[i];
    if (c == '(' && demangled.substr(i).starts_with("(anonymous namespace)")) {
      out.append("(anonymous namespace)");
      i += std::strlen("(anonymous namespace)");
      continue;
    }
    if (c == '(' || c == '<') {
      const size_t end = group_end(demangled, i);
      if (end == std::string_view::npos) {
        out.append(demangled.substr(i));
        break;
      }
      out.append(end == i + 2 ? demangled.substr(i, 2) : (c == '(' ? "(...)" : "<...>"));
      i = end;
      continue;
    }
    out += c;
    ++i;
  }
  drop_trailing_qualifiers(out);
  return out;
}

StackTrace capture_stack_trace(CallerFrames callers) {
  std::array<void*, kMaxFrames> addresses{};
  const int count = backtrace(addresses.data(), kMaxFrames);
  DwflHandle dwfl = open_own_process();

  std::vector<Frame> frames;
  for (int i = 0; i < count; ++i)
    frames.push_back(describe(dwfl.get(), reinterpret_cast<uintptr_t>(addresses[i]), i > 0));
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(capture_frame_count(
                                                    frames, callers == CallerFrames::SkipLibraryCallers)));
  return stack_trace_of(frames);
}

StackTrace describe_throw_stack(const ThrowStack& stack) {
  DwflHandle dwfl = open_own_process();
  std::vector<Frame> frames;
  for (size_t i = 0; i < stack.count && i < stack.addresses.size(); ++i)
    frames.push_back(describe(dwfl.get(), reinterpret_cast<uintptr_t>(stack.addresses[i]), true));
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(throw_hook_frame_count(frames)));
  return stack_trace_of(frames);
}

void prepare_stack_capture() {
  // The first backtrace() loads the unwinder library; do that before any
  // failure, when loading cannot deadlock on a lock the failure holds.
  std::array<void*, 2> warm_up{};
  (void)backtrace(warm_up.data(), static_cast<int>(warm_up.size()));
}

}  // namespace scrivane::crash

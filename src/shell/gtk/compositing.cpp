/*
 * Decides whether compositing is turned off, from a setting and the name of the OpenGL renderer. A
 * forced setting wins; otherwise the name is searched for known software renderers.
 */
#include "shell/gtk/compositing.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace scrivane::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, hence the unsigned char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  const std::string name = lower(renderer);
  for (const char* software : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer"})
    if (name.find(software) != std::string::npos) return true;
  return false;
}

Compositing compositing_choice(const char* setting) {
  // The match is exact: "ON" or an empty string follows the renderer, as null does.
  if (setting != nullptr && std::strcmp(setting, "on") == 0) return Compositing::On;
  if (setting != nullptr && std::strcmp(setting, "off") == 0) return Compositing::Off;
  return Compositing::FollowRenderer;
}

bool compositing_off(Compositing choice, const std::optional<std::string>& renderer) {
  if (choice != Compositing::FollowRenderer) return choice == Compositing::Off;
  return renderer.has_value() && is_software_renderer(*renderer);
}

}  // namespace scrivane::shell

// Which OpenGL the machine's web view would composite with, asked of the
// default EGL device the way the compositor would reach it.
#pragma once

#include <optional>
#include <string>

namespace scrivane::shell {

// GL_RENDERER of an OpenGL ES context on the default EGL device (made and
// dropped at once, drawing nothing), or nullopt when none can be made.
std::optional<std::string> gl_renderer_name();

}  // namespace scrivane::shell

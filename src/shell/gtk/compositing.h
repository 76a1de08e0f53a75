// Whether the window composites its page. On a desk without a graphics card
// the OpenGL under WebKit's threaded compositor is Mesa's software
// rasteriser, which costs more of the processor than painting the page on
// its own thread; there the window paints without it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scrivane::shell {

// True for the renderers that rasterise on the processor: Mesa's llvmpipe
// and softpipe, Google's SwiftShader, and the generic "Software Rasterizer".
bool is_software_renderer(std::string_view renderer);

// What decides compositing: "on" and "off" force it, for comparing the two
// paths in one benchmark run; anything else (unset) follows the renderer.
enum class Compositing { FollowRenderer, On, Off };
Compositing compositing_choice(const char* setting);

// Off when asked, or when following a renderer that is software. A machine
// where no OpenGL context can be made at all keeps WebKit's own default.
bool compositing_off(Compositing choice, const std::optional<std::string>& renderer);

}  // namespace scrivane::shell

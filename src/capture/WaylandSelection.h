#pragma once
// The primary selection of a Wayland desktop, read as a clipboard manager reads it:
// through the wlroots data-control protocol (zwlr_data_control_manager_v1, version 2 for
// the primary selection), which sway, Hyprland, KDE and other compositors offer to
// clients that do not have the keyboard focus. Nothing of the program.

#include <cstddef>
#include <optional>
#include <string>

namespace quillon::capture {

// The primary selection as UTF-8 text (empty when nothing is selected or the owner
// offers no text), from the compositor $WAYLAND_DISPLAY names. nullopt when there is no
// Wayland display or it offers no data-control of version 2. Waits at most TimeoutMs
// for the compositor and the selection's owner; at most MaxBytes are read.
std::optional<std::string> ReadWaylandPrimary(int TimeoutMs,
                                              std::size_t MaxBytes = std::size_t{256} * 1024);

}  // namespace quillon::capture

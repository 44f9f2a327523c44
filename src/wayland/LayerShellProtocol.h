#pragma once

// The generated client code of wlr-layer-shell and xdg-shell. The layer-shell header
// names a C argument "namespace", which C++ reserves.

#define namespace Namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"  // IWYU pragma: export
#undef namespace
#include "xdg-shell-client-protocol.h"  // IWYU pragma: export

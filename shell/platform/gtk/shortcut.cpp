/*
 * Registers a global key on X11 through keybinder. init sets keybinder up only on an X11 display;
 * register_press grabs the accelerator and stores the callback that the static trampoline calls;
 * the destructor releases the key. On any other display register_press returns an error message
 * and grabs nothing.
 */
#include "shortcut.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <keybinder.h>

// Xlib defines Status as a macro; ours is platform::Status.
#undef Status

namespace korvel::gtk {
namespace {

bool x11_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

}  // namespace

void GlobalShortcut::init() {
  if (x11_display()) keybinder_init();
}

GlobalShortcut::~GlobalShortcut() {
  if (!accelerator_.empty()) keybinder_unbind_all(accelerator_.c_str());
}

platform::Status GlobalShortcut::register_press(const std::string& accelerator,
                                                std::function<void()> on_press) {
  if (!x11_display() || !keybinder_supported()) {
    return std::string("global shortcuts need an X11 display (this session has none)");
  }
  on_press_ = std::move(on_press);
  // keybinder grabs the key and calls back on the press only.
  const bool ok = keybinder_bind(
      accelerator.c_str(),
      [](const char*, void* self) {
        auto* shortcut = static_cast<GlobalShortcut*>(self);
        // Guards against an empty callback, since the grab forwards every press here.
        if (shortcut->on_press_) shortcut->on_press_();
      },
      this);
  if (!ok) return "the key " + accelerator + " could not be grabbed (held by another program?)";
  // Recorded only after a successful grab, so the destructor unbinds only a key that was actually
  // bound.
  accelerator_ = accelerator;
  return std::nullopt;
}

}  // namespace korvel::gtk

/*
 * Chooses among the display's modes and switches between a window and full screen, together with
 * the screen buffer the stage draws into. The constructor lists the usable modes once, opening the
 * display briefly, then enters window mode. SetModeIndex is the one entry for switching: it
 * releases the display when the kind of screen changes, rebuilds the buffer at a depth matched to
 * the display, and falls back to the window when full screen cannot be had. Present copies clipped
 * rectangles of the buffer to the display.
 */
#include "shell/screen_manager.h"

#include "common/error.h"

namespace opal {

namespace {

// "DirectDrawを初期化できません"
constexpr const char* kDisplayInitFailed =
    "DirectDraw\x82\xF0\x8F\x89\x8A\xFA\x89\xBB\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";

bool Is555(const TDisplayFormat& f) { return f.RedMask == 0x7C00 && f.GreenMask == 0x03E0 && f.BlueMask == 0x001F; }

bool IsWanted(const DisplayMode& m, int32_t w, int32_t h) {
  return static_cast<int64_t>(m.Width) == w && static_cast<int64_t>(m.Height) == h;
}

}  // namespace

int32_t ChooseMode(const std::vector<DisplayMode>& modes, int32_t want_width, int32_t want_height,
                   int32_t preferred_bits) {
  int32_t chosen = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(modes.size()); ++i) {
    const DisplayMode& m = modes[static_cast<size_t>(i)];
    bool take;
    if (chosen < 0) {
      take = true;
    } else {
      const DisplayMode& c = modes[static_cast<size_t>(chosen)];
      const auto bits = static_cast<uint32_t>(preferred_bits);
      // After the first mode, a candidate must have the wanted size; it wins over a chosen mode
      // lacking it, then by the preferred bit count, then by a lower refresh rate. Example: want
      // 640x480 at 32 bits with [800x600x16@60, 640x480x32@75, 640x480x32@60]: 0 is taken first, 1
      // by size, 2 by refresh rate, result 2.
      if (!IsWanted(m, want_width, want_height)) {
        take = false;
      } else if (!IsWanted(c, want_width, want_height)) {
        take = true;
      } else if (m.BitCount != bits) {
        take = false;
      } else if (c.BitCount != bits) {
        take = true;
      } else {
        take = m.RefreshRate < c.RefreshRate;
      }
    }
    if (take) chosen = i;
  }
  return chosen;
}

TScreenManager::TScreenManager(Display& display, int32_t width, int32_t height, int32_t full_screen_width,
                               int32_t full_screen_height, TFullScreenKind kind)
    : Width(width), Height(height), FullScreenWidth(full_screen_width), FullScreenHeight(full_screen_height),
      Kind(kind), Display_(display) {
  ListModes();
  // ModeIndex must differ from -1 here, or SetModeIndex(-1) would return without making the
  // window's buffer.
  ModeIndex = -2;
  SetModeIndex(-1);
}

TScreenManager::~TScreenManager() { FreeDX(); }

void TScreenManager::ListModes() {
  ChosenModeIndex = -1;
  // These defaults stand when no display exists: no modes and 24 preferred bits.
  PreferredBitCount = 24;
  if (!Display_.Available()) return;
  if (!Display_.Open()) throw EOpalError(kDisplayInitFailed);
  TDisplayFormat format;
  // Only a mode switch needs the display taken to list its modes.
  const bool take = Kind == TFullScreenKind::Exclusive;
  if ((take && !Display_.SetExclusive(true)) || !Display_.GetFormat(format)) {
    Display_.Close();
    throw EOpalError(kDisplayInitFailed);
  }
  PreferredBitCount = format.BitCount;
  for (const DisplayMode& m : Display_.Modes()) {
    // Only modes at least as large as the stage and of 16 or more bits are kept.
    if (static_cast<int64_t>(m.Width) < Width || static_cast<int64_t>(m.Height) < Height || m.BitCount < 16) continue;
    Modes.push_back(m);
  }
  ChosenModeIndex = ChooseMode(Modes, FullScreenWidth, FullScreenHeight, PreferredBitCount);
  if (take) Display_.SetExclusive(false);
  Display_.Close();
}

DisplayMode TScreenManager::GetMode(int32_t index) const {
  return index >= 0 && index < ModeCount() ? Modes[static_cast<size_t>(index)] : DisplayMode{};
}

void TScreenManager::CloseDisplay() {
  if (Open_) Display_.Close();
  Open_ = false;
}

void TScreenManager::SetModeIndex(int32_t index) {
  if (index == ModeIndex) return;
  const int32_t old = ModeIndex;
  ModeIndex = index;
  // The display is released only when moving between a window and full screen while open; a change
  // between full-screen modes keeps it.
  if ((old < 0) != (index < 0) && Open_) {
    ScreenBuffer.reset();
    CloseDisplay();
  }
  CreateScreenBuffer();
  // EnterFullScreen closes the display on failure, so Open_ false here means full screen failed
  // and the window is made instead.
  if (ModeIndex >= 0 && !Open_) {
    ModeIndex = -1;
    CreateScreenBuffer();
  }
}

void TScreenManager::MakeBuffer(int32_t bit_count) {
  ScreenBuffer = std::make_unique<TDIBX>();
  ScreenBuffer->SetSize(Width > 0 ? Width : 0, Height > 0 ? Height : 0, bit_count);
  ScreenBitCount = bit_count;
}

void TScreenManager::CreateScreenBuffer() {
  FullScreenActive = false;
  ScreenBuffer.reset();
  if (!Open_) {
    // Without a display a 16-bit buffer is still made so the stage can draw.
    Open_ = Display_.Available() && Display_.Open();
    if (!Open_) {
      MakeBuffer(16);
      return;
    }
  }
  TDisplayFormat format;
  if (ModeIndex >= 0) {
    if (EnterFullScreen()) FullScreenActive = true;
    return;
  }
  if (!Display_.SetExclusive(false)) {
    CloseDisplay();
    return;  // no screen buffer: Present does nothing
  }
  Display_.GetFormat(format);
  // A 5-5-5 format gives 15, up to 16 bits gives 16, anything deeper 32; a 24-bit desktop gets a
  // 32-bit buffer.
  MakeBuffer(Is555(format) ? 15 : format.BitCount <= 16 ? 16 : 32);
}

// Full screen in Modes[ModeIndex] and a screen buffer of its depth; false
// (the display released) when it cannot be had.
bool TScreenManager::EnterFullScreen() {
  // An index past the list never reaches the display: the attempt fails.
  if (ModeIndex >= ModeCount()) {
    CloseDisplay();
    return false;
  }
  const DisplayMode& mode = Modes[static_cast<size_t>(ModeIndex)];
  if (Kind == TFullScreenKind::Desktop) {
    if (!Display_.SetDesktopFullScreen(true)) {
      CloseDisplay();
      return false;
    }
    // The depth the mode would have given, so that the stage is drawn as
    // a switch to it would draw it.
    MakeBuffer(mode.BitCount < 16 ? 15 : mode.BitCount <= 16 ? static_cast<int32_t>(mode.BitCount) : 32);
    return true;
  }
  if (!Display_.SetExclusive(true)) {
    CloseDisplay();
    return false;
  }
  if (!Display_.SetMode(mode)) {
    Display_.SetExclusive(false);
    CloseDisplay();
    return false;
  }
  TDisplayFormat format;
  Display_.GetFormat(format);
  // After the switch the depth follows the format actually set, with 5-5-5 and under-16-bit
  // formats both mapped to 15.
  MakeBuffer(format.BitCount < 16 || Is555(format) ? 15 : format.BitCount == 16 ? 16 : 32);
  return true;
}

void TScreenManager::Present(const std::vector<TRect>& dirty, const TRect& transition) {
  if (ScreenBuffer == nullptr) return;
  const TRect whole{0, 0, Width, Height};
  // A non-empty transition replaces the dirty list, each rectangle is clipped to the buffer, and
  // the display is flushed once per call.
  if (transition.IsEmpty()) {
    for (const TRect& r : dirty) {
      const TRect part = Intersect(r, whole);
      if (!part.IsEmpty()) Display_.Present(*ScreenBuffer, part);
    }
  } else {
    const TRect part = Intersect(transition, whole);
    if (!part.IsEmpty()) Display_.Present(*ScreenBuffer, part);
  }
  Display_.Flush();
}

void TScreenManager::FreeDX() {
  ScreenBuffer.reset();
  CloseDisplay();
  // -2 makes the next SetModeIndex, even to -1, rebuild.
  ModeIndex = -2;
}

}  // namespace opal

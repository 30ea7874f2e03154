/*
 * Runs the player's window through SDL. Presented buffers and the toolbar strip are blitted into a
 * 32-bit canvas surface. Flush uploads the canvas's changed rectangle to a streaming texture and
 * draws it into the window, scaled and placed by a TScaledView. Poll drains the controller mapper
 * and SDL's queue, mapping window positions to canvas pixels and toolbar presses to toolbar kinds.
 * Push makes SDL events from input events, so that scripted input follows the same way. Stale_ and
 * ShownTarget_ decide when a redraw is needed, and ExpectedW_/ExpectedH_ tell the player's window
 * sizes apart from the user's.
 */
#include "platform/sdl_screen.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/cp932.h"
#include "platform/sdl_keys.h"
#include "platform/toolbar.h"
#include "platform/ui_font.h"
#include "raster/dibx.h"
#include "raster/rect.h"

namespace opal {

namespace {

// The window system's format of a texture's pixels.
Uint32 SdlFormatOf(int32_t bits) {
  // The depths are those TPanelTexture keeps; anything else uses the 32-bit RGB888 layout.
  switch (bits) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    case 24: return SDL_PIXELFORMAT_BGR24;  // blue, green, red bytes
    default: return SDL_PIXELFORMAT_RGB888;
  }
}

// The window system's UTF-8 in CP932; a character CP932 lacks becomes '?'.
std::string FromSystemText(const char* utf8) { return cp932::FromUtf8(utf8 != nullptr ? utf8 : ""); }

// Typed text in CP932: a character CP932 lacks is dropped, never stored as
// a stand-in.
std::string TypedText(const char* utf8) {
  const std::string_view in = utf8 != nullptr ? utf8 : "";
  std::string out;
  for (size_t at = 0; at < in.size();) {
    // Takes one UTF-8 character at a time, a lead byte and its 10xxxxxx continuation bytes, and
    // converts each alone, so a character CP932 lacks is dropped without touching its neighbours.
    size_t end = at + 1;
    while (end < in.size() && (static_cast<uint8_t>(in[end]) & 0xC0) == 0x80) ++end;
    bool lossless = true;
    const std::string c = cp932::FromUtf8(in.substr(at, end - at), &lossless);
    if (lossless) out += c;
    at = end;
  }
  return out;
}

// A composition of the window system: cursor and selection are counted in
// characters of the UTF-8 text, which stay characters in CP932 (one code
// point, one character or '?'); values out of range are brought into it.
void ComposeEvent(TInputEvent& out, const char* utf8, Sint32 start, Sint32 length) {
  out.Kind = TInputKind::Compose;
  out.Text = FromSystemText(utf8);
  // The count is capped to fit int32_t. For a text of 5 characters with start 3 and length 9, the
  // cursor is 3 and the selection 2; a negative start gives 0.
  const auto chars = static_cast<int32_t>(std::min<size_t>(cp932::CharCount(out.Text), INT32_MAX));
  out.Cursor = std::clamp<int32_t>(start, 0, chars);
  out.SelLength = std::clamp<int32_t>(length, 0, chars - out.Cursor);
}

// UTF-8 cut into pieces of at most `max` bytes, never inside a character.
std::vector<std::string> Pieces(const std::string& utf8, size_t max) {
  std::vector<std::string> out;
  for (size_t at = 0; at < utf8.size();) {
    // The end is moved back while it falls on a continuation byte. The end > at + 1 guard keeps
    // each piece at least one byte long. With max 31 and 3-byte characters, the first piece ends
    // after 30 bytes, at the lead byte of the eleventh.
    size_t end = std::min(utf8.size(), at + max);
    while (end < utf8.size() && end > at + 1 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) --end;
    out.push_back(utf8.substr(at, end - at));
    at = end;
  }
  return out;
}

// Buttons other than right and middle become the left button.
int SdlButton(TPointerButton b) {
  switch (b) {
    case TPointerButton::Right: return SDL_BUTTON_RIGHT;
    case TPointerButton::Middle: return SDL_BUTTON_MIDDLE;
    default: return SDL_BUTTON_LEFT;
  }
}

}  // namespace

std::unique_ptr<TSdlScreen> TSdlScreen::Create(std::string& error) {
  // Keeps the screen saver off while the player runs, together with SDL_DisableScreenSaver below.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
  // Long compositions whole (SDL_TEXTEDITING_EXT) and long commits in
  // several SDL_TEXTINPUT events, instead of both cut at 31 bytes.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<TSdlScreen> screen(new TSdlScreen());
  // The window stays hidden until Show. Its first size is 640×480 plus the toolbar strip, kept
  // until SetClientSize chooses one.
  screen->Window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480 + kDockHeight,
                                     SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (screen->Window_ == nullptr) {
    error = SDL_GetError();
    // Nothing else has been made yet, so the subsystem is given back here; from the next step on,
    // the destructor does it.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  // The renderer scales the canvas; without one the software renderer does.
  screen->Renderer_ = SDL_CreateRenderer(screen->Window_, -1, 0);
  if (screen->Renderer_ == nullptr) screen->Renderer_ = SDL_CreateRenderer(screen->Window_, -1, SDL_RENDERER_SOFTWARE);
  if (screen->Renderer_ == nullptr || !screen->MakeCanvas(640, 480 + kDockHeight)) {
    error = SDL_GetError();
    return nullptr;  // the destructor gives the video subsystem back
  }
  // The expected size starts equal to the real one, so NoteWindowSize does not take the first size
  // event as the user's own change.
  screen->ExpectedW_ = screen->WindowedW_ = 640;
  screen->ExpectedH_ = screen->WindowedH_ = 480 + kDockHeight;
  SDL_DisableScreenSaver();
  screen->Pads_ = std::make_unique<TSdlGamepads>();
  screen->LastWake_ = SDL_GetTicks();
  // The video subsystem starts with text input on; the player's starts
  // off, so that an input method never takes key presses meant as keys.
  SDL_StopTextInput();
  return screen;
}

TSdlScreen::~TSdlScreen() {
  // Reset first, so the controllers and their subsystem are closed before video is given back; as
  // a member, Pads_ would otherwise go after the destructor's body.
  Pads_.reset();
  // SDL_FreeSurface accepts null, so surfaces that were never made are passed as they are.
  for (TShownTexture* t : {&Panel_, &Strip_}) SDL_FreeSurface(t->Surface);
  SDL_FreeSurface(Canvas_);
  if (CanvasTexture_ != nullptr) SDL_DestroyTexture(CanvasTexture_);
  if (Renderer_ != nullptr) SDL_DestroyRenderer(Renderer_);
  if (Window_ != nullptr) SDL_DestroyWindow(Window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void TSdlScreen::SetTitle(const std::string& cp932Title) {
  SDL_SetWindowTitle(Window_, cp932::ToUtf8(cp932Title).c_str());
}

uint32_t TSdlScreen::WindowId() const { return SDL_GetWindowID(Window_); }

void TSdlScreen::Show() {
  SDL_ShowWindow(Window_);
  SDL_RaiseWindow(Window_);
  // The strip is drawn, and Stale_ makes the first Flush draw even when nothing is dirty.
  DrawToolbar();
  Stale_ = true;
  Flush();
}

// A black canvas of the client size and the texture that shows it.
bool TSdlScreen::MakeCanvas(int32_t width, int32_t height) {
  // Replaces both the surface and the texture; a failed surface leaves Canvas_ null, which makes
  // Flush and PresentAt do nothing.
  SDL_FreeSurface(Canvas_);
  if (CanvasTexture_ != nullptr) SDL_DestroyTexture(CanvasTexture_);
  CanvasTexture_ = nullptr;
  Canvas_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
  if (Canvas_ == nullptr) return false;
  SDL_FillRect(Canvas_, nullptr, SDL_MapRGB(Canvas_->format, 0, 0, 0));
  CanvasTexture_ = SDL_CreateTexture(Renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  // The whole new canvas is dirty, so the next Flush uploads it black.
  CanvasDirty_ = TRect{0, 0, width, height};
  return CanvasTexture_ != nullptr;
}

void TSdlScreen::UpdateView() {
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(Window_, &ww, &wh);
  // When the renderer's pixel size is unavailable, the window's units are used for it, which gives
  // a one-to-one mapping.
  if (SDL_GetRendererOutputSize(Renderer_, &ow, &oh) != 0) ow = ww, oh = wh;
  View_.Set(Canvas_ != nullptr ? Canvas_->w : 0, Canvas_ != nullptr ? Canvas_->h : 0, ww, wh, ow, oh,
            Scaling_.IntegerSteps);
}

std::optional<TViewPoint> TSdlScreen::FromWindow(int32_t x, int32_t y) {
  // The view is recomputed for each mapping, because the window or renderer size may have changed
  // since the last event.
  UpdateView();
  return View_.ToContent(x, y);
}

TViewPoint TSdlScreen::ToWindow(int32_t x, int32_t y) {
  UpdateView();
  return View_.ToWindow(x, y);
}

void TSdlScreen::Flush() {
  if (Canvas_ == nullptr || CanvasTexture_ == nullptr) return;
  // Only the dirty part is uploaded. at points to its top-left pixel, 4 bytes a pixel, with the
  // canvas pitch as the row stride.
  const TRect d = Intersect(CanvasDirty_, TRect{0, 0, Canvas_->w, Canvas_->h});
  if (!d.IsEmpty()) {
    const SDL_Rect r{d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top};
    const auto* at = static_cast<const uint8_t*>(Canvas_->pixels) + int64_t{d.Top} * Canvas_->pitch + int64_t{d.Left} * 4;
    SDL_UpdateTexture(CanvasTexture_, &r, at, Canvas_->pitch);
  }
  // Cleared even when the dirty rectangle was clipped away, so that it is never uploaded twice.
  CanvasDirty_ = {};
  UpdateView();
  // Nothing changed and the window still shows it: nothing to draw.
  if (d.IsEmpty() && !Stale_ && View_.Target() == ShownTarget_) return;
  Stale_ = false;
  // Remembered so that a resize that moves or scales the picture forces a redraw, even when no
  // pixel changed.
  ShownTarget_ = View_.Target();
  // At its own size the canvas is copied pixel for pixel.
  SDL_SetTextureScaleMode(CanvasTexture_,
                          Scaling_.Linear && !View_.Unscaled() ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  SDL_SetRenderDrawColor(Renderer_, 0, 0, 0, 255);
  // Clearing to black paints the bars, and the picture is then copied over its target rectangle.
  SDL_RenderClear(Renderer_);
  const TRect& t = View_.Target();
  if (!t.IsEmpty()) {
    const SDL_Rect to{t.Left, t.Top, t.Right - t.Left, t.Bottom - t.Top};
    SDL_RenderCopy(Renderer_, CanvasTexture_, nullptr, &to);
  }
  SDL_RenderPresent(Renderer_);
}

// The window's size while it is a window; a size other than the one the
// player gave it last is the user's.
void TSdlScreen::NoteWindowSize() {
  // Sizes seen in full screen are not the windowed size and are not recorded.
  if (Fullscreen() || (SDL_GetWindowFlags(Window_) & SDL_WINDOW_FULLSCREEN) != 0) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(Window_, &w, &h);
  if (w <= 0 || h <= 0) return;
  WindowedW_ = w;
  WindowedH_ = h;
  // If the player last set 640×500 and a drag leaves 1280×1000, UserResized_ becomes true and
  // stays true.
  if (w != ExpectedW_ || h != ExpectedH_) UserResized_ = true;
}

// --- Window -----------------------------------------------------------------

bool TSdlScreen::SavePlacement() {
  // Always succeeds; RestorePlacement does nothing until this has run once.
  SDL_GetWindowPosition(Window_, &SavedX_, &SavedY_);
  SDL_GetWindowSize(Window_, &SavedW_, &SavedH_);
  Saved_ = true;
  return true;
}

void TSdlScreen::RestorePlacement() {
  if (!Saved_) return;
  // Full screen is left first, so the size and position apply to the window itself.
  LeaveFullScreen();
  if (SavedW_ != WindowedW_ || SavedH_ != WindowedH_) {
    // The player's own change, not the user's.
    ExpectedW_ = SavedW_;
    ExpectedH_ = SavedH_;
  }
  // When the saved size differs, it becomes the expected one before the size event comes, so
  // NoteWindowSize does not count it as the user's.
  SDL_SetWindowSize(Window_, SavedW_, SavedH_);
  SDL_SetWindowPosition(Window_, SavedX_, SavedY_);
}

void TSdlScreen::SetBorderless(bool borderless) { SDL_SetWindowBordered(Window_, borderless ? SDL_FALSE : SDL_TRUE); }

void TSdlScreen::SetPosition(int32_t left, int32_t top) { SDL_SetWindowPosition(Window_, left, top); }

// The canvas takes the size; the window takes its first size once, and
// keeps whatever size it has after that (the user's, or the one a return
// from full screen restores).
void TSdlScreen::SetClientSize(int32_t width, int32_t height) {
  // Sizes below 1 become 1, so the canvas is never empty.
  width = std::max(1, width);
  height = std::max(1, height);
  if (Canvas_ == nullptr || Canvas_->w != width || Canvas_->h != height) MakeCanvas(width, height);
  if (!SizeChosen_) {
    SizeChosen_ = true;
    // The first window size: a remembered size wins; otherwise the client size is multiplied by
    // FirstScale clamped to 1..16. For example, 640×500 at scale 2 gives 1280×1000.
    const int32_t scale = std::clamp(Scaling_.FirstScale, 1, 16);
    const bool remembered = Scaling_.FirstWidth > 0 && Scaling_.FirstHeight > 0;
    ExpectedW_ = WindowedW_ = remembered ? Scaling_.FirstWidth : width * scale;
    ExpectedH_ = WindowedH_ = remembered ? Scaling_.FirstHeight : height * scale;
    SDL_SetWindowSize(Window_, ExpectedW_, ExpectedH_);
  }
  // The strip is drawn into the canvas, which may be new, and the result is shown.
  DrawToolbar();
  Flush();
}

int32_t TSdlScreen::ClientWidth() { return Canvas_ != nullptr ? Canvas_->w : 0; }

int32_t TSdlScreen::ClientHeight() { return Canvas_ != nullptr ? Canvas_->h : 0; }

void TSdlScreen::ShowToolbar(bool shown) {
  if (shown == ToolbarShown_) return;
  ToolbarShown_ = shown;
  DrawToolbar();
  Flush();
}

void TSdlScreen::PlacePanel(int32_t left, int32_t top, int32_t width, int32_t height) {
  PanelLeft_ = left;
  PanelTop_ = top;
  PanelWidth_ = width;
  PanelHeight_ = height;
}

// The strip at the top, painted by TToolbar and copied to the window.
void TSdlScreen::DrawToolbar() {
  SDL_Surface* s = Canvas_;
  // There is no strip while it is hidden, or while the panel starts within the strip's height and
  // would overlap it.
  if (s == nullptr || !ToolbarShown_ || PanelTop_ < kDockHeight || s->w <= 0) return;
  // The font is opened on first use and kept for later strips.
  if (ToolbarFont_ == nullptr) ToolbarFont_ = TUiFont::Open(cp932::FromUtf8("ＭＳ Ｐゴシック"), 12);
  TDIBX strip;
  strip.SetSize(s->w, kDockHeight, 32);
  TToolbar::Paint(strip, ToolbarFont_.get());
  // The strip goes through the same path as the panel, with its own texture, at the canvas's
  // top-left corner.
  PresentAt(Strip_, strip, TRect{0, 0, s->w, kDockHeight}, 0, 0);
}

bool TSdlScreen::ToolbarHit(int32_t x, int32_t y, TInputKind& kind) const {
  if (!ToolbarShown_ || PanelTop_ < kDockHeight) return false;  // the strip is not there
  return TToolbar::Hit(x, y, kind);
}

void TSdlScreen::CenterOnWorkArea() {
  SDL_Rect work;
  // A failed lookup gives a negative index, which is taken as display 0; the same holds in
  // GetFormat, Modes and SetMode.
  const int index = std::max(0, SDL_GetWindowDisplayIndex(Window_));
  if (SDL_GetDisplayUsableBounds(index, &work) != 0) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(Window_, &w, &h);
  // Centred in the display's usable bounds, which leave out areas the system keeps for itself.
  SDL_SetWindowPosition(Window_, work.x + (work.w - w) / 2, work.y + (work.h - h) / 2);
}

void TSdlScreen::WarpPointer(int32_t x, int32_t y) {
  // SDL warps in window units, so the canvas point is mapped there first.
  const TViewPoint w = ToWindow(x, y);
  SDL_WarpMouseInWindow(Window_, w.X, w.Y);
}

// --- Display ----------------------------------------------------------------

void TSdlScreen::Close() { LeaveFullScreen(); }

void TSdlScreen::LeaveFullScreen() {
  // Does nothing while Fullscreen() is false. Stale_ makes Flush redraw at the windowed size.
  if (!Fullscreen()) return;
  SDL_SetWindowFullscreen(Window_, 0);
  Exclusive_ = Desktop_ = false;
  Stale_ = true;
  Flush();
}

bool TSdlScreen::SetExclusive(bool exclusive) {
  // Asking for the current state succeeds without touching SDL; if SDL refuses, the flags stay as
  // they were.
  if (exclusive == Exclusive_) return true;
  if (SDL_SetWindowFullscreen(Window_, exclusive ? SDL_WINDOW_FULLSCREEN : 0) != 0) return false;
  Exclusive_ = exclusive;
  Desktop_ = false;
  Stale_ = true;
  Flush();
  return true;
}

bool TSdlScreen::SetDesktopFullScreen(bool on) {
  if (on == Desktop_) return true;
  // Desktop full screen keeps the display's mode and ends exclusive mode; both flags are never set
  // together.
  if (SDL_SetWindowFullscreen(Window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  Desktop_ = on;
  Exclusive_ = false;
  Stale_ = true;
  Flush();
  return true;
}

bool TSdlScreen::GetFormat(TDisplayFormat& out) {
  // A depth set in DesktopDepth_ is reported instead of the display's.
  if (DesktopDepth_ != 0) {
    out = DisplayFormatOfDepth(DesktopDepth_);
    return true;
  }
  SDL_DisplayMode mode;
  const int index = std::max(0, SDL_GetWindowDisplayIndex(Window_));
  if (SDL_GetCurrentDisplayMode(index, &mode) != 0) return false;
  int bpp = 32;
  Uint32 r = 0, g = 0, b = 0, a = 0;
  if (!SDL_PixelFormatEnumToMasks(mode.format, &bpp, &r, &g, &b, &a)) return false;
  // SDL gives 15-bit formats 16 bits a pixel; the 5-5-5 green mask 0x03E0 tells them from 16-bit
  // ones.
  if (bpp == 16 && g == 0x03E0) bpp = 15;
  out.BitCount = bpp;
  out.RedMask = r;
  out.GreenMask = g;
  out.BlueMask = b;
  return true;
}

std::vector<DisplayMode> TSdlScreen::Modes() {
  std::vector<DisplayMode> modes;
  const int index = std::max(0, SDL_GetWindowDisplayIndex(Window_));
  const int n = SDL_GetNumDisplayModes(index);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(index, i, &m) != 0) continue;
    DisplayMode d;
    d.Width = static_cast<uint32_t>(m.w);
    d.Height = static_cast<uint32_t>(m.h);
    // A 24-bit format stored in 4 bytes a pixel is reported as 32.
    d.BitCount = SDL_BITSPERPIXEL(m.format) == 24 && SDL_BYTESPERPIXEL(m.format) == 4 ? 32
                                                                                     : SDL_BITSPERPIXEL(m.format);
    // An unknown refresh rate, reported as 0, stays 0, and a negative one also becomes 0.
    d.RefreshRate = static_cast<uint32_t>(std::max(0, m.refresh_rate));
    modes.push_back(d);
  }
  return modes;
}

bool TSdlScreen::SetMode(const DisplayMode& mode) {
  SDL_DisplayMode want{};
  want.w = static_cast<int>(mode.Width);
  want.h = static_cast<int>(mode.Height);
  want.refresh_rate = static_cast<int>(mode.RefreshRate);
  SDL_DisplayMode got;
  const int index = std::max(0, SDL_GetWindowDisplayIndex(Window_));
  if (SDL_GetClosestDisplayMode(index, &want, &got) == nullptr) return false;
  // Only an exact width and height is accepted; the refresh rate may differ from the one asked
  // for.
  if (got.w != want.w || got.h != want.h) return false;
  return SDL_SetWindowDisplayMode(Window_, &got) == 0;
}

void TSdlScreen::Present(TCustomDIBX& buffer, const TRect& rect) {
  PresentAt(Panel_, buffer, rect, PanelLeft_, PanelTop_);
}

void TSdlScreen::PresentAt(TShownTexture& texture, TCustomDIBX& buffer, const TRect& rect, int32_t left,
                           int32_t top) {
  SDL_Surface* s = Canvas_;
  if (s == nullptr || buffer.Empty()) return;
  TRect r = rect;
  // Clipped to the buffer, and to the canvas at the given offset: with left 100 on a canvas 640
  // wide, r.Right is cut to 540, and a negative left raises r.Left to −left.
  r.Left = std::max({r.Left, 0, -left});
  r.Top = std::max({r.Top, 0, -top});
  r.Right = std::min({r.Right, buffer.Width(), s->w - left});
  r.Bottom = std::min({r.Bottom, buffer.Height(), s->h - top});
  if (r.IsEmpty()) return;
  // The rows go into the texture as they are; SDL's blit converts them to
  // the window's format.
  r = texture.Pixels.Update(buffer, r);
  if (r.IsEmpty()) return;
  // The surface wraps the texture's storage without copying it, so it is made again whenever a
  // Remake has replaced that storage, as Generation() shows.
  if (texture.Surface == nullptr || texture.Generation != texture.Pixels.Generation()) {
    SDL_FreeSurface(texture.Surface);
    const Uint32 format = SdlFormatOf(texture.Pixels.BitCount());
    texture.Surface = SDL_CreateRGBSurfaceWithFormatFrom(texture.Pixels.Bits(), texture.Pixels.Width(),
                                                         texture.Pixels.Height(), SDL_BITSPERPIXEL(format),
                                                         texture.Pixels.Pitch(), format);
    texture.Generation = texture.Pixels.Generation();
    if (texture.Surface == nullptr) return;
    // Without blending, the blit copies the pixels, converting them to the canvas's format.
    SDL_SetSurfaceBlendMode(texture.Surface, SDL_BLENDMODE_NONE);
  }
  SDL_Rect from{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
  SDL_Rect to{left + r.Left, top + r.Top, from.w, from.h};
  if (SDL_BlitSurface(texture.Surface, &from, s, &to) != 0) return;
  const TRect changed{to.x, to.y, to.x + to.w, to.y + to.h};
  // The dirty area grows to the bounding box of every blit since the last Flush.
  CanvasDirty_ = CanvasDirty_.IsEmpty() ? changed : BoundingBox(CanvasDirty_, changed);
}

bool TSdlScreen::CopyPanel(TDIBX& out) {
  SDL_Surface* s = Canvas_;
  if (s == nullptr || PanelWidth_ <= 0 || PanelHeight_ <= 0) return false;
  // Clipped to the canvas. Each pixel is read in the canvas's own format and rebuilt as
  // 0x00RRGGBB.
  const int w = std::min(PanelWidth_, s->w - PanelLeft_), h = std::min(PanelHeight_, s->h - PanelTop_);
  if (w <= 0 || h <= 0) return false;
  out.SetSize(w, h, 32);
  // The surface is locked only when SDL needs it to be for direct access to the pixels.
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + int64_t{PanelTop_ + y} * s->pitch;
    for (int x = 0; x < w; ++x) {
      Uint32 v = 0;
      std::memcpy(&v, row + int64_t{PanelLeft_ + x} * s->format->BytesPerPixel, s->format->BytesPerPixel);
      Uint8 r, g, b;
      SDL_GetRGB(v, s->format, &r, &g, &b);
      out.SetPixel(x, y, uint32_t{r} << 16 | uint32_t{g} << 8 | b);
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return true;
}

// --- input ------------------------------------------------------------------

void TSdlScreen::BeginWake() {
  const uint32_t now = SDL_GetTicks();
  // The mapper is kept within the client size and advanced by the milliseconds since the last
  // wake; unsigned subtraction stays right when SDL_GetTicks wraps.
  Pads_->Mapper.SetBounds(ClientWidth(), ClientHeight());
  Pads_->Mapper.Tick(now - LastWake_);
  LastWake_ = now;
  // Pixels presented since the last wake are shown now.
  if (!CanvasDirty_.IsEmpty()) Flush();
}

bool TSdlScreen::NextPadEvent(TInputEvent& out) {
  if (!Pads_->Mapper.Next(out)) return false;
  TInputKind tool;
  if (out.Kind == TInputKind::MouseMove) {
    // The system's pointer follows; the motion that comes of it is this one.
    WarpPointer(out.X, out.Y);
    PadWarp_ = {out.X, out.Y};
  } else if (out.Kind == TInputKind::MouseDown && out.Button == TPointerButton::Left && ToolbarHit(out.X, out.Y, tool)) {
    // A left press from a pad on the strip becomes the toolbar's action, as a mouse press there
    // does.
    out.Kind = tool;
  }
  return true;
}

bool TSdlScreen::Poll(TInputEvent& out) {
  // Events the mapper already holds come before anything in SDL's queue.
  if (NextPadEvent(out)) return true;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    // Each event starts cleared, so fields of a skipped event never carry over.
    out = TInputEvent{};
    // Controller events go to the mapper. One may yield a pointer or key event at once; otherwise
    // the loop goes on.
    if (Pads_->Take(e)) {
      if (NextPadEvent(out)) return true;
      continue;
    }
    switch (e.type) {
      case SDL_QUIT:
        out.Kind = TInputKind::Close;
        return true;
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: out.Kind = TInputKind::Close; return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED: out.Kind = TInputKind::FocusIn; return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            // Alt's release may go to another window, so Alt is forgotten when focus leaves.
            AltHeld_ = false;
            out.Kind = TInputKind::FocusOut;
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            // Size and expose events only redraw the window and are not reported.
            NoteWindowSize();
            Stale_ = true;
            Flush();
            continue;
          case SDL_WINDOWEVENT_EXPOSED:
            Stale_ = true;
            Flush();
            continue;
          default: continue;
        }
      case SDL_MOUSEMOTION: {
        // Over the bars the pointer is on nothing.
        const std::optional<TViewPoint> at = FromWindow(e.motion.x, e.motion.y);
        if (!at) continue;
        out.Kind = TInputKind::MouseMove;
        out.X = at->X;
        out.Y = at->Y;
        // Drops the one motion that lands on the pad's last warp; a motion elsewhere is reported,
        // and the warp stays remembered.
        if (PadWarp_ && PadWarp_->first == out.X && PadWarp_->second == out.Y) {
          PadWarp_.reset();
          continue;
        }
        Pads_->Mapper.NotePointer(out.X, out.Y);
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        // A press on a bar reaches nothing; a release anywhere lets go.
        const std::optional<TViewPoint> at = FromWindow(e.button.x, e.button.y);
        if (!at && e.type == SDL_MOUSEBUTTONDOWN) continue;
        // A release over a bar takes the nearest picture pixel, so a drag that ends there still
        // lets go.
        const TViewPoint p = at ? *at : View_.ToContentClamped(e.button.x, e.button.y);
        out.X = p.X;
        out.Y = p.Y;
        out.Button = e.button.button == SDL_BUTTON_RIGHT    ? TPointerButton::Right
                     : e.button.button == SDL_BUTTON_MIDDLE ? TPointerButton::Middle
                                                            : TPointerButton::Left;
        TInputKind tool;
        if (e.type == SDL_MOUSEBUTTONDOWN && out.Button == TPointerButton::Left && ToolbarHit(out.X, out.Y, tool)) {
          out.Kind = tool;
          return true;
        }
        out.Kind = e.type == SDL_MOUSEBUTTONDOWN ? TInputKind::MouseDown : TInputKind::MouseUp;
        return true;
      }
      case SDL_MOUSEWHEEL: {
        // A flipped wheel is turned back, so WheelUp always means the same way. The amount is
        // dropped: each SDL event gives one event.
        const int y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (y == 0) continue;
        out.Kind = y < 0 ? TInputKind::WheelDown : TInputKind::WheelUp;
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (e.key.keysym.scancode == SDL_SCANCODE_LALT || e.key.keysym.scancode == SDL_SCANCODE_RALT)
          AltHeld_ = e.type == SDL_KEYDOWN;
        // Alt+Enter switches the screen as the toolbar's button does.
        if (e.type == SDL_KEYDOWN && e.key.repeat == 0 && AltHeld_ &&
            (e.key.keysym.scancode == SDL_SCANCODE_RETURN || e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER)) {
          out.Kind = TInputKind::ToolbarScreen;
          return true;
        }
        // Alt+Enter has returned before this point, so its first press never reaches the game as a
        // key; repeats of it come through as keys.
        out.Key = VirtualKeyOf(e.key.keysym.scancode, e.key.keysym.sym);
        if (out.Key == 0) continue;
        out.Kind = e.type == SDL_KEYDOWN ? TInputKind::KeyDown : TInputKind::KeyUp;
        out.Repeat = e.key.repeat != 0;
        return true;
      case SDL_TEXTINPUT:
        // Text comes only while text input is on. TypedText may drop every character, and an empty
        // result is skipped.
        if (!TextInput_ || e.text.text[0] == '\0') continue;
        out.Kind = TInputKind::Text;
        out.Text = TypedText(e.text.text);
        if (out.Text.empty()) continue;
        return true;
      case SDL_TEXTEDITING:
        if (!TextInput_) continue;
        ComposeEvent(out, e.edit.text, e.edit.start, e.edit.length);
        return true;
      case SDL_TEXTEDITING_EXT: {
        // The receiver owns the text of an extended composition.
        const std::string text = e.editExt.text != nullptr ? e.editExt.text : "";
        // Freed before the TextInput_ check, so a skipped event still gives its copy back.
        SDL_free(e.editExt.text);
        if (!TextInput_) continue;
        ComposeEvent(out, text.c_str(), e.editExt.start, e.editExt.length);
        return true;
      }
      default: continue;
    }
  }
  return false;
}

void TSdlScreen::Push(const TInputEvent& in) {
  SDL_Event e{};
  // Each event is addressed to this window, as SDL's own events are.
  const Uint32 id = SDL_GetWindowID(Window_);
  switch (in.Kind) {
    case TInputKind::MouseMove: {
      // Canvas pixels are mapped to window units, which Poll maps back to the same pixel.
      const TViewPoint w = ToWindow(in.X, in.Y);
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = w.X;
      e.motion.y = w.Y;
      break;
    }
    case TInputKind::MouseDown:
    case TInputKind::MouseUp: {
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      e.type = in.Kind == TInputKind::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = id;
      e.button.button = static_cast<Uint8>(SdlButton(in.Button));
      e.button.state = in.Kind == TInputKind::MouseDown ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      const TViewPoint w = ToWindow(in.X, in.Y);
      // A button event at (0, 0) is placed at the system pointer's current position; any other
      // position is mapped to window units.
      e.button.x = in.X != 0 || in.Y != 0 ? w.X : x;
      e.button.y = in.X != 0 || in.Y != 0 ? w.Y : y;
      break;
    }
    case TInputKind::WheelDown:
    case TInputKind::WheelUp:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = id;
      e.wheel.y = in.Kind == TInputKind::WheelUp ? 1 : -1;
      // Pushed as one notch in the normal direction, so that Poll gives back the same kind.
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    case TInputKind::KeyDown:
    case TInputKind::KeyUp:
      e.type = in.Kind == TInputKind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.windowID = id;
      e.key.state = in.Kind == TInputKind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = ScancodeOfVirtualKey(in.Key);
      e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
      // A virtual key without a scancode is not pushed.
      if (e.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) return;
      break;
    case TInputKind::FocusIn:
    case TInputKind::FocusOut:
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = id;
      e.window.event = in.Kind == TInputKind::FocusIn ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
      break;
    case TInputKind::Close:
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = id;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      break;
    case TInputKind::Text:
      // A commit longer than an event holds comes as several, as the
      // window system sends it.
      for (const std::string& piece : Pieces(cp932::ToUtf8(in.Text), SDL_TEXTINPUTEVENT_TEXT_SIZE - 1)) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        t.text.windowID = id;
        std::memcpy(t.text.text, piece.data(), piece.size());
        SDL_PushEvent(&t);
      }
      return;
    case TInputKind::Compose: {
      const std::string utf8 = cp932::ToUtf8(in.Text);
      // A short composition fits the event's own array, zeroed and so terminated. A longer one
      // becomes an extended event whose text is a heap copy; Poll frees that copy.
      if (utf8.size() < SDL_TEXTEDITINGEVENT_TEXT_SIZE) {
        e.type = SDL_TEXTEDITING;
        e.edit.windowID = id;
        std::memcpy(e.edit.text, utf8.data(), utf8.size());
        e.edit.start = in.Cursor;
        e.edit.length = in.SelLength;
        break;
      }
      e.type = SDL_TEXTEDITING_EXT;
      e.editExt.windowID = id;
      e.editExt.text = SDL_strdup(utf8.c_str());
      e.editExt.start = in.Cursor;
      e.editExt.length = in.SelLength;
      // If SDL does not take the event, the copy is freed here, since no receiver will.
      if (e.editExt.text != nullptr && SDL_PushEvent(&e) != 1) SDL_free(e.editExt.text);
      return;
    }
    default: return;
  }
  SDL_PushEvent(&e);
}

void TSdlScreen::SetTextInputRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  const TViewPoint from = ToWindow(x, y), to = ToWindow(x + w, y + h);
  // Both corners are mapped separately; a size that the mapping makes negative is held at 0.
  SDL_Rect r{from.X, from.Y, std::max(0, to.X - from.X), std::max(0, to.Y - from.Y)};
  SDL_SetTextInputRect(&r);
}

void TSdlScreen::SetTextInput(bool on) {
  // The flag gates Poll's text and composition events, and SDL's text input is switched with it.
  TextInput_ = on;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

}  // namespace opal

// TSdlScreen: the player's main window on SDL. Its client area is the
// toolbar strip above the panel that shows the stage; it is both the
// window the full-screen switch moves (Window), the display the screen
// manager presents to (Display) and the window system's input as
// TInputEvent (EventSource).
//
// The client area the player sees (ClientWidth, ClientHeight, the panel's
// place, pointer positions) is a canvas of the size SetClientSize gives.
// The real window may have any size: the canvas is shown scaled to it with
// its aspect kept and bars around it (TScaledView), pointer positions come
// back in canvas pixels and warps go forward to the window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>

#include "platform/display.h"
#include "platform/event_source.h"
#include "platform/input_event.h"
#include "platform/panel_texture.h"
#include "platform/scaled_view.h"
#include "platform/sdl_gamepads.h"
#include "platform/window.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Window;

namespace opal {

class TDIBX;
class TUiFont;

class TSdlScreen : public Window, public Display, public EventSource {
 public:
  static constexpr int32_t kDockHeight = 22;  // the toolbar strip

  // How the canvas is shown in a window of another size, and the window's
  // first size: FirstWidth x FirstHeight when given (a remembered size),
  // else the canvas at FirstScale times its size.
  struct TScaling {
    bool Linear = true;         // linear filtering, else nearest
    bool IntegerSteps = false;  // whole multiples of the canvas only
    int32_t FirstScale = 1;
    int32_t FirstWidth = 0, FirstHeight = 0;
  };

  // Opens SDL's video and a hidden window; null (with the reason) when
  // there is no display to open.
  static std::unique_ptr<TSdlScreen> Create(std::string& error);
  ~TSdlScreen() override;
  TSdlScreen(const TSdlScreen&) = delete;
  TSdlScreen& operator=(const TSdlScreen&) = delete;

  void SetTitle(const std::string& cp932Title);
  void Show();
  // Moves the pointer to a client position.
  void WarpPointer(int32_t x, int32_t y) override;
  // What the panel shows now, read back from the window.
  bool CopyPanel(TDIBX& out);
  bool Fullscreen() const { return Exclusive_ || Desktop_; }
  void SetScaling(const TScaling& scaling) { Scaling_ = scaling; }
  // Where the canvas lies in the window as it was last shown.
  const TScaledView& View() const { return View_; }
  // The window's size (its own units) when it last was a window, and
  // whether the user gave it that size.
  int32_t WindowedWidth() const { return WindowedW_; }
  int32_t WindowedHeight() const { return WindowedH_; }
  bool UserResized() const { return UserResized_; }
  // The window system's number of the window.
  uint32_t WindowId() const;

  // Window
  bool SavePlacement() override;
  void RestorePlacement() override;
  void SetBorderless(bool borderless) override;
  void SetPosition(int32_t left, int32_t top) override;
  void SetClientSize(int32_t width, int32_t height) override;
  int32_t ClientWidth() override;
  int32_t ClientHeight() override;
  void ShowToolbar(bool shown) override;
  int32_t DockHeight() override { return kDockHeight; }
  void PlacePanel(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void CenterOnWorkArea() override;

  // EventSource. Input is the window system's own, and the game
  // controllers': BeginWake moves the pointer by a held stick or D-pad;
  // Push puts an event into the window system's queue, and text input on
  // lets the system's input method compose.
  void BeginWake() override;
  bool Poll(TInputEvent& out) override;
  void Push(const TInputEvent& e) override;
  void SetTextInput(bool on) override;
  bool TextInputActive() const override { return TextInput_; }
  // The game controllers' mapping and focus question.
  TGamepadMapper& Gamepads() { return Pads_->Mapper; }
  void SetTextInputRect(int32_t x, int32_t y, int32_t w, int32_t h) override;

  // Display
  bool Available() override { return true; }
  bool Open() override { return true; }
  void Close() override;
  bool SetExclusive(bool exclusive) override;
  bool GetFormat(TDisplayFormat& out) override;
  std::vector<DisplayMode> Modes() override;
  bool SetMode(const DisplayMode& mode) override;
  bool SetDesktopFullScreen(bool on) override;
  void Present(TCustomDIBX& buffer, const TRect& rect) override;
  // Shows the canvas, scaled, with the bars.
  void Flush() override;
  bool CopyPresented(TDIBX& out) override { return CopyPanel(out); }
  // Reports a desktop of 15, 16 or 32 bits whatever the machine's is (0:
  // the machine's). The panel keeps a texture of the screen buffer's own
  // format, which the window system converts as it shows it.
  void SetDesktopDepth(int32_t bits) { DesktopDepth_ = bits; }
  // The depth of the panel's texture (0 before the first present).
  int32_t PanelTextureBits() const { return Panel_.Pixels.BitCount(); }

 private:
  // A texture and the window system's surface over its storage.
  struct TShownTexture {
    TPanelTexture Pixels;
    SDL_Surface* Surface = nullptr;
    uint32_t Generation = 0;
  };

  TSdlScreen() = default;
  int32_t DesktopDepth_ = 0;
  void DrawToolbar();
  bool MakeCanvas(int32_t width, int32_t height);
  void UpdateView();
  void LeaveFullScreen();
  // A window position in canvas pixels (none on a bar), and back.
  std::optional<TViewPoint> FromWindow(int32_t x, int32_t y);
  TViewPoint ToWindow(int32_t x, int32_t y);
  void NoteWindowSize();
  void PresentAt(TShownTexture& texture, TCustomDIBX& buffer, const TRect& rect, int32_t left, int32_t top);
  bool ToolbarHit(int32_t x, int32_t y, TInputKind& kind) const;

  SDL_Window* Window_ = nullptr;
  SDL_Renderer* Renderer_ = nullptr;
  SDL_Surface* Canvas_ = nullptr;         // the client area at its own size
  SDL_Texture* CanvasTexture_ = nullptr;  // the canvas as the renderer shows it
  TRect CanvasDirty_{};                   // changed since the last flush
  TRect ShownTarget_{};                   // where the last flush put it
  bool Stale_ = true;                     // the window must be drawn again
  TScaledView View_;
  TScaling Scaling_;
  bool SizeChosen_ = false, UserResized_ = false, AltHeld_ = false;
  int32_t ExpectedW_ = 0, ExpectedH_ = 0, WindowedW_ = 0, WindowedH_ = 0;
  TShownTexture Panel_, Strip_;
  std::unique_ptr<TUiFont> ToolbarFont_;
  bool Exclusive_ = false, Desktop_ = false, ToolbarShown_ = true;
  int32_t PanelLeft_ = 0, PanelTop_ = 0, PanelWidth_ = 0, PanelHeight_ = 0;
  int32_t SavedX_ = 0, SavedY_ = 0, SavedW_ = 0, SavedH_ = 0;
  bool Saved_ = false;
  bool TextInput_ = false;
  // The next thing the controllers did, as the window's input: a click on
  // the toolbar strip is its button, and the system's pointer is warped
  // where the pointer moves (its own motion event then passed over).
  bool NextPadEvent(TInputEvent& out);
  std::unique_ptr<TSdlGamepads> Pads_;
  std::optional<std::pair<int32_t, int32_t>> PadWarp_;
  uint32_t LastWake_ = 0;
};

}  // namespace opal

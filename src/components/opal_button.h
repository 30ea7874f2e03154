// TOpalButton (kind 3): an image with a picture for each of its four states
// (normal, hover, down, clicked), a centred one-line caption and radio-group
// behaviour. A click queues the notify handler; the clicked picture always
// plays to its end before another state is taken.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "components/custom_images.h"

namespace opal {

class FontBackend;
class TFontPixelManager;
class TSkLabelList;

class TOpalButton : public TOpalImages {
 public:
  static constexpr uint8_t kNotifyEvent = PR_ONNOTIFY;
  enum TState : int32_t { kNormal = 0, kHover = 1, kDown = 2, kClicked = 3 };

  explicit TOpalButton(TOpalBaseList* owner);
  ~TOpalButton() override;

  uint8_t Kind() const override { return LT_BUTTON; }
  uint32_t ClassBit() const override { return pc::Button; }
  TOpalImageList* ShownList() const override;
  const TPropertyTable& Properties() const override;
  // The button repeats its picture in every state but the clicked one.
  bool Repeats() const override { return ButtonState != kClicked; }
  bool Update(int32_t elapsedMs) override;
  void ReleasePixels() override;

  // --- states ---
  void SetState(int32_t s);
  // Hover (1), pressed (2), clicked (3) sources; state 0 is PR_SOURCE.
  void SetStateSource(int state, const std::string& v);
  const std::string& StateSource(int state) const { return StateSources_[static_cast<size_t>(state)]; }
  // Whether state s has a picture (frames or a motion).
  bool StateHasPicture(int32_t s) const;
  void Click();

  // --- groups ---
  void SetGroupIndex(int32_t v);
  void SetSelected(bool v);
  void SetAllowAllUp(bool v);
  // The radio rule over the parent's buttons of this button's group.
  void UpdateGroup();

  // --- caption ---
  const std::string& Caption() const;
  void SetCaption(const std::string& v);
  TSkLabelList& CaptionList() { return *CaptionList_; }
  void SetFontName(const std::string& v);
  void SetFontHeight(int32_t v);
  void SetFontStyle(int32_t v);
  void SetFontColor(int32_t v);
  void SetAntialias(bool v);
  std::string FontName() const;
  int32_t FontHeight() const;
  int32_t FontStyle() const;
  int32_t FontColor() const;
  bool Antialias() const;

  void SetButtonPaused(bool v);

  // --- reactions ---
  void DoMouseMove(TMouseState& m) override;
  void DoMouseLeave(TMouseState& m) override;
  void DoLeftDown(TMouseState& m) override;
  void DoLeftUp(TMouseState& m) override;
  void DoKeyRepeat(const std::vector<uint8_t>& codes) override;

  int32_t ButtonState = kNormal;
  int32_t AfterClickState = kNormal;
  // 0 idle, 1 the left button is held on the button, −1 destroy at the next update.
  int32_t Pressing = 0;
  int32_t GroupIndex = 0;
  bool Selected = false;
  bool AllowAllUp = false;
  std::string OnNotify;

  void SaveToStream(TStream& s) const override;
  void LoadFromStream(TStream& s, int32_t version) override;

 protected:
  void DrawSelf(TCustomDIBX& canvas) override;

 private:
  // The buttons of the parent in this button's group, in child order.
  std::vector<TOpalButton*> GroupMembers() const;
  // Brings the motion of `state` into the control's Motion slot and back.
  void SwapMotion(int32_t from, int32_t to);
  bool Repeat() const { return ButtonState != kClicked; }
  void CaptionChanged();

  std::array<std::string, 4> StateSources_;
  // The motions of the states not shown; the shown state's is Motion.
  std::array<std::unique_ptr<TOpalMotion>, 4> StateMotions_;
  std::unique_ptr<FontBackend> OwnBackend_;
  std::unique_ptr<TFontPixelManager> OwnFonts_;
  std::unique_ptr<TSkLabelList> CaptionList_;
};

}  // namespace opal

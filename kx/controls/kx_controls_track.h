// Unit kx_controls: the track with its value and thumb, the track bar (the slider) and the
// scroll bar built on the same track.
#pragma once

#include <functional>
#include <string>

#include "kx/controls/kx_controls.h"

enum TkxOrientation : int { kxHorizontal, kxVertical };
extern const TEnumInfo kxOrientationInfo;

// A value between Min and Max shown by the style's "thumb" part. The thumb covers ViewportSize
// of the range (scroll bars) or is a square centred on the value (track bars, ViewportSize 0).
//
// Hostile settings stay usable: Min, Max, ViewportSize and Frequency ignore NaN and infinities
// (they keep what they had), a negative ViewportSize counts as 0 and a negative Frequency snaps
// and steps by its magnitude. SetValue ignores NaN and pins infinities to the ends. A Min above
// Max leaves an empty range: the value stays at Min and the thumb covers the track. A track of
// no width or height ignores the pointer rather than dividing by its size.
class TkxCustomTrack : public TkxControl {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxCustomTrack(TComponent* owner = nullptr);

  float Value() const { return value_; }
  // Snaps to Frequency, then clamps into Min .. Max - ViewportSize; fires OnTracking during a
  // drag and OnChange (during a drag only while Tracking), then places the thumb.
  void SetValue(float v);
  float Min() const { return min_; }
  void SetMin(float v);
  float Max() const { return max_; }
  // A Max below Min becomes Min + 0.001; ViewportSize and Value are cut to fit, without OnChange.
  void SetMax(float v);
  float ViewportSize() const { return viewport_size_; }
  void SetViewportSize(float v);
  int Orientation() const { return orientation_; }
  void SetOrientation(int v);
  bool Tracking() const { return tracking_; }
  void SetTracking(bool v) { tracking_ = v; }
  float Frequency() const { return frequency_; }
  void SetFrequency(float v);
  TNotifyEvent OnChange;
  // Fires during a drag, before OnChange.
  TNotifyEvent OnTracking;
  // For code that wires tracks together (a scroll bar and its scroll box): runs after OnChange
  // whenever OnChange would fire.
  std::function<void()> OnChangeProc;

  // The style part named "thumb" when it is a thumb; null without one.
  TkxThumb* Thumb() const { return thumb_.Get(); }
  // Where the thumb goes for the current value, in this track's coordinates.
  TkxRectF ThumbRect() const;
  // True from a press on the thumb to its release.
  bool IsDragging() const { return dragging_; }

  // What the thumb reports: pressed at `grab` (the thumb's coordinates), moved to `pointer`
  // (root coordinates), released.
  void ThumbDown(TkxPointF grab);
  void ThumbMove(TkxPointF grab, TkxPointF pointer);
  void ThumbUp();
  // Copies range, viewport and value from `other` without notifications (scroll bars keep
  // their inner track in step this way).
  void CopyRange(const TkxCustomTrack& other);

  void Realign() override;
  void ApplyStyle() override;
  std::string DefaultStyleName() const override;
  void MouseDown(TkxMouseButton button, unsigned shift, float x, float y) override;
  void KeyDown(int& key, uint32_t& key_char, unsigned shift) override;
  void MouseWheel(unsigned shift, float delta, bool& handled) override;
  // The value; a method reference sets OnChange, a number the value, anything else Min.
  TVariant GetData() const override;
  void SetData(const TVariant& value) override;

 protected:
  // The step of the arrow keys and the wheel: Frequency's magnitude, or 1.
  virtual float SmallStep() const;
  // The step of Page Up and Page Down: ViewportSize, or a tenth of the range.
  float PageStep() const;
  // Whether the wheel turns this track only while it has the focus (a slider in a scrolled
  // list must not steal the wheel from the list).
  virtual bool WheelNeedsFocus() const { return false; }
  // Fires OnChange and OnChangeProc.
  void Changed();

 private:
  // Steps the value by `delta` for a key or a wheel turn: one notification.
  void step_by(float delta);
  // The value at the pointer `p` (track coordinates) along the track; false on a track of no
  // length.
  bool value_at(TkxPointF p, float& v) const;

  TkxStylePart<TkxThumb> thumb_{*this, "thumb"};
  float value_ = 0;
  float min_ = 0;
  float max_ = 100;
  float viewport_size_ = 0;
  float frequency_ = 0;
  TkxOrientation orientation_ = kxHorizontal;
  bool tracking_ = true;
  bool dragging_ = false;
};

// The track inside scroll bars; publishes ViewportSize.
class TkxTrack : public TkxCustomTrack {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxTrack(TComponent* owner = nullptr);

 protected:
  // The wheel goes to the scroll bar around this track, which steps by its own SmallChange.
  bool WheelNeedsFocus() const override { return true; }
};

// The slider: a focusable track whose thumb marks the value ("trackbarstyle", or
// "vtrackbarstyle" when vertical).
class TkxTrackBar : public TkxCustomTrack {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxTrackBar(TComponent* owner = nullptr);

 protected:
  bool WheelNeedsFocus() const override { return true; }
};

// A scroll bar: a range with a visible part (ViewportSize), two small buttons that step by
// SmallChange and, between them, a track whose thumb is dragged and whose empty part pages.
// Its style ("scrollbarstyle", "vscrollbarstyle" when vertical) names the parts "leftbutton",
// "rightbutton" and "htrack" (or "topbutton", "bottombutton" and "vtrack").
class TkxScrollBar : public TkxCustomTrack {
 public:
  static const TkxPropertyTable Properties;
  TK_CLASS_INFO()
  explicit TkxScrollBar(TComponent* owner = nullptr);

  float SmallChange() const { return small_change_; }
  void SetSmallChange(float v);
  // The inner track part ("htrack", or "vtrack" when vertical), or null.
  TkxCustomTrack* Track() const;

  void Realign() override;
  void ApplyStyle() override;
  void FreeStyle() override;
  std::string DefaultStyleName() const override;

 protected:
  float SmallStep() const override { return small_change_; }

 private:
  TkxCustomButton* button(bool before) const;

  TkxStylePart<TkxCustomTrack> htrack_{*this, "htrack"};
  TkxStylePart<TkxCustomTrack> vtrack_{*this, "vtrack"};
  float small_change_ = 1;
  bool syncing_ = false;
};

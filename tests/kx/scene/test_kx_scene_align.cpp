// Alignment of visual objects in their container: slot kinds, their order, stacking, centring
// truncation, anchors, fit, and the demonstration window's own column layout.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kx/scene/kx_scene_visual.h"

namespace {

using V = TkxVisualObject;

// Position and size, not two corners. TkxRectF, used here for margins and padding, instead holds
// one distance per edge: left, top, right, bottom.
struct Box {
  float x, y, w, h;
  // Compares the floats exactly, so a half pixel left by a missing truncation fails a test.
  friend bool operator==(const Box&, const Box&) = default;
};

Box box_of(V& v) {
  return {v.Position()->X(), v.Position()->Y(), v.Width(), v.Height()};
}

// GoogleTest finds this overload through the argument's namespace and uses it to show readable
// boxes when a comparison fails.
void PrintTo(const Box& b, std::ostream* os) {
  *os << "(" << b.x << ", " << b.y << ") " << b.w << " x " << b.h;
}

// Bounds and padding are set before the alignment because aligning reads them: the old Y or right
// edge decides the stacking order, and the old size is what many slot kinds keep. Unless the
// parent is inside BeginUpdate, the child is already in its slot on return.
V* add(V& parent, TkxAlign align, Box b, TkxRectF padding = {}) {
  auto* c = new V(&parent);
  c->SetBounds(b.x, b.y, b.w, b.h);
  c->Padding()->SetRect(padding);
  parent.AddObject(c);
  c->SetAlign(align);
  return c;
}

struct OneChildCase {
  const char* name;
  Box container;
  TkxRectF margins;
  TkxAlign align;
  // The bounds before alignment; expected holds those after it, both relative to the container.
  Box child;
  TkxRectF padding;
  Box expected;
};

TEST(Align, OneChildPerSlotKind) {
  // Margins shrink the free rectangle and padding then insets the child. For "top with margins and
  // padding" x is 1 + 5 = 6, y is 2 + 6 = 8 and the width 100 - 1 - 3 - 5 - 7 = 84. Centring cuts
  // (20 - 11) / 2 = 4.5 to 4 and -5.5 to -5, whereas "fit tall" places its 25 wide child at 38,
  // not 37, from 37.5. A fit divides both sides by the larger ratio: 200 x 100 in 100 x 100 has
  // ratio 2 and becomes 100 x 50.
  const OneChildCase cases[] = {
      {"top", {0, 0, 100, 80}, {}, kaTop, {5, 40, 30, 10}, {}, {0, 0, 100, 10}},
      {"top with margins and padding",
       {0, 0, 100, 80},
       {1, 2, 3, 4},
       kaTop,
       {5, 40, 30, 10},
       {5, 6, 7, 8},
       {6, 8, 84, 10}},
      {"bottom", {0, 0, 100, 80}, {}, kaBottom, {5, 5, 30, 10}, {}, {0, 70, 100, 10}},
      {"left", {0, 0, 100, 80}, {}, kaLeft, {5, 5, 30, 10}, {}, {0, 0, 30, 80}},
      {"right", {0, 0, 100, 80}, {}, kaRight, {5, 5, 30, 10}, {}, {70, 0, 30, 80}},
      {"most top", {0, 0, 100, 80}, {}, kaMostTop, {5, 40, 30, 10}, {}, {0, 0, 100, 10}},
      {"client", {0, 0, 100, 80}, {}, kaClient, {5, 5, 30, 10}, {}, {0, 0, 100, 80}},
      {"client with padding",
       {0, 0, 948, 582},
       {},
       kaClient,
       {0, 0, 10, 10},
       {3, 3, 0, 3},
       {3, 3, 945, 576}},
      {"contents ignores margins",
       {0, 0, 100, 80},
       {10, 10, 10, 10},
       kaContents,
       {5, 5, 30, 10},
       {1, 2, 3, 4},
       {1, 2, 96, 74}},
      {"center truncates", {0, 0, 20, 20}, {}, kaCenter, {0, 0, 11, 11}, {}, {4, 4, 11, 11}},
      {"center of a larger child truncates toward zero",
       {0, 0, 20, 20},
       {},
       kaCenter,
       {0, 0, 31, 31},
       {},
       {-5, -5, 31, 31}},
      {"vert center keeps the width of the free rectangle",
       {0, 0, 100, 80},
       {},
       kaVertCenter,
       {7, 7, 30, 11},
       {},
       {0, 34, 100, 11}},
      {"horz center keeps the height",
       {0, 0, 100, 80},
       {},
       kaHorzCenter,
       {7, 7, 31, 10},
       {},
       {34, 0, 31, 80}},
      {"horizontal keeps its y",
       {0, 0, 100, 80},
       {},
       kaHorizontal,
       {7, 9, 30, 10},
       {},
       {0, 9, 100, 10}},
      {"vertical keeps its x", {0, 0, 100, 80}, {}, kaVertical, {7, 9, 30, 10}, {}, {7, 0, 30, 80}},
      {"fit wide", {0, 0, 100, 100}, {}, kaFit, {0, 0, 200, 100}, {}, {0, 25, 100, 50}},
      {"fit small grows", {0, 0, 100, 100}, {}, kaFit, {0, 0, 50, 25}, {}, {0, 25, 100, 50}},
      {"fit tall", {0, 0, 100, 100}, {}, kaFit, {0, 0, 100, 400}, {}, {38, 0, 25, 100}},
      {"fit left", {0, 0, 100, 100}, {}, kaFitLeft, {0, 0, 100, 400}, {}, {0, 0, 25, 100}},
      {"fit right", {0, 0, 100, 100}, {}, kaFitRight, {0, 0, 100, 400}, {}, {75, 0, 25, 100}},
      // Scaling an empty box up would divide by a ratio of 0: it stays empty, centred.
      {"fit of an empty child", {0, 0, 100, 100}, {}, kaFit, {7, 7, 0, 0}, {}, {50, 50, 0, 0}},
      {"fit in margins",
       {0, 0, 120, 100},
       {10, 0, 10, 0},
       kaFit,
       {0, 0, 200, 100},
       {},
       {10, 25, 100, 50}},
      {"top left never moves", {0, 0, 100, 80}, {}, kaTopLeft, {5, 6, 7, 8}, {}, {5, 6, 7, 8}},
      {"narrow container aligns nothing",
       {0, 0, 1.5f, 80},
       {},
       kaClient,
       {5, 6, 7, 8},
       {},
       {5, 6, 7, 8}},
  };
  for (const OneChildCase& c : cases) {
    SCOPED_TRACE(c.name);
    V root;
    root.SetBounds(c.container.x, c.container.y, c.container.w, c.container.h);
    // Set while the root is still empty, so the one alignment that matters happens inside add().
    root.Margins()->SetRect(c.margins);
    V* child = add(root, c.align, c.child, c.padding);
    EXPECT_EQ(box_of(*child), c.expected);
  }
}

// The picture starts at 278 + 3 = 281 and is 948 - 281 = 667 wide; its padding of 3 above and
// below leaves 582 - 6 = 576.
TEST(Align, DemonstrationWindowColumns) {
  V root;
  root.SetBounds(0, 0, 948, 582);
  V* column = add(root, kaLeft, {0, 0, 278, 100});
  V* picture = add(root, kaClient, {0, 0, 10, 10}, {3, 3, 0, 3});
  EXPECT_EQ(box_of(*column), (Box{0, 0, 278, 582}));
  EXPECT_EQ(box_of(*picture), (Box{281, 3, 667, 576}));

  // Inside the column: three top rows, a hidden top row stored below them, a client list.
  V* a = add(*column, kaTop, {0, 0, 278, 235});
  V* b = add(*column, kaTop, {0, 235, 278, 5});
  V* c = add(*column, kaTop, {0, 240, 278, 36});
  // Built by hand instead of with add(), since it has to be hidden before it joins the column and
  // gets its alignment.
  V* hidden = new V(column);
  hidden->SetBounds(0, 400, 278, 36);
  hidden->Padding()->SetRect({0, 3, 0, 0});
  hidden->SetVisible(false);
  column->AddObject(hidden);
  hidden->SetAlign(kaTop);
  V* list = add(*column, kaClient, {0, 0, 278, 10}, {0, 3, 0, 3});
  EXPECT_EQ(box_of(*a), (Box{0, 0, 278, 235}));
  EXPECT_EQ(box_of(*b), (Box{0, 235, 278, 5}));
  EXPECT_EQ(box_of(*c), (Box{0, 240, 278, 36}));
  // The three rows end at 235 + 5 + 36 = 276 and the hidden one takes no room. With padding of 3
  // at both ends the list starts at 279 and is 582 - 276 - 6 = 300 high.
  EXPECT_EQ(box_of(*list), (Box{0, 279, 278, 300}));

  // Showing the row realigns the column at once. Its stored Y of 400 puts it after the other top
  // rows, at 276 + 3 = 279; it ends at 315, so the list moves to 318 and shrinks to 582 - 315 - 6
  // = 261.
  hidden->SetVisible(true);
  EXPECT_EQ(box_of(*hidden), (Box{0, 279, 278, 36}));
  EXPECT_EQ(box_of(*list), (Box{0, 318, 278, 261}));

  // The window grows: the column keeps its width, the picture takes the rest.
  root.SetWidth(1000);
  EXPECT_EQ(box_of(*picture), (Box{281, 3, 719, 576}));
}

TEST(Align, StackingOrder) {
  {
    SCOPED_TRACE("top children stack by their current Y, not by child order");
    V root;
    root.SetBounds(0, 0, 100, 100);
    // Holds alignment back until both children exist. Otherwise the first would move to Y 0 as
    // soon as it was added and then sort before the second's 20.
    root.BeginUpdate();
    V* first = add(root, kaTop, {0, 50, 10, 10});
    V* second = add(root, kaTop, {0, 20, 10, 20});
    root.EndUpdate();
    EXPECT_EQ(box_of(*second), (Box{0, 0, 100, 20}));
    EXPECT_EQ(box_of(*first), (Box{0, 20, 100, 10}));
  }
  {
    SCOPED_TRACE("right children with the same right edge: the later child is at the far right");
    V root;
    root.SetBounds(0, 0, 100, 100);
    V* first = add(root, kaRight, {50, 0, 10, 10});
    // The first now sits at 90..100; give the second the same right edge.
    V* second = add(root, kaRight, {80, 0, 20, 10});
    // Both right edges are at 100, so child order decides: the later child takes 80..100 and
    // pushes the earlier one to 70..80.
    EXPECT_EQ(box_of(*second), (Box{80, 0, 20, 100}));
    EXPECT_EQ(box_of(*first), (Box{70, 0, 10, 100}));
  }
  {
    SCOPED_TRACE("most-top goes before top whatever the order");
    V root;
    root.SetBounds(0, 0, 100, 100);
    V* top = add(root, kaTop, {0, 0, 10, 10});
    V* most = add(root, kaMostTop, {0, 90, 10, 5});
    EXPECT_EQ(box_of(*most), (Box{0, 0, 100, 5}));
    EXPECT_EQ(box_of(*top), (Box{0, 5, 100, 10}));
  }
  {
    SCOPED_TRACE("top children beyond the height: later ones keep their own heights");
    V root;
    root.SetBounds(0, 0, 100, 50);
    add(root, kaTop, {0, 0, 10, 40});
    add(root, kaTop, {0, 1, 10, 30});
    // Added with the height it should keep; the rows above already use 40 + 30 = 70 of the 50
    // available.
    V* client = add(root, kaClient, {0, 0, 10, 7});
    // The free rectangle runs from 70 to 50: its height is negative, so the child keeps 7.
    EXPECT_EQ(box_of(*client), (Box{0, 70, 100, 7}));
  }
}

// The children are placed at the old size first, since anchors and scaling work from the change in
// the container's size. Right and bottom anchors move by the growth, here 50 each way: 150 + 50 =
// 200 and 70 + 50 = 120.
TEST(Align, AnchorsAndScale) {
  V root;
  root.SetBounds(0, 0, 200, 100);
  V* tl = add(root, kaTopLeft, {10, 10, 20, 20});
  V* tr = add(root, kaTopRight, {150, 10, 20, 20});
  V* bl = add(root, kaBottomLeft, {10, 70, 20, 20});
  V* br = add(root, kaBottomRight, {150, 70, 20, 20});
  V* sc = add(root, kaScale, {20, 10, 40, 20});
  root.SetWidth(250);
  root.SetHeight(150);
  EXPECT_EQ(box_of(*tl), (Box{10, 10, 20, 20}));
  EXPECT_EQ(box_of(*tr), (Box{200, 10, 20, 20}));
  EXPECT_EQ(box_of(*bl), (Box{10, 120, 20, 20}));
  EXPECT_EQ(box_of(*br), (Box{200, 120, 20, 20}));
  // Width 200 -> 250 (x 1.25), then height 100 -> 150 (x 1.5).
  EXPECT_EQ(box_of(*sc), (Box{25, 15, 50, 30}));
}

TEST(Align, UpdatesAndChangesThatRealign) {
  V root;
  root.SetBounds(0, 0, 100, 100);
  V* top = add(root, kaTop, {0, 0, 10, 10});
  V* client = add(root, kaClient, {0, 0, 10, 10});
  // Both changes below are held until EndUpdate, which then applies them in one alignment: 60
  // wide, and 100 - 30 = 70 high.
  root.BeginUpdate();
  top->SetHeight(30);
  root.SetWidth(60);
  EXPECT_EQ(box_of(*client), (Box{0, 10, 100, 90}));  // nothing while updating
  root.EndUpdate();
  EXPECT_EQ(box_of(*client), (Box{0, 30, 60, 70}));
  // The width recorded by the last alignment has caught up with the new one.
  EXPECT_EQ(root.LastWidth(), 60);

  // Margins of the container and padding of a child realign.
  root.Margins()->SetRect({5, 0, 5, 0});
  EXPECT_EQ(box_of(*client), (Box{5, 30, 50, 70}));
  client->Padding()->SetRect({0, 0, 0, 10});
  EXPECT_EQ(box_of(*client), (Box{5, 30, 50, 60}));
  // A change of the child order.
  V* left = add(root, kaLeft, {0, 0, 10, 10});
  EXPECT_EQ(box_of(*left), (Box{5, 30, 10, 70}));
  // The left child takes 10 from the client's 50, and the client's bottom padding of 10 still
  // applies, which is why it is 60 high and the left child 70.
  EXPECT_EQ(box_of(*client), (Box{15, 30, 40, 60}));
  // Unaligned again: stays where it is; the client takes the room back.
  left->SetAlign(kaNone);
  EXPECT_EQ(box_of(*client), (Box{5, 30, 50, 60}));
}

// A container whose height follows its width (a fifth of it), like a wrapping text.
class FixedHeight : public TkxVisualObject {
 public:
  using TkxVisualObject::TkxVisualObject;
  // The inherited alignment runs first; the height is then derived from the width the parent has
  // just given. SetHeight changes the size while the parent is still placing children, which is
  // the situation under test.
  void Realign() override {
    TkxVisualObject::Realign();
    SetHeight(Width() / 5);
  }
};

TEST(Align, ChildThatChangesItsOwnSizeCorrectsTheFreeRectangle) {
  V root;
  root.SetBounds(0, 0, 100, 100);
  auto* row = new FixedHeight(&root);
  // 10 x 2 already satisfies the one-fifth rule, so the height changes only once the alignment
  // widens the row.
  row->SetBounds(0, 0, 10, 2);
  root.AddObject(row);
  row->SetAlign(kaTop);
  V* second = add(root, kaTop, {0, 50, 5, 5});
  // Given the full width, the row grew from 2 to 20; the next top child sits below that.
  EXPECT_EQ(box_of(*row), (Box{0, 0, 100, 20}));
  // Y 20 shows that the parent used the row's height after its own change; with the height from
  // before, this child would be at 2.
  EXPECT_EQ(box_of(*second), (Box{0, 20, 100, 5}));
}

}  // namespace

namespace {

TEST(Align, ValueNamesLineUpWithTheEnumeration) {
  // Stops here on a wrong count, because the lookups below rely on names and values running in
  // step.
  ASSERT_EQ(kxAlignInfo.Names.size(), 24u);
  EXPECT_STREQ(kxAlignInfo.NameOf(kaNone), "kaNone");
  EXPECT_STREQ(kxAlignInfo.NameOf(kaClient), "kaClient");
  EXPECT_STREQ(kxAlignInfo.NameOf(kaFitRight), "kaFitRight");
  // The lower-case spelling shows that looking up a value by name ignores case.
  EXPECT_EQ(kxAlignInfo.ValueOf("kacenter"), kaCenter);
}

}  // namespace

// TfrmMain::DumpScene: the scene's own state as text, for tests that drive the real window and
// read what it shows by name rather than from hand-kept copies.
#include <string>
#include <vector>

#include "app/main.h"
#include "kx/core/kx_scene_encodings.h"

namespace {

// A text in double quotes, with quotes, backslashes and line breaks escaped: one object, one
// line, whatever the texts hold.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + '"';
}

std::string yes_no(bool v) {
  return v ? "True" : "False";
}

void track_values(std::string& line, const TkxCustomTrack& t) {
  line += " Value=" + FloatToText(t.Value()) + " Min=" + FloatToText(t.Min()) +
          " Max=" + FloatToText(t.Max());
}

// The values of the controls that carry data.
void data_of(std::string& line, TkxVisualObject& obj) {
  if (auto* c = dynamic_cast<TkxControl*>(&obj)) line += " Enabled=" + yes_no(c->Enabled());
  if (auto* list = dynamic_cast<TkxStringListBox*>(&obj)) {
    std::string items;
    for (int i = 0; i < list->Items()->Count(); ++i)
      items += (i ? "|" : "") + list->Items()->Strings(i);
    line += " ItemIndex=" + std::to_string(list->ItemIndex()) +
            " Selected=" + quoted(list->GetData().AsString()) + " Items=" + quoted(items);
  } else if (auto* box = dynamic_cast<TkxListBox*>(&obj)) {
    line +=
        " ItemIndex=" + std::to_string(box->ItemIndex()) + " Count=" + std::to_string(box->Count());
  } else if (auto* item = dynamic_cast<TkxListBoxItem*>(&obj)) {
    // A settings row: its text and the values of the parts its style binds.
    line += " Text=" + quoted(item->Text());
    if (auto* t = dynamic_cast<TkxCustomTrack*>(item->FindBindingObject("track")))
      track_values(line, *t);
    if (TkxObject* readout = item->FindBindingObject("value"))
      line += " Readout=" + quoted(readout->GetData().AsString());
    if (TkxObject* color = item->FindBindingObject("color"))
      line += " Color=" + quoted(color->GetData().AsString());
    if (item->FindBindingObject("desc"))
      line += " Desc=" + quoted(item->GetBindingValue("desc").AsString());
  } else if (auto* text = dynamic_cast<TkxTextControl*>(&obj)) {
    line += " Text=" + quoted(text->Text());
  } else if (auto* track = dynamic_cast<TkxCustomTrack*>(&obj)) {
    track_values(line, *track);
  } else if (auto* image = dynamic_cast<TkxImage*>(&obj)) {
    line += " Picture=" + std::to_string(image->Bitmap()->Width()) + "x" +
            std::to_string(image->Bitmap()->Height());
    // The picture area: how the picture is shown, and whether a preview stands in for it.
    if (auto* view = dynamic_cast<TqfPictureView*>(image))
      line += " Zoom=" + FloatToText(view->Zoom()) + " Origin=" + PointToText(view->Origin()) +
              " Fitted=" + yes_no(view->Fitted()) + " Preview=" + yes_no(view->ShowingPreview());
  } else if (auto* point = dynamic_cast<TkxSelectionPoint*>(&obj)) {
    line += " Point=" + PointToText(point->Position()->Point());
  } else if (auto* combo = dynamic_cast<TkxComboColorBox*>(&obj)) {
    line += " Color=" + quoted(combo->Color());
  }
}

void dump(std::string& out, TkxVisualObject& obj, const std::string& path) {
  const TkxRectF r = obj.AbsoluteRect();
  std::string line = path + " " + obj.ClassName() + " Bounds=(" + FloatToText(r.Left) + "," +
                     FloatToText(r.Top) + "," + FloatToText(r.Right - r.Left) + "," +
                     FloatToText(r.Bottom - r.Top) + ") Visible=" + yes_no(obj.Visible()) +
                     " Opacity=" + FloatToText(obj.Opacity());
  data_of(line, obj);
  out += line + "\n";
  // A control's style copy is its look, not its state: its parts are left out.
  const auto* control = dynamic_cast<TkxControl*>(&obj);
  const TkxObject* style = control ? control->ResourceLink() : nullptr;
  // A scroll box keeps its rows in a content object inside its style: they are listed as its
  // own children.
  auto* box = dynamic_cast<TkxScrollBox*>(&obj);
  std::vector<TkxObject*> children = obj.ChildList();
  if (box && box->Content())
    children.insert(children.end(), box->Content()->ChildList().begin(),
                    box->Content()->ChildList().end());
  int index = 0;
  for (TkxObject* child : children) {
    auto* v = dynamic_cast<TkxVisualObject*>(child);
    if (!v || child == style) continue;
    const std::string name = v->Name().empty()
                                 ? std::string(v->ClassName()) + "[" + std::to_string(index) + "]"
                                 : v->Name();
    ++index;
    dump(out, *v, path + "/" + name);
  }
}

}  // namespace

std::string TfrmMain::DumpScene() const {
  std::string out;
  dump(out, *Root1, Root1->Name());
  out += "CurrentFilter=" + quoted(CurrentFilter ? CurrentFilterRec.Name : std::string()) + "\n";
  out += "Progress=" +
         std::string(ProgressAnimation ? (ProgressAnimation->Running() ? "Running" : "Stopped")
                                       : "None") +
         "\n";
  return out;
}

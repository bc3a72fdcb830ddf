// TkxResources: a set of style objects under one root, built from the text form of component
// streams (Resource, FileName) or stored as the binary property "ResourcesBin", and the scenes
// that take their styles from it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kx/scene/kx_scene_object.h"
#include "tk/tk_strings.h"

class TkxScene;

class TkxResources : public TComponent {
 public:
  static const TPropertyTable Properties;
  TK_CLASS_INFO()

  explicit TkxResources(TComponent* owner = nullptr);
  // Leaves the scenes that use it without a style.
  ~TkxResources() override;

  // The style root (as a rule a TkxBackground whose children are style objects), or null.
  TkxObject* Root() const { return root_.get(); }
  // Replaces the root and restyles every scene that uses these resources.
  void SetRoot(std::unique_ptr<TkxObject> root);
  // Reads a binary component stream as the new root (in design state: style objects are
  // templates and nothing in them runs). Raises EReadError when it does not read; the root
  // stays as it was.
  void LoadRootFromStream(std::span<const uint8_t> data);

  // The style in the text form. Changing it rebuilds the root; a text that does not parse
  // raises EParserError (naming line and column) or EReadError, and both the text and the root
  // go back to what they were.
  TStringList* Resource() { return &resource_; }
  const std::string& FileName() const { return file_name_; }
  // Outside loading, reads the file at once: first in the executable's folder, then as given.
  // A file that does not exist changes nothing. One that cannot be read (a directory, a device,
  // no permission) raises EFOpenError or EReadError, and so do a text that does not parse (as
  // "FILE:LINE:COLUMN: reason") and files that name each other in a loop or nest too deeply (the
  // message names the chain); the name, the text and the root then stay as they were.
  void SetFileName(const std::string& v);

  // The scenes whose Style these resources are; scenes join and leave through TkxScene::SetStyle
  // and their destructor.
  const std::vector<TkxScene*>& Scenes() const { return scenes_; }
  void AddScene(TkxScene* scene);
  void RemoveScene(TkxScene* scene);

  void DefineProperties(TFiler& filer) override;
  void Loaded() override;

 private:
  void text_changed();
  void load_file();

  std::unique_ptr<TkxObject> root_;
  TStringList resource_;
  std::string good_text_;
  std::string file_name_;
  std::vector<TkxScene*> scenes_;
  bool reverting_ = false;
};

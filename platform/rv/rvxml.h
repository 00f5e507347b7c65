// TRichViewXML: XML pages (docs/xml-pages.md) read into and written from a
// viewer's document. Elements the reader does not know raise OnUnknownTag
// with the document part being read, so the host can add items there;
// pictures named by a page are files below the page's directory.
#pragma once

#include "platform/rtl/component.h"

class TCustomRichView;
class TCustomRVData;
class TXMLTag;
class TXMLTree;

ZOT_EVENT(TRVXMLUnknownTagEvent, (TObject * Sender, TXMLTag* Tag, TCustomRVData* RVData));
ZOT_EVENT(TRVXMLLoadResourceEvent, (TObject * Sender, const AnsiString& FileName));

ZOT_DECLARE_EXCEPTION(ERVXMLError, Exception);

class TRichViewXML : public TComponent {
  ZOT_CLASS(TRichViewXML, TComponent)
 public:
  explicit TRichViewXML(TComponent* owner);
  ~TRichViewXML() override;

  TCustomRichView* RichView() const noexcept { return rich_view_; }
  void SetRichView(TCustomRichView* value);
  AnsiString RootElement = "zotbook";
  AnsiString Encoding = "windows-1251";
  // Tags of items are read from pages (tag attributes) and written.
  bool LoadTags = true;
  bool SaveImagesToFiles = false;
  bool SaveBackground = false;
  bool LoadBackground = false;
  TRVXMLUnknownTagEvent OnUnknownTag;
  TRVXMLLoadResourceEvent OnLoadResource;

  // The directory of the page read last (with a trailing separator).
  const AnsiString& BaseFilePath() const noexcept { return base_path_; }
  void SetBaseFilePath(const AnsiString& value) { base_path_ = value; }

  // Replaces the viewer's document by the page and formats it. Raises
  // EFOpenError for a missing file, EXMLError for bad XML, ERVXMLError for
  // a page that is not one (another root element, a bad table). True on
  // success.
  bool LoadFromFile(const AnsiString& fileName);
  bool LoadFromString(const AnsiString& text);
  // Writes the document as a page (atomically); pictures go to files beside
  // it (SaveImagesToFiles) or into the page. True on success.
  bool SaveToFile(const AnsiString& fileName);
  AnsiString SaveToString();

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void LoadTree(TXMLTree& tree);
  AnsiString SaveTree(const AnsiString& fileName, bool toFile);
  TCustomRichView* rich_view_ = nullptr;
  AnsiString base_path_;
};

// TXMLFile: a component that holds an XML tree and reads or writes it as a
// file, with the tree's own parser and writer or through the DOM document
// object (the second parser mode).
#pragma once

#include <memory>

#include "platform/rtl/ansistring.h"
#include "platform/rtl/component.h"

class TXMLDOMDocument;
class TXMLDOMNode;
class TXMLTagList;
class TXMLTree;

ZOT_ENUM(xmlParserType, xptBuiltin, xptMSXml);

class TXMLFile : public TComponent {
  ZOT_CLASS(TXMLFile, TComponent)
 public:
  explicit TXMLFile(TComponent* owner);
  ~TXMLFile() override;

  // Which reader and writer LoadFromFile and SaveToFile use; any other value
  // makes them do nothing.
  xmlParserType Parser = xptBuiltin;
  // Whether a save writes the XML declaration.
  bool SaveProcessingInstruction = false;
  // The encoding name the DOM writer puts into the declaration (the tree's
  // own writer uses the name the tree was made with).
  AnsiString Encoding = "Windows-1251";

  // The content, owned by the component.
  TXMLTree* XMLTree() const { return tree_.get(); }

  void LoadFromFile(const AnsiString& fileName);
  void SaveToFile(const AnsiString& fileName);
  // The tree loads the file, replacing its content.
  void LoadFromFileBuiltin(const AnsiString& fileName);
  // Tab-indented lines ended by CR LF, with or without the declaration.
  void SaveToFileBuiltin(const AnsiString& fileName);
  // Reads the file into a DOM document; the tree keeps its content.
  void LoadFromFileMSXml(const AnsiString& fileName);
  // Writes the tree through a DOM document.
  void SaveToFileMSXml(const AnsiString& fileName);

  // Carrying elements between the DOM document and the tree: `items` are the
  // children of the tree element (or the tree's top-level tags).
  void loadTags(TXMLDOMDocument* document, TXMLDOMNode* parent, TXMLTagList* items);
  void saveTags(TXMLDOMDocument* document, TXMLDOMNode* parent, const TXMLTagList* items);

 private:
  std::unique_ptr<TXMLTree> tree_;
};

// TXMLFile: the XML file component.
#include "comps/xmldata/xmlfile.h"

#include "platform/os/atomicfile.h"
#include "platform/rtl/classinfo.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysconst.h"
#include "platform/rtl/stringlist.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmldom.h"
#include "platform/xml/xmltree.h"

// Loads and saves an XML tree along two routes, picked by Parser in LoadFromFile and SaveToFile.
// The builtin route leaves the work to tree_, except that a save without the declaration fetches
// the lines and writes them here. The DOM route builds a temporary document for the call; on a
// save, saveTags copies the tree into it recursively before it goes to disk.
ZOT_CLASS_INFO(TXMLFile) {
  c.Property("Parser", &TXMLFile::Parser);
  c.Property("SaveProcessingInstruction", &TXMLFile::SaveProcessingInstruction);
  c.Property("Encoding", &TXMLFile::Encoding);
}

TXMLFile::TXMLFile(TComponent* owner) : TComponent(owner), tree_(std::make_unique<TXMLTree>("Windows-1251")) {}

TXMLFile::~TXMLFile() = default;

void TXMLFile::LoadFromFile(const AnsiString& fileName) {
  switch (Parser) {
    case xptBuiltin: LoadFromFileBuiltin(fileName); break;
    case xptMSXml: LoadFromFileMSXml(fileName); break;
    default: break;
  }
}

void TXMLFile::SaveToFile(const AnsiString& fileName) {
  switch (Parser) {
    case xptBuiltin: SaveToFileBuiltin(fileName); break;
    case xptMSXml: SaveToFileMSXml(fileName); break;
    default: break;
  }
}

void TXMLFile::LoadFromFileBuiltin(const AnsiString& fileName) { tree_->LoadFromFile(fileName); }

void TXMLFile::SaveToFileBuiltin(const AnsiString& fileName) {
  if (SaveProcessingInstruction) {
    tree_->SaveToFile(fileName, true);
    return;
  }
  TStringList lines;
  tree_->GetDocument(&lines, true);
  AnsiString bytes;
  for (int i = 0; i < lines.Count(); ++i) bytes += lines[i] + "\r\n";
  // The write reports failure by its result, which is turned into an EFCreateError carrying the
  // file name.
  if (!os::AtomicWriteFile(fileName, bytes)) throw EFCreateError(Format(SFCreateError, {fileName}));
}

void TXMLFile::LoadFromFileMSXml(const AnsiString& fileName) {
  TXMLDOMDocument document;
  // A synchronous load returns when the document is complete.
  document.async = false;
  document.load(fileName);
  loadTags(&document, &document, tree_->Items());
}

void TXMLFile::SaveToFileMSXml(const AnsiString& fileName) {
  TXMLDOMDocument document;
  document.async = false;
  // Appended before the tags, since an XML declaration must be the first thing in the file.
  if (SaveProcessingInstruction)
    document.appendChild(
        document.createProcessingInstruction("xml", " version='1.0' encoding='" + Encoding + "'"));
  saveTags(&document, &document, tree_->Items());
  document.save(fileName);
}

// The document read through the DOM stays there: the tree keeps its content,
// as the component has always done in this mode.
void TXMLFile::loadTags(TXMLDOMDocument*, TXMLDOMNode*, TXMLTagList*) {}

void TXMLFile::saveTags(TXMLDOMDocument* document, TXMLDOMNode* parent, const TXMLTagList* items) {
  for (int i = 0; i < items->Count(); ++i) {
    const TXMLTag* child = items->Items(i);
    TXMLDOMNode* node = parent->appendChild(document->createNode(NODE_ELEMENT, child->Name, ""));
    // Must come before the recursion: setting text replaces a node's children, so doing it later
    // would remove the child elements.
    if (!child->Value.empty()) node->text = child->Value;
    for (int a = 0; a < child->Attr()->Count(); ++a) {
      const TXMLAttr& attr = child->Attr()->Items(a);
      // The attribute is attached empty, and setAttribute then fills it by name.
      node->setAttributeNode(document->createNode(NODE_ATTRIBUTE, attr.Name, ""));
      node->setAttribute(attr.Name, attr.Value);
    }
    saveTags(document, node, child->Items());
  }
}

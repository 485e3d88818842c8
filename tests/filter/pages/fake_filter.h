// A stand-in for the filter: the two configuration interfaces over one
// configuration document, with the filter's own conversions and validation,
// and the one state rule the pages meet (no change while the output pin is
// connected). Plus ISpecifyPropertyPages, offering page 2 like the filter.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include <cstring>
#include <string>

#include "filter/config_document.h"
#include "filter/config_keywords.h"
#include "filter/config_replace.h"
#include "filter/settings_convert.h"
#include "KaVideoProc.h"

class FakeFilter : public IKaVideoProc, public IKaXMLFilterConfig, public ISpecifyPropertyPages {
 public:
  FakeFilter() { BuildDefaultDocument(&doc); }

  IUnknown* Unknown() { return static_cast<IKaVideoProc*>(this); }

  // Sets the document directly, past the interfaces' rules.
  void Load(const char* text) { parsedOk = ParseConfigText(text, &doc); }
  std::string Text() const { return PrintConfigDocument(doc); }
  // The printed document without its line breaks and tabs.
  std::string TextOnOneLine() const {
    std::string one;
    for (char c : Text())
      if (c != '\n' && c != '\t') one += c;
    return one;
  }
  const TiXmlElement* Element(const char* name) const { return FindConfigElement(doc, name); }
  const char* Attr(const char* element, const char* name) const {
    return AttributeText(Element(element), name);
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IKaVideoProc))
      *ppv = static_cast<IKaVideoProc*>(this);
    else if (IsEqualGUID(riid, IID_IKaXMLFilterConfig))
      *ppv = static_cast<IKaXMLFilterConfig*>(this);
    else if (IsEqualGUID(riid, IID_ISpecifyPropertyPages))
      *ppv = static_cast<ISpecifyPropertyPages*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }

  STDMETHODIMP GetSettings(VideoProcSettings* s) override {
    if (!s) return E_POINTER;
    std::memset(s, 0, sizeof *s);
    XMLToSettings(tables, doc, s);
    return S_OK;
  }
  STDMETHODIMP SetSettings(const VideoProcSettings* s) override {
    ++sets;
    if (!s) return E_POINTER;
    if (outputConnected) return E_FAIL;
    return ReplaceConfigFromSettings(tables, s, &doc);
  }
  STDMETHODIMP SetXMLConfig(const char* text) override {
    ++sets;
    if (!text) return E_POINTER;
    if (outputConnected) return E_FAIL;
    return ReplaceConfigFromText(tables, text, &doc);
  }
  STDMETHODIMP GetXMLConfig(char** text) override {
    if (!text) return E_POINTER;
    if (giveNoText) return S_OK;
    std::string printed = giveBrokenText ? std::string("<configuration><a>") : Text();
    auto* copy = static_cast<char*>(CoTaskMemAlloc(printed.size() + 1));
    if (!copy) return E_OUTOFMEMORY;
    std::memcpy(copy, printed.c_str(), printed.size() + 1);
    *text = copy;
    return S_OK;
  }

  STDMETHODIMP GetPages(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    pages->cElems = 1;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = CLSID_KaVideoProcPropertyPage2;
    return S_OK;
  }

  KeywordTables tables;
  TiXmlDocument doc;
  bool parsedOk = true;
  bool outputConnected = false;
  bool giveNoText = false;      // GetXMLConfig succeeds without text
  bool giveBrokenText = false;  // GetXMLConfig hands out text that does not parse
  int sets = 0;
  LONG refs = 1;
};

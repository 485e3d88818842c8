/*
 * Edits the filter's configuration as an XML document of the page's own. Connecting fetches and
 * parses it, activating shows it in the controls, and deactivating or applying rebuilds it from
 * them; applying then prints it and hands it to the filter. Filling is driven by two tables, but
 * the rebuild is written out element by element because some elements and attributes depend on
 * other controls. The lists keep keyword pointers as item data, and a null pointer means that the
 * attribute is left out.
 */
#include "filter/pages/xml_page.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "filter/config_document.h"
#include "filter/pages/page_controls.h"

namespace {

// Item data is the document keyword; 0 stands for a left-out attribute.
LPARAM Key(const char* keyword) { return reinterpret_cast<LPARAM>(keyword); }

// The item data points to string literals, which live as long as the module, so nothing has to be
// freed when a list is emptied.
const ComboChoice kQuality[] = {
    {L"Normal", Key("normal")}, {L"Low", Key("low")}, {L"High", Key("high")}};
const ComboChoice kPlacement[] = {{L"Standard", Key("standard")}, {L"Stretch", Key("stretch")}};
const ComboChoice kResize[] = {{L"Automatic", 0},
                               {L"Bilinear", Key("bilinear")},
                               {L"Bicubic", Key("bicubic")},
                               {L"Lanczos", Key("lanczos")},
                               {L"Spline36", Key("spline36")},
                               {L"Superresolution", Key("superresolution")}};
const ComboChoice kFrc[] = {{L"Automatic", 0},
                            {L"Nearest Neighbour", Key("nearestneighbour")},
                            {L"Motion Compensated", Key("motioncompensated")},
                            {L"Motion Compensated High Quality", Key("motioncompensated_hq")}};
const ComboChoice kFrameStructure[] = {{L"Progressive", Key("progressive")},
                                       {L"Interlaced", Key("interlaced")}};
const ComboChoice kDeint[] = {{L"Automatic", 0},
                              {L"Weave", Key("weave")},
                              {L"Blend", Key("blend")},
                              {L"Bob", Key("bob")},
                              {L"Motion Adaptive", Key("motionadaptive")},
                              {L"Motion Compensated", Key("motioncompensated")}};
// The null entry suits progressive output. If it is chosen beside an interlaced structure,
// DialogToXML writes top field first.
const ComboChoice kDominance[] = {{L"Not applicable", 0},
                                  {L"Top Field First", Key("topfieldfirst")},
                                  {L"Bottom Field First", Key("bottomfieldfirst")}};
const ComboChoice kColorSpace[] = {{L"YV12", Key("yv12")},
                                   {L"NV12", Key("nv12")},
                                   {L"RGB32", Key("rgb32")},
                                   {L"ARGB32", Key("argb32")}};
const ComboChoice kMatrix[] = {
    {L"Automatic", 0}, {L"BT.601", Key("bt601")}, {L"BT.709", Key("bt709")}};
// "0" is a real keyword here, not a null pointer; DialogToXML recognises it and leaves the whole
// element out.
const ComboChoice kRotate[] = {
    {L"0", Key("0")}, {L"90", Key("90")}, {L"180", Key("180")}, {L"270", Key("270")}};

// Where each list's keyword lives in the document: an element's text when
// attribute is null, else that attribute.
struct KeywordField {
  int id;
  const ComboChoice* choices;
  size_t count;
  const char* element;
  const char* attribute;
};

// Expands to two initialisers, the list and its length, for the choices and count members.
#define KA_LIST(list) list, sizeof list / sizeof list[0]
// Used only to fill the dialog. A new row also needs its own write in DialogToXML, or the value
// would be shown and then lost in the next rebuild.
const KeywordField kKeywordFields[] = {
    {IDC_QUALITY, KA_LIST(kQuality), "quality", nullptr},
    {IDC_PLACEMENT, KA_LIST(kPlacement), "frameplacement", nullptr},
    {IDC_RESIZE_METHOD, KA_LIST(kResize), "resolution", "resizemethod"},
    {IDC_FRC_METHOD, KA_LIST(kFrc), "framerate", "conversionmethod"},
    {IDC_FRAME_STRUCTURE, KA_LIST(kFrameStructure), "framestructure", nullptr},
    {IDC_DEINT_METHOD, KA_LIST(kDeint), "framestructure", "deinterlacemethod"},
    {IDC_DOMINANCE, KA_LIST(kDominance), "framestructure", "dominance"},
    {IDC_COLOR_SPACE, KA_LIST(kColorSpace), "colorspace", nullptr},
    {IDC_MATRIX, KA_LIST(kMatrix), "colorspace", "matrixcoefficients"},
    {IDC_ROTATE_ANGLE, KA_LIST(kRotate), "rotate", nullptr},
};
#undef KA_LIST

// Integer attributes shown in numeric edits.
struct NumberField {
  int id;
  const char* element;
  const char* attribute;
};

// Also used only for filling; DialogToXML names the same controls again when it writes them.
const NumberField kNumberFields[] = {
    {IDC_WIDTH, "resolution", "width"},     {IDC_HEIGHT, "resolution", "height"},
    {IDC_FRAME_RATE_NUM, "framerate", "num"}, {IDC_FRAME_RATE_DEN, "framerate", "denom"},
    {IDC_CROP_LEFT, "crop", "left"},        {IDC_CROP_TOP, "crop", "top"},
    {IDC_CROP_RIGHT, "crop", "right"},      {IDC_CROP_BOTTOM, "crop", "bottom"},
    {IDC_BORDER_R, "bordercolor", "r"},     {IDC_BORDER_G, "bordercolor", "g"},
    {IDC_BORDER_B, "bordercolor", "b"},     {IDC_BORDER_A, "bordercolor", "a"},
};

// With no keyword the first entry; else the first entry with that keyword,
// or the first entry when none has it.
void SelectComboByKeyword(HWND dialog, int id, const char* keyword) {
  HWND combo = GetDlgItem(dialog, id);
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  LRESULT chosen = 0;
  // A null keyword ends the loop at once and leaves entry 0 chosen. In the resize list, "lanczos"
  // selects index 3 and an unknown "cubic" falls back to index 0, Automatic.
  for (LRESULT i = 0; keyword && i < count; ++i) {
    const char* entry = reinterpret_cast<const char*>(SendMessageW(combo, CB_GETITEMDATA, i, 0));
    // Entries for automatic choice hold null and cannot be compared. A failed query returns
    // CB_ERR, which must not be used as a pointer.
    if (entry && entry != reinterpret_cast<const char*>(CB_ERR) &&
        std::strcmp(entry, keyword) == 0) {
      chosen = i;
      break;
    }
  }
  SendMessageW(combo, CB_SETCURSEL, chosen, 0);
}

// The selected entry's keyword, null for a left-out attribute. A list without
// a selection counts as showing its first entry.
const char* SelectedKeyword(HWND dialog, int id) {
  LPARAM data = SelectedItemData(dialog, id);
  // Matches SelectComboByKeyword, which also falls back to the first entry.
  if (data == CB_ERR) data = SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, 0, 0);
  // Still an error after the fallback means that the list has no entries.
  if (data == CB_ERR) return nullptr;
  return reinterpret_cast<const char*>(data);
}

bool Is(const char* keyword, const char* expected) {
  return keyword && std::strcmp(keyword, expected) == 0;
}

// Numbers from the dialog are 32-bit and written with "%d".
int32_t ReadEditInt(HWND dialog, int id) {
  // The cast undoes the unsigned display: an attribute of -1 is shown as 4294967295 and comes back
  // as -1.
  return static_cast<int32_t>(ReadEditUnsigned(dialog, id));
}

void SetIntFromEdit(TiXmlElement* element, const char* name, HWND dialog, int id) {
  SetIntAttribute(element, name, ReadEditInt(dialog, id));
}

struct NumberEdit {
  const char* attribute;
  int id;
};

// An element whose numbers are all zero says nothing and is left out.
void AddNumbersUnlessAllZero(TiXmlElement* root, const char* name, HWND dialog,
                             std::initializer_list<NumberEdit> edits) {
  bool any = false;
  for (const NumberEdit& e : edits) any = any || ReadEditInt(dialog, e.id) != 0;
  // For the border this decides more than tidiness: the engine conversion turns the border on
  // whenever the element exists, so four zeros mean no border.
  if (!any) return;
  TiXmlElement* element = AddElement(root, name);
  // Once one number is non-zero all are written, so a crop of only 8 on the right still gets
  // explicit zeros for the other sides.
  for (const NumberEdit& e : edits) SetIntFromEdit(element, e.attribute, dialog, e.id);
}

// With no keyword the element stays in the document without a text.
void SetTextIf(TiXmlElement* element, const char* text) {
  if (text) SetElementText(element, text);
}

}  // namespace

CUnknown* CALLBACK CProp2::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // As on the other page, a failed allocation gives a null result instead of an exception.
  CUnknown* page = new (std::nothrow) CProp2(outer);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CProp2::CProp2(LPUNKNOWN outer)
    : ConfigPage(TEXT("Loka Video Processor Properties 2"), outer, IDD_XML_PAGE) {}

HRESULT CProp2::LoadConfig() {
  // Starts as null, so the check below also catches a call that failed without setting it.
  char* text = nullptr;
  m_config->GetXMLConfig(&text);
  if (!text) return E_FAIL;
  bool parsed = ParseConfigText(text, &m_doc);
  // The text belongs to the caller and comes from the COM task allocator. It is released after
  // parsing, whether or not that succeeded.
  CoTaskMemFree(text);
  return parsed ? S_OK : E_FAIL;
}

HRESULT CProp2::OnConnect(IUnknown* object) {
  HRESULT hr = ConnectConfig(object, IID_IKaXMLFilterConfig);
  if (FAILED(hr)) return hr;
  // The page cannot work without a parsed document, so a failed load fails the connection.
  hr = LoadConfig();
  if (FAILED(hr)) {
    OnDisconnect();  // not connected after all: keep no reference
    return hr;
  }
  m_active = FALSE;
  return S_OK;
}

HRESULT CProp2::OnActivate() {
  FillDialogFromXML();
  // Set after filling, so that the notifications caused by the fill do not mark the page dirty.
  m_active = TRUE;
  return S_OK;
}

HRESULT CProp2::OnDeactivate() {
  m_active = FALSE;
  // Saves the edits while the controls still exist. A later apply without a dialog then prints
  // this document.
  DialogToXML();
  return S_OK;
}

HRESULT CProp2::OnApplyChanges() {
  if (!m_config) return E_UNEXPECTED;
  DialogToXML();
  std::string text = PrintConfigDocument(m_doc);
  // Anything but S_OK counts as a refusal.
  if (m_config->SetXMLConfig(text.c_str()) == S_OK) return S_OK;
  ReportApplyFailure();
  // The page document now holds the refused values, so the filter's own is fetched again before
  // the controls are refilled.
  HRESULT hr = LoadConfig();
  if (FAILED(hr)) return hr;
  FillDialogFromXML();
  return S_OK;
}

void CProp2::FillDialogFromXML() {
  HWND dialog = Dialog();
  // Without a root there is nothing to show, and the controls are left untouched.
  if (!dialog || !ConfigRoot(m_doc)) return;
  for (const KeywordField& f : kKeywordFields) {
    FillCombo(dialog, f.id, f.choices, f.count);
    const TiXmlElement* element = FindConfigElement(m_doc, f.element);
    // A missing element or attribute selects the first entry, so a document without a placement
    // shows Standard, which is also how the engine conversion reads it.
    SelectComboByKeyword(dialog, f.id,
                         f.attribute ? AttributeText(element, f.attribute) : ElementText(element));
  }
  for (const NumberField& f : kNumberFields) {
    const TiXmlElement* element = FindConfigElement(m_doc, f.element);
    // The edits are unsigned, so a negative attribute appears as a large number; ReadEditInt turns
    // it back.
    SetEditUnsigned(dialog, f.id, static_cast<uint32_t>(ReadIntAttribute(element, f.attribute)));
  }

  // Square pixels when the document names no aspect ratio.
  const TiXmlElement* par = FindConfigElement(m_doc, "pixelaspectratio");
  SetEditUnsigned(dialog, IDC_PAR_X,
                  par ? static_cast<uint32_t>(ReadIntAttribute(par, "width")) : 1);
  SetEditUnsigned(dialog, IDC_PAR_Y,
                  par ? static_cast<uint32_t>(ReadIntAttribute(par, "height")) : 1);

  const TiXmlElement* placement = FindConfigElement(m_doc, "frameplacement");
  SetEditText(dialog, IDC_ZOOM, FormatZoom(ReadDecimalAttribute(placement, "zoomlevel")).c_str());
  SetCheck(dialog, IDC_FULL_RANGE,
           Is(AttributeText(FindConfigElement(m_doc, "colorspace"), "lumarange"), "0_255"));
  SetCheck(dialog, IDC_COUNTERCLOCKWISE,
           Is(AttributeText(FindConfigElement(m_doc, "rotate"), "direction"), "counterclockwise"));
  // The whole 64-bit start time: cutting it to 32 bits would show and then
  // write back a different time.
  int64_t start = ReadInt64Text(ElementText(FindConfigElement(m_doc, "starttime27mhz")));
  // Goes through a text edit because the numeric helpers are limited to 32 bits, which at 27 MHz
  // covers only about 159 seconds.
  SetEditText(dialog, IDC_START_TIME, std::to_string(start).c_str());
}

// Rebuilds the page document from the controls. Without a dialog the page
// document already holds what was read last and stays as it is.
void CProp2::DialogToXML() {
  HWND dialog = Dialog();
  if (!dialog) return;
  // The page has no controls for AI super resolution; the filter's element
  // is carried over, or every Apply would reset the model to "none".
  const TiXmlElement* oldAisr = FindConfigElement(m_doc, "aisr");
  // The copy has to be made before StartConfigDocument reuses m_doc, because oldAisr points into
  // that document. Until it is linked at the end, the copy belongs to this method, so an early
  // return in between would leak it.
  TiXmlNode* aisr = oldAisr ? oldAisr->Clone() : nullptr;

  TiXmlElement* root = StartConfigDocument(&m_doc);

  TiXmlElement* resolution = AddElement(root, "resolution");
  SetIntFromEdit(resolution, "width", dialog, IDC_WIDTH);
  SetIntFromEdit(resolution, "height", dialog, IDC_HEIGHT);
  // Automatic choice has no keyword of its own; leaving the attribute out is how the document
  // expresses it.
  if (const char* method = SelectedKeyword(dialog, IDC_RESIZE_METHOD))
    resolution->SetAttribute("resizemethod", method);

  const char* placementKey = SelectedKeyword(dialog, IDC_PLACEMENT);
  TiXmlElement* placement = AddElement(root, "frameplacement");
  SetTextIf(placement, placementKey);
  // Stretching ignores the zoom, so it is written only for standard placement, as typed and cut to
  // 19 characters.
  if (Is(placementKey, "standard"))
    placement->SetAttribute("zoomlevel", ReadEditText(dialog, IDC_ZOOM, 19).c_str());

  TiXmlElement* framerate = AddElement(root, "framerate");
  SetIntFromEdit(framerate, "num", dialog, IDC_FRAME_RATE_NUM);
  SetIntFromEdit(framerate, "denom", dialog, IDC_FRAME_RATE_DEN);
  if (const char* method = SelectedKeyword(dialog, IDC_FRC_METHOD))
    framerate->SetAttribute("conversionmethod", method);

  const char* structureKey = SelectedKeyword(dialog, IDC_FRAME_STRUCTURE);
  TiXmlElement* structure = AddElement(root, "framestructure");
  SetTextIf(structure, structureKey);
  if (Is(structureKey, "interlaced")) {
    const char* dominance = SelectedKeyword(dialog, IDC_DOMINANCE);
    // The attribute is written explicitly because the engine conversion would read a missing
    // dominance as bottom field first.
    structure->SetAttribute("dominance", dominance ? dominance : "topfieldfirst");
  }
  // Kept for progressive output too, since the engine conversion reads the method beside any
  // structure text.
  if (const char* method = SelectedKeyword(dialog, IDC_DEINT_METHOD))
    structure->SetAttribute("deinterlacemethod", method);

  const char* colorKey = SelectedKeyword(dialog, IDC_COLOR_SPACE);
  TiXmlElement* color = AddElement(root, "colorspace");
  SetTextIf(color, colorKey);
  // Matrix and range apply only to the YUV outputs. For RGB the controls' values are dropped and
  // do not return the next time the page is filled.
  if (Is(colorKey, "yv12") || Is(colorKey, "nv12")) {
    if (const char* matrix = SelectedKeyword(dialog, IDC_MATRIX))
      color->SetAttribute("matrixcoefficients", matrix);
    // Limited range has no text of its own here; an unchecked box just leaves the attribute out.
    if (IsChecked(dialog, IDC_FULL_RANGE)) color->SetAttribute("lumarange", "0_255");
  }

  // Equal numbers mean square pixels, which is also the meaning of a missing element. A typed 4:4
  // is therefore not stored and is shown as 1:1 the next time.
  if (ReadEditInt(dialog, IDC_PAR_X) != ReadEditInt(dialog, IDC_PAR_Y)) {
    TiXmlElement* par = AddElement(root, "pixelaspectratio");
    SetIntFromEdit(par, "width", dialog, IDC_PAR_X);
    SetIntFromEdit(par, "height", dialog, IDC_PAR_Y);
  }

  SetTextIf(AddElement(root, "quality"), SelectedKeyword(dialog, IDC_QUALITY));

  AddNumbersUnlessAllZero(root, "crop", dialog,
                          {{"left", IDC_CROP_LEFT}, {"top", IDC_CROP_TOP},
                           {"right", IDC_CROP_RIGHT}, {"bottom", IDC_CROP_BOTTOM}});

  const char* angle = SelectedKeyword(dialog, IDC_ROTATE_ANGLE);
  // Without a rotation the direction goes too, so a checked counterclockwise box is forgotten at
  // angle 0.
  if (angle && !Is(angle, "0")) {
    TiXmlElement* rotate = AddElement(root, "rotate");
    SetElementText(rotate, angle);
    if (IsChecked(dialog, IDC_COUNTERCLOCKWISE))
      rotate->SetAttribute("direction", "counterclockwise");
  }

  AddNumbersUnlessAllZero(root, "bordercolor", dialog,
                          {{"r", IDC_BORDER_R}, {"g", IDC_BORDER_G},
                           {"b", IDC_BORDER_B}, {"a", IDC_BORDER_A}});

  // 24 characters are enough for any 64-bit number, which needs at most 19 digits and a sign.
  int64_t start = ReadInt64Text(ReadEditText(dialog, IDC_START_TIME, 24).c_str());
  // A zero or negative start time is left out of the document.
  if (start > 0) SetElementText(AddElement(root, "starttime27mhz"), std::to_string(start).c_str());

  // LinkEndChild takes over the node itself without copying it, so the document now owns the
  // element and it must not be deleted here.
  if (aisr) root->LinkEndChild(aisr);
}

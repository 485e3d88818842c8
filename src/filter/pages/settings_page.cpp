/*
 * Edits a private copy of the filter's settings record. Connecting loads the copy, activating
 * shows it, and deactivating or applying reads the controls back into it; applying then sends it
 * to the filter. FillDialog and ReadDialog walk the same two tables, so a list or number added to
 * a table is both shown and read. The zoom and the range check box are handled by hand in both
 * methods.
 */
#include "filter/pages/settings_page.h"

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>

#include "filter/pages/page_controls.h"

namespace {

// Each list's item data is the record's code for the entry.
const ComboChoice kQuality[] = {{L"Normal", 0}, {L"Low", 1}, {L"High", 2}};
const ComboChoice kPlacement[] = {{L"Standard", 0}, {L"Stretch", 1}};
// These are the record's codes, not the engine's kernel codes: 4 means super resolution here but
// "spline36" in the engine's table.
const ComboChoice kResize[] = {{L"Automatic", 0}, {L"Bilinear", 1}, {L"Bicubic", 2},
                               {L"Lanczos", 3},   {L"Superresolution", 4}};
const ComboChoice kFrc[] = {{L"Automatic", 0},
                            {L"Nearest Neighbour", 1},
                            {L"Motion Compensated", 2},
                            {L"Motion Compensated High Quality", 3}};
// One code carries both the structure and the field order, which the document keeps apart.
const ComboChoice kFrameStructure[] = {
    {L"Progressive", 0}, {L"Interlaced, TFF", 1}, {L"Interlaced, BFF", 2}};
const ComboChoice kDeint[] = {{L"Automatic", 0},       {L"Weave", 1}, {L"Blend", 2}, {L"Bob", 3},
                              {L"Motion Adaptive", 4}, {L"Motion Compensated", 5}};
const ComboChoice kColorSpace[] = {{L"YV12", 0}, {L"NV12", 1}, {L"RGB32", 2}, {L"ARGB32", 3}};
const ComboChoice kMatrix[] = {{L"Automatic", 0}, {L"BT.601", 1}, {L"BT.709", 2}};

// The coded fields and their lists.
struct CodedField {
  int id;
  // A pointer to member, so one loop can reach a different field of the record for each row.
  INT32 VideoProcSettings::*field;
  const ComboChoice* choices;
  size_t count;
};

// The count comes from sizeof, so list must name an array; a pointer would give a wrong count.
#define KA_CODED(id, member, list) \
  { id, &VideoProcSettings::member, list, sizeof list / sizeof list[0] }
const CodedField kCodedFields[] = {
    KA_CODED(IDC_QUALITY, quality, kQuality),
    KA_CODED(IDC_PLACEMENT, placement, kPlacement),
    KA_CODED(IDC_RESIZE_METHOD, resizeMethod, kResize),
    KA_CODED(IDC_FRC_METHOD, frcMethod, kFrc),
    KA_CODED(IDC_FRAME_STRUCTURE, frameStructure, kFrameStructure),
    KA_CODED(IDC_DEINT_METHOD, deintMethod, kDeint),
    KA_CODED(IDC_COLOR_SPACE, colorSpace, kColorSpace),
    KA_CODED(IDC_MATRIX, matrix, kMatrix),
};
#undef KA_CODED

// The numeric edits, shown and read as unsigned decimal numbers.
struct NumberField {
  int id;
  size_t offset;  // of a 32-bit field of the record
};

const NumberField kNumberFields[] = {
    {IDC_WIDTH, offsetof(VideoProcSettings, width)},
    {IDC_HEIGHT, offsetof(VideoProcSettings, height)},
    {IDC_PAR_X, offsetof(VideoProcSettings, parX)},
    {IDC_PAR_Y, offsetof(VideoProcSettings, parY)},
    {IDC_FRAME_RATE_NUM, offsetof(VideoProcSettings, frameRateNum)},
    {IDC_FRAME_RATE_DEN, offsetof(VideoProcSettings, frameRateDen)},
};

// Views the field as unsigned whatever its declared sign. A stored -1 is shown as 4294967295 and
// reads back to the same bits.
uint32_t* NumberIn(VideoProcSettings* s, const NumberField& f) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(s) + f.offset);
}

}  // namespace

CUnknown* CALLBACK CProp::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // The non-throwing new turns lack of memory into an error code, so no exception leaves the
  // factory function.
  CUnknown* page = new (std::nothrow) CProp(outer);
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

CProp::CProp(LPUNKNOWN outer)
    : ConfigPage(TEXT("Loka Video Processor Properties"), outer, IDD_SETTINGS_PAGE) {}

HRESULT CProp::OnConnect(IUnknown* object) {
  HRESULT hr = ConnectConfig(object, IID_IKaVideoProc);
  if (FAILED(hr)) return hr;
  m_config->GetSettings(&m_settings);
  m_active = FALSE;
  return S_OK;
}

HRESULT CProp::OnActivate() {
  // Filling comes before the flag is set, or the controls' own change notifications would mark the
  // page dirty.
  FillDialog();
  m_active = TRUE;
  return S_OK;
}

HRESULT CProp::OnDeactivate() {
  m_active = FALSE;
  // The dialog still exists at this point, so this is the last chance to save the edits into the
  // copy.
  ReadDialog();
  return S_OK;
}

HRESULT CProp::OnApplyChanges() {
  if (!m_config) return E_UNEXPECTED;
  ReadDialog();
  // Only S_OK counts as accepted; any other success code is treated as a refusal too.
  if (m_config->SetSettings(&m_settings) == S_OK) return S_OK;
  ReportApplyFailure();
  // The copy holds the refused values. It is cleared and loaded again, so that the controls go
  // back to the filter's own settings.
  m_settings = VideoProcSettings{};
  m_config->GetSettings(&m_settings);
  FillDialog();
  return S_OK;
}

void CProp::FillDialog() {
  HWND dialog = Dialog();
  if (!dialog) return;
  for (const CodedField& f : kCodedFields) {
    // Refilling empties the list first, so activating again adds no duplicates. It also clears the
    // selection: a code with no entry stays unselected and is read back as -1.
    FillCombo(dialog, f.id, f.choices, f.count);
    SelectComboByItemData(dialog, f.id, m_settings.*f.field);
  }
  for (const NumberField& f : kNumberFields)
    SetEditUnsigned(dialog, f.id, *NumberIn(&m_settings, f));
  SetEditText(dialog, IDC_ZOOM, FormatZoom(m_settings.zoom).c_str());
  SetCheck(dialog, IDC_FULL_RANGE, m_settings.fullRange != 0);
}

// Without a dialog (never activated, or already deactivated) the copy keeps
// what was read last, so an Apply after Deactivate still sends the edits.
void CProp::ReadDialog() {
  HWND dialog = Dialog();
  if (!dialog) return;
  // No selection reads as -1, which ValidateSettings refuses.
  for (const CodedField& f : kCodedFields)
    m_settings.*f.field = static_cast<INT32>(SelectedItemData(dialog, f.id));
  for (const NumberField& f : kNumberFields)
    *NumberIn(&m_settings, f) = ReadEditUnsigned(dialog, f.id);
  std::string zoomText = ReadEditText(dialog, IDC_ZOOM, 39);
  float zoom = 0.0f;
  // A leading number is enough: "1.5x" gives 1.5, while "abc" or an empty edit gives 0.
  if (std::sscanf(zoomText.c_str(), "%f", &zoom) != 1) zoom = 0.0f;
  m_settings.zoom = zoom;
  m_settings.fullRange = IsChecked(dialog, IDC_FULL_RANGE) ? 1 : 0;
}

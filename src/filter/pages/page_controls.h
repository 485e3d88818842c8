// Small helpers over the pages' dialog controls: combo lists with item data,
// numeric and text edits, check boxes, and the one error message both pages
// show when the filter refuses their settings.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// One entry of a drop-down list: its label and the value kept as item data.
struct ComboChoice {
  const wchar_t* label;
  LPARAM data;
};

// Empties the combo and adds the entries in order, each with its item data.
void FillCombo(HWND dialog, int id, const ComboChoice* choices, size_t count);

template <size_t N>
void FillCombo(HWND dialog, int id, const ComboChoice (&choices)[N]) {
  FillCombo(dialog, id, choices, N);
}

// Selects every entry whose item data equals the value, so the last such
// entry ends up selected; with no match the selection stays as it was.
void SelectComboByItemData(HWND dialog, int id, LPARAM value);

// Item data of the selected entry; CB_ERR (-1) when nothing is selected.
LPARAM SelectedItemData(HWND dialog, int id);

// Unsigned decimal numbers; text that is not a number reads as 0.
void SetEditUnsigned(HWND dialog, int id, uint32_t value);
uint32_t ReadEditUnsigned(HWND dialog, int id);

// Edit text as UTF-8 (the document's encoding), at most maxChars characters.
void SetEditText(HWND dialog, int id, const char* utf8);
std::string ReadEditText(HWND dialog, int id, int maxChars);

void SetCheck(HWND dialog, int id, bool checked);
bool IsChecked(HWND dialog, int id);

// A zoom factor narrowed to single precision and printed with "%f".
std::string FormatZoom(double zoom);

// "Could not apply settings" in a message box with caption "Error" and an OK
// button only, without owner window.
void ReportApplyFailure();

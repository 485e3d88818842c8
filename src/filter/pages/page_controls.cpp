/*
 * Wraps the Win32 calls by which the property pages fill and read their controls, each found by
 * its identifier in the dialog. Text crosses between the controls' UTF-16 and the document's UTF-8
 * here, and failed reads come back as 0, an empty string or CB_ERR.
 */
#include "filter/pages/page_controls.h"

#include <cstdio>
#include <vector>

void FillCombo(HWND dialog, int id, const ComboChoice* choices, size_t count) {
  HWND combo = GetDlgItem(dialog, id);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < count; ++i) {
    LRESULT index =
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choices[i].label));
    // The data goes to the index the combo returned, since a sorted list may insert the entry
    // elsewhere. Negative results are errors.
    if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, index, choices[i].data);
  }
}

void SelectComboByItemData(HWND dialog, int id, LPARAM value) {
  HWND combo = GetDlgItem(dialog, id);
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    if (SendMessageW(combo, CB_GETITEMDATA, i, 0) == value) SendMessageW(combo, CB_SETCURSEL, i, 0);
  }
}

LPARAM SelectedItemData(HWND dialog, int id) {
  LRESULT index = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return CB_ERR;
  return SendDlgItemMessageW(dialog, id, CB_GETITEMDATA, index, 0);
}

void SetEditUnsigned(HWND dialog, int id, uint32_t value) {
  SetDlgItemInt(dialog, id, value, FALSE);
}

uint32_t ReadEditUnsigned(HWND dialog, int id) {
  BOOL ok = FALSE;
  UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
  return ok ? value : 0;
}

void SetEditText(HWND dialog, int id, const char* utf8) {
  // The length -1 makes the count include the terminator. Invalid input gives 0, and the edit is
  // then cleared.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::vector<wchar_t> wide(n > 0 ? n : 1, L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
  SetDlgItemTextW(dialog, id, wide.data());
}

std::string ReadEditText(HWND dialog, int id, int maxChars) {
  std::vector<wchar_t> wide(maxChars + 1, L'\0');
  GetDlgItemTextW(dialog, id, wide.data(), maxChars + 1);
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminator, so 1 means an empty edit; "1.5" gives 4 and is cut to 3
  // below.
  if (n <= 1) return std::string();
  std::string text(n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, &text[0], n, nullptr, nullptr);
  text.resize(n - 1);
  return text;
}

void SetCheck(HWND dialog, int id, bool checked) {
  CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

std::string FormatZoom(double zoom) {
  char text[64];
  // The largest float prints as 39 digits, a point and six decimals, which fits the buffer even
  // with a sign.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(static_cast<float>(zoom)));
  return text;
}

void ReportApplyFailure() {
  MessageBoxW(nullptr, L"Could not apply settings", L"Error", MB_OK);
}

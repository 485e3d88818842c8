// A video media type with a VIDEOINFOHEADER or VIDEOINFOHEADER2 block that
// tests can shape freely.
#pragma once

#include <windows.h>

#include <strmif.h>

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstring>
#include <vector>

// type_.pbFormat points into block_, so the type from Get() is usable only while this object lives
// and must not go to code that frees the format block with CoTaskMemFree.
class TestMediaType {
 public:
  // A copied type_ would still point at the source object's block_.
  TestMediaType(const TestMediaType&) = delete;
  TestMediaType& operator=(const TestMediaType&) = delete;

  // The extra bytes follow the header, start as zeros and count in cbFormat, while biSize stays at
  // the plain header size.
  TestMediaType(const GUID& subtype, bool vih2, LONG width, LONG height, size_t extra = 0)
      : vih2_(vih2), block_((vih2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER)) + extra) {
    std::memset(&type_, 0, sizeof type_);
    type_.majortype = MEDIATYPE_Video;
    type_.subtype = subtype;
    type_.formattype = vih2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
    type_.pbFormat = block_.data();
    type_.cbFormat = static_cast<ULONG>(block_.size());
    Bmi()->biSize = sizeof(BITMAPINFOHEADER);
    Bmi()->biWidth = width;
    Bmi()->biHeight = height;
  }

  VIDEOINFOHEADER2* Vih2() { return reinterpret_cast<VIDEOINFOHEADER2*>(block_.data()); }
  VIDEOINFOHEADER* Vih() { return reinterpret_cast<VIDEOINFOHEADER*>(block_.data()); }
  // bmiHeader lies at a different offset in the two structures, so vih2_ picks the view.
  BITMAPINFOHEADER* Bmi() { return vih2_ ? &Vih2()->bmiHeader : &Vih()->bmiHeader; }
  RECT* Source() { return vih2_ ? &Vih2()->rcSource : &Vih()->rcSource; }
  BYTE* Block() { return block_.data(); }
  AM_MEDIA_TYPE* Get() { return &type_; }

 private:
  bool vih2_;
  std::vector<BYTE> block_;
  AM_MEDIA_TYPE type_;
};
